#pragma once
// The simple writer's process: the refusals to run beside the other writers, the
// hand-over to a running copy, the forms of the program and its message loop.
#include <string>
#include <vector>

// The whole life of the process; the exit code.
int LurvenMain(int argc, char** argv);

// Creates the program's forms in their order (main window first); the main window
// takes the command line's parameters.
void CreateLurvenForms(const std::vector<std::string>& params);
// Deletes them again, the main window last.
void DeleteLurvenForms();
