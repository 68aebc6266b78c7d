// A language file beside a program: the input is the file, Western (first byte even)
// or Japanese (odd). Every text it holds is read raw, with its "$" macros expanded,
// and as a format with the arguments the programs pass.
#include "fuzz_support.h"

#include "common/langtext.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace halverd::fuzz;
    if (size < 1)
        return 0;
    ResetLanguage();
    const std::string file = WriteInput((data[0] & 1) ? "texts.SOJ" : "texts.SOE", data + 1, size - 1);
    if (!LoadLangFile(Win(file).c_str()))
        return 0;
    SetLangMacro('V', "Program");
    SetLangMacro('D', "Program 1.0 $V");
    SetStartupMacros();
    for (int n = 0; n < kLangTextCount; ++n) {
        if (*LangTextRaw(n) == 0)
            continue;
        LangText(n);
        LangTextF(n, 42, "name");
        LangTextF(n, "name", static_cast<long long>(1) << 40, 2.5);
    }
    return 0;
}
