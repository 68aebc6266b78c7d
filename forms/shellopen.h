#pragma once
// Opening a file or an address the user asked to see with the desktop's program for
// it: an opener that takes nothing is said in a box, never left as a click that does
// nothing.
#include <string>

// The numbered texts that say why an opener opened nothing: there is no opener, none
// is set for the kind, the one set failed, the target is missing, anything else.
struct OpenFailureTexts {
    int noOpener, noneSet, failed, missing, other;
};

// The text of texts that says why the desktop's opener, started with the result
// given (at most 32), opened nothing.
int OpenFailureText(int result, const OpenFailureTexts& texts);

// Opens target (a Windows-form file, a host path or an address); false, after an
// error box that names it as shown and says why, when nothing opened it.
bool OpenOrSay(const std::string& target, const std::string& shown);
