/*
 * Starts the desktop's opener for a target and turns its result code into one of five messages
 * when that fails.
 */
#include "forms/shellopen.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "platform/vcl/shell.h"

int OpenFailureText(int result, const OpenFailureTexts& texts)
{
    switch (result) {
    case vcl::SE_ERR_NOASSOC: return texts.noOpener;
    case vcl::SE_ERR_ASSOCINCOMPLETE: return texts.noneSet;
    case vcl::SE_ERR_DDEFAIL: return texts.failed;
    case vcl::SE_ERR_FNF:
    case vcl::SE_ERR_PNF: return texts.missing;
    default: return texts.other;
    }
}

bool OpenOrSay(const std::string& target, const std::string& shown)
{
    const int result = vcl::ShellStart("open", target, "", "", vcl::SW_SHOWNORMAL);
    // As with ShellExecute, a value above 32 means success; lower ones are error codes.
    if (result > 32)
        return true;
    // The numbers follow the field order of OpenFailureTexts, so a file not found gives 1883.
    ErrorBox(LangTextF(OpenFailureText(result, {1880, 1881, 1882, 1883, 1884}), shown.c_str()));
    return false;
}
