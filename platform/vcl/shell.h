#pragma once
// Starting programs and opening documents, folders and addresses: the one place that
// turns the Windows-style calls (ShellExecute, WinExec, CreateProcess command lines)
// into fork/exec and xdg-open. Command lines follow the Windows C runtime's rules.
#include <string>
#include <vector>

namespace vcl {

enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOWMINNOACTIVE = 7 };
// Results below 33 are failures, as ShellExecute gives them.
enum : int {
    SE_ERR_OOM = 8, SE_ERR_FNF = 2, SE_ERR_PNF = 3, SE_ERR_ACCESSDENIED = 5,
    SE_ERR_ASSOCINCOMPLETE = 27,   // the desktop's opener has no program for the document
    SE_ERR_DDEFAIL = 29,           // the program the desktop's opener chose failed
    SE_ERR_NOASSOC = 31,           // no desktop opener at all
    SE_OK = 42
};

// Splits a command line into arguments: the first (the program) ends at white space
// or its closing quote; the others take the C runtime's quote and backslash rules.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(const std::string& argument);
// The program of a command line, and the rest of the line after it, untouched.
std::string CommandLineProgram(const std::string& commandLine, std::string& rest);

// Starts file with parameters when file is a program (a path to an executable, or a
// name found on PATH); opens it with the desktop's handler (xdg-open) otherwise.
// The verb ("open", "play", empty) and show command are accepted as Windows takes
// them; the desktop decides how a document shows. A detached opener is given a moment
// to say it has nothing to open the document with, or failed, so that the caller can
// tell the user; one still at work then has taken the document. directory is the working folder
// (empty: the caller's). Windows-form names ("C:\\dir\\prog") map through the
// drive table; host paths and bare program names are taken as they stand. With processId the caller gets the child (and must reap
// it); without, the program is detached. Returns a value above 32 on success.
int ShellStart(const std::string& verb, const std::string& file, const std::string& parameters,
               const std::string& directory, int show, int* processId = nullptr);
// WinExec-style: a whole command line whose first word is the program.
int StartCommandLine(const std::string& commandLine, int show, int* processId = nullptr);

} // namespace vcl
