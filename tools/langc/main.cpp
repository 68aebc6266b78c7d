// langc: compiles a readable language source into the programs' language file.
//
//   langc [--codepage N] [--test] [--over PROGRAM-SOURCE] SOURCE OUTPUT...
//
// The source is UTF-8 text, one numbered text per line: the number (0-4095), one
// blank or tab, then the text, in which \n, \t, \\ and \xHH are escapes. Lines that
// are empty or begin with '#' are skipped. A number written with a '!' after it
// ("21! ...") marks a text that the code uses as a name (a registry key, a mutex,
// a window title, a file name): the test file keeps it as it stands. A backslash
// before any other character is plain text, so registry paths need no escaping.
//
// The language file is a run of records: number (u16 LE), length L (u16 LE), L text
// bytes each stored as (byte + position) mod 256, then a NUL. With --test, every
// other text becomes "#n" followed by the printf conversions of the real text, so a
// test can tell which numbered text was shown and formatting still fits.
//
// The programs share one source; a program that gives a number another text has
// already taken to a text of its own keeps its own texts in a second source (--over),
// whose texts take the place of the shared ones of the same number.
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/daemon.h"
#include "platform/hostfs.h"
#include "tools/support/cli.h"
#include "tools/support/output.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace hostfs = platform::hostfs;

const char kUsage[] =
    "usage: langc [--codepage N] [--test] [--over FILE] SOURCE OUTPUT...\n"
    "Compiles the language source SOURCE (UTF-8 text, one numbered text a line) into\n"
    "the language file OUTPUT, and the same into every further OUTPUT.\n"
    "  --codepage N  the code page of the texts in the file (1252)\n"
    "  --test        every text becomes \"#n\" and its printf conversions\n"
    "  --over FILE   a program's own source: its texts replace those of SOURCE\n"
    "  --force       replaces an OUTPUT that is not a language file\n"
    "  -h, --help    shows this text\n";

struct Text {
    std::string bytes;   // in the target code page
    bool keep = false;   // kept as it stands in the test file
};

bool Unescape(const std::string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (i + 1 >= in.size()) {
            out += '\\';
            continue;
        }
        ++i;
        switch (in[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case 'x': {
            if (i + 2 >= in.size())
                return false;
            std::string hex = in.substr(i + 1, 2);
            char* end = nullptr;
            long v = std::strtol(hex.c_str(), &end, 16);
            if (hex.size() != 2 || *end)
                return false;
            out += static_cast<char>(v);
            i += 2;
            break;
        }
        default:
            // Any other backslash is plain text: registry paths are full of them.
            out += '\\';
            out += in[i];
            break;
        }
    }
    return true;
}

// The printf conversions of a text, in order ("%s", "%d", "%03X", ...); "%%" stays out.
std::string Conversions(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && std::string("-+ #0123456789.*hlLqjzt").find(text[j]) != std::string::npos)
            ++j;
        if (j < text.size()) {
            result += ' ';
            result += text.substr(i, j - i + 1);
        }
        i = j;
    }
    return result;
}

bool ReadSource(const std::string& path, unsigned codePage, std::map<int, Text>& texts)
{
    hostfs::EntryInfo info;
    if (!hostfs::GetInfo(path, info))
        return tool::FailWithLastError(path), false;
    if (!info.regular)
        return tool::Fail(path, "is not a file"), false;
    if (!hostfs::CheckAccess(path, hostfs::kMayRead))
        return tool::Fail(path, "cannot be read: " + platform::ErrorText(platform::GetLastError())), false;
    std::ifstream in(path);
    if (!in)
        return tool::Fail(path, "cannot be read"), false;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        size_t pos = 0;
        while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9')
            ++pos;
        bool keep = pos < line.size() && line[pos] == '!';
        size_t sep = keep ? pos + 1 : pos;
        if (pos == 0 || pos > 4 || (sep < line.size() && line[sep] != ' ' && line[sep] != '\t')) {
            tool::Fail(path + ":" + std::to_string(lineNo), "expected a number, a blank and the text");
            return false;
        }
        int number = std::atoi(line.substr(0, pos).c_str());
        if (number > 4095) {
            tool::Fail(path + ":" + std::to_string(lineNo), "text number above 4095");
            return false;
        }
        if (texts.count(number)) {
            tool::Fail(path + ":" + std::to_string(lineNo), "text " + std::to_string(number) + " given twice");
            return false;
        }
        std::string raw = sep < line.size() ? line.substr(sep + 1) : std::string();
        std::string unescaped;
        if (!Unescape(raw, unescaped)) {
            tool::Fail(path + ":" + std::to_string(lineNo), "bad escape");
            return false;
        }
        bool lossless = true;
        std::string bytes = platform::Utf8ToAnsi(unescaped, codePage, &lossless);
        if (!lossless) {
            tool::Fail(path + ":" + std::to_string(lineNo), "text does not fit code page " + std::to_string(codePage));
            return false;
        }
        if (bytes.size() > 0xFFFF) {
            tool::Fail(path + ":" + std::to_string(lineNo), "text too long");
            return false;
        }
        texts[number] = Text{bytes, keep};
    }
    return true;
}

