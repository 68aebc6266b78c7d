#include "forms/shellopen.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "platform/vcl/shell.h"

bool OpenOrSay(const std::string& target, const std::string& shown)
{
    const int result = vcl::ShellStart("open", target, "", "", vcl::SW_SHOWNORMAL);
    if (result > 32)
        return true;
    const int text = result == vcl::SE_ERR_NOASSOC                              ? 1880
                     : result == vcl::SE_ERR_ASSOCINCOMPLETE                    ? 1881
                     : result == vcl::SE_ERR_DDEFAIL                            ? 1882
                     : result == vcl::SE_ERR_FNF || result == vcl::SE_ERR_PNF ? 1883
                                                                                : 1884;
    ErrorBox(LangTextF(text, shown.c_str()));
    return false;
}