std::string Encode(const std::map<int, Text>& texts, bool testFile)
{
    std::string out;
    for (const auto& [number, text] : texts) {
        std::string bytes = text.bytes;
        if (testFile && !text.keep)
            bytes = "#" + std::to_string(number) + Conversions(text.bytes);
        std::uint8_t head[4];
        platform::PutLe16(head, static_cast<std::uint16_t>(number));
        platform::PutLe16(head + 2, static_cast<std::uint16_t>(bytes.size()));
        out.append(reinterpret_cast<const char*>(head), sizeof head);
        for (size_t i = 0; i < bytes.size(); ++i)
            out += static_cast<char>((static_cast<unsigned char>(bytes[i]) + i) & 0xFF);
        out += '\0';
    }
    return out;
}

} // namespace

// The file whole under a temporary name, then in its place.
bool WriteOutput(const std::string& path, const std::string& bytes)
{
    tool::StagedOutput staged(path);
    hostfs::File out;
    if (!staged.Begin() || !out.Open(staged.Work(), hostfs::kWrite | hostfs::kCreateNew) ||
        !out.WriteAt(0, bytes.data(), bytes.size()))
        return tool::FailWithLastError(path), false;
    out.Close();
    staged.EndIfStopRequested();
    if (!staged.Commit())
        return tool::FailWithLastError(path), false;
    return true;
}

// Whether a file is a run of whole records as this program writes them.
bool IsLanguageFile(const std::string& path)
{
    hostfs::File file;
    hostfs::EntryInfo info;
    if (!file.Open(path, hostfs::kRead) || !file.GetInfo(info))
        return false;
    std::string bytes(info.size, '\0');
    if (!file.ReadExact(0, bytes.data(), bytes.size()))
        return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t at = 0;
    while (at + 4 <= bytes.size()) {
        const std::size_t length = platform::GetLe16(p + at + 2);
        if (platform::GetLe16(p + at) > 4095 || at + 4 + length + 1 > bytes.size() || p[at + 4 + length] != 0)
            return false;
        at += 4 + length + 1;
    }
    return at == bytes.size();
}

int main(int argc, char** argv)
{
    tool::SetProgram("langc", kUsage);
    if (tool::AsksForHelp(argc, argv))
        return tool::Help();
    unsigned codePage = platform::CP_WESTERN;
    bool testFile = false, force = false;
    std::string over;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        long long number = 0;
        if (a == "--test") {
            testFile = true;
        } else if (a == "--force") {
            force = true;
        } else if (a == "--over") {
            if (i + 1 >= argc)
                return tool::WrongUsage("--over takes a source file");
            over = argv[++i];
        } else if (a == "--codepage") {
            if (i + 1 >= argc || !tool::ParseNumber(argv[i + 1], 1, 65535, number))
                return tool::WrongUsage("--codepage takes a code page number");
            codePage = static_cast<unsigned>(number);
            ++i;
        } else if (tool::IsOption(a)) {
            return tool::WrongUsage("unknown option " + a);
        } else {
            args.push_back(a);
        }
    }
    if (args.size() < 2)
        return tool::WrongUsage(args.empty() ? "no SOURCE and no OUTPUT given" : "no OUTPUT given");
    for (size_t i = 1; i < args.size(); ++i)
        if (!tool::MayReplaceFile(args[i], force, IsLanguageFile, "a language file"))
            return tool::kFailure;
    platform::HoldStopRequests();
    std::map<int, Text> texts;
    if (!ReadSource(args[0], codePage, texts))
        return tool::kFailure;
    // A file of no texts would leave every program without its words.
    if (texts.empty())
        return tool::Fail(args[0], "holds no texts (each is a line of its number, a blank and the text); nothing "
                                   "was written");
    if (!over.empty()) {
        std::map<int, Text> own;
        if (!ReadSource(over, codePage, own))
            return tool::kFailure;
        for (auto& [number, text] : own)
            texts[number] = std::move(text);
    }
    std::string encoded = Encode(texts, testFile);
    for (size_t i = 1; i < args.size(); ++i)
        if (!WriteOutput(args[i], encoded))
            return tool::kFailure;
    return tool::kSuccess;
}
