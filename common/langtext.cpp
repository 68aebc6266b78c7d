#include "common/langtext.h"

#include "common/regvalues.h"
#include "common/uihooks.h"
#include "platform/byteorder.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/module.h"
#include "platform/msgbox.h"
#include "rvl/rvsys.h"

#include <array>
#include <cctype>
#include <string_view>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

bool EnglishTexts = false;

namespace {

constexpr std::size_t kRingSize = 0x20000;
constexpr std::size_t kMacroSize = 260;
constexpr std::size_t kFormatSlot = 4096;
constexpr int kVkShift = 0x10;
constexpr int kVkF12 = 0x7B;

// The ring is shared by every thread; the lock keeps two callers from getting the
// same slot.
std::mutex ringLock;
std::array<char, kRingSize> ring{};
std::size_t ringFill = 0;

// A record with number 0 and an empty text: every uncatalogued number points here.
const char emptyRecord[5] = {0, 0, 0, 0, 0};
std::unique_ptr<char[]> fileBuffer;
std::array<const char*, kLangTextCount> langIndex = [] {
    std::array<const char*, kLangTextCount> a{};
    a.fill(emptyRecord);
    return a;
}();
bool loaded = false;
bool searchFailed = false;
std::string failedPath;

std::array<std::array<char, kMacroSize>, 7> macros{};
const char kMacroLetters[] = "PMCDEVX";

std::string programPath;

int MacroSlot(char letter)
{
    const char* p = std::strchr(kMacroLetters, letter);
    return (letter && p) ? static_cast<int>(p - kMacroLetters) : -1;
}

bool IsFile(const std::string& path)
{
    auto a = platform::GetFileAttributes(path);
    return a != platform::INVALID_FILE_ATTRIBUTES && !(a & platform::FILE_ATTRIBUTE_DIRECTORY);
}

// Replaces the extension of the file name (or adds one).
std::string WithExtension(const std::string& path, const char* ext)
{
    std::size_t slash = path.find_last_of("\\/");
    std::size_t dot = path.rfind('.');
    std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot) : path;
    return base + "." + ext;
}

const char* RecordText(const char* record) { return record + 4; }

// "..\<name>\<name>.so" beside the program's folder.
std::string SiblingPath(const std::string& program)
{
    std::size_t slash = program.find_last_of('\\');
    std::string folder = slash == std::string::npos ? std::string() : program.substr(0, slash);
    std::string file = slash == std::string::npos ? program : program.substr(slash + 1);
    std::size_t dot = file.rfind('.');
    std::string name = dot == std::string::npos ? file : file.substr(0, dot);
    std::size_t up = folder.find_last_of('\\');
    std::string parent = up == std::string::npos ? folder : folder.substr(0, up);
    return parent + "\\" + name + "\\" + name + ".so";
}

bool ShiftF12Held() { return RVIsKeyDown(kVkShift) && RVIsKeyDown(kVkF12); }

// The first search: the path of the file to load, by the order the programs keep. A
// program without a file of the system's language takes its English one and runs.
std::string FindLangFile()
{
    std::string program = ProgramPath();
    std::string path = WithExtension(program, "SO");
    for (const char* national : {RVIsJapaneseSystem() ? "SOJ" : "SOE", "SOE"}) {
        if (!IsFile(path)) path = WithExtension(program, national);
        if (!IsFile(path)) path = SiblingPath(program);
        if (!IsFile(path)) path = WithExtension(path, national);
    }
    return path;
}

unsigned LangFileCodePage(std::string_view path);

void ChooseLanguage(const std::string& found)
{
    std::string choice;
    const char* key = LangTextRaw(22);
    if (!common::ReadRegString(platform::HKEY_CURRENT_USER, key, "LanguageMode", choice) || choice.empty())
        choice = RVIsJapaneseSystem() ? "SOJ" : "SOE";
    if (ShiftF12Held()) {
        choice = choice == "SOE" ? "SOJ" : "SOE";
        common::WriteRegString(platform::HKEY_CURRENT_USER, key, "LanguageMode", choice);
    }
    std::string chosen = WithExtension(found, choice.c_str());
    // Without a file of the chosen language the texts found stay, and say which they are.
    if (!IsFile(chosen)) {
        EnglishTexts = LangFileCodePage(found) != platform::CP_JAPANESE;
        return;
    }
    EnglishTexts = choice == "SOE";
    // A chosen file that cannot be read must not wipe the texts already loaded.
    std::unique_ptr<char[]> keep = std::move(fileBuffer);
    auto keptIndex = langIndex;
    if (!LoadLangFile(chosen.c_str())) {
        fileBuffer = std::move(keep);
        langIndex = keptIndex;
    }
}

} // namespace

char* ScratchAlloc(std::size_t n)
{
    if (n > kRingSize) {
        // Larger than the whole ring: a buffer of the calling thread that lives as
        // long as a slot would.
        thread_local std::vector<char> big;
        big.assign(n, 0);
        return big.data();
    }
    std::lock_guard hold(ringLock);
    if (ringFill + n > kRingSize) ringFill = 0;
    char* slot = ring.data() + ringFill;
    ringFill += n;
    std::memset(slot, 0, n);
    return slot;
}

namespace {

// The code page a language file's texts were written in: Japanese for "SOJ", else
// Western; a plain "SO" file is the one of the system's language.
unsigned LangFileCodePage(std::string_view path)
{
    std::string ext;
    if (auto dot = path.rfind('.'); dot != std::string_view::npos)
        for (char c : path.substr(dot + 1)) ext += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "SOJ" || (ext == "SO" && RVIsJapaneseSystem())) return platform::CP_JAPANESE;
    return platform::CP_WESTERN;
}

// Texts written in another code page than the system's are converted once, at load,
// so that every caller gets them in the system's code page.
void ConvertTexts(unsigned fromCodePage)
{
    const unsigned to = platform::SystemCodePage();
    if (fromCodePage == to) return;
    bool any = false;
    for (const char* record : langIndex)
        for (const char* p = record + 4; *p && !any; ++p) any = static_cast<unsigned char>(*p) >= 0x80;
    if (!any) return;
    std::string rebuilt;
    std::vector<std::pair<unsigned, std::size_t>> at;
    for (unsigned n = 0; n < kLangTextCount; ++n) {
        if (langIndex[n] == emptyRecord) continue;
        std::string text = platform::Utf8ToAnsi(platform::AnsiToUtf8(langIndex[n] + 4, fromCodePage), to);
        if (text.size() > 0xFFFF) text.resize(platform::MbcsCutLength(text, 0xFFFF, to));
        at.emplace_back(n, rebuilt.size());
        char header[4];
        platform::PutLe16(reinterpret_cast<unsigned char*>(header), static_cast<std::uint16_t>(n));
        platform::PutLe16(reinterpret_cast<unsigned char*>(header) + 2, static_cast<std::uint16_t>(text.size()));
        rebuilt.append(header, 4);
        rebuilt += text;
        rebuilt += '\0';
    }
    std::unique_ptr<char[]> buffer(new char[rebuilt.size()]);
    std::memcpy(buffer.get(), rebuilt.data(), rebuilt.size());
    for (auto [n, offset] : at) langIndex[n] = buffer.get() + offset;
    fileBuffer = std::move(buffer);
}

} // namespace

const char* const* LoadLangFile(const char* path)
{
    fileBuffer.reset();
    langIndex.fill(emptyRecord);
    auto file = platform::CreateFile(path ? path : "", platform::GENERIC_READ, 0, platform::OPEN_EXISTING);
    if (file == platform::INVALID_HANDLE_VALUE) return nullptr;
    std::uint64_t size = 0;
    bool ok = platform::GetFileSize(file, size) && size < 0x7FFFFFFF;
    std::unique_ptr<char[]> buffer;
    if (ok) {
        buffer.reset(new char[size + 1]);
        platform::DWORD got = 0;
        ok = platform::ReadFile(file, buffer.get(), static_cast<DWORD>(size), &got) && got == size;
        buffer[size] = 0;
    }
    platform::CloseHandle(file);
    if (!ok) return nullptr;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.get());
    // A record cut short by the end of the file ends the walk.
    for (std::uint64_t at = 0; at + 4 <= size;) {
        unsigned number = platform::GetLe16(bytes + at);
        unsigned length = platform::GetLe16(bytes + at + 2);
        if (at + 5 + length > size) break;
        if (number < kLangTextCount) {
            for (unsigned i = 0; i < length; ++i)
                bytes[at + 4 + i] = static_cast<unsigned char>(bytes[at + 4 + i] - i);
            bytes[at + 4 + length] = 0;
            langIndex[number] = buffer.get() + at;
        }
        at += 5 + length;
    }
    fileBuffer = std::move(buffer);
    ConvertTexts(LangFileCodePage(path));
    loaded = true;
    return langIndex.data();
}

bool LoadLanguage()
{
    if (loaded) return true;
    if (searchFailed) return false;
    std::string path = FindLangFile();
    if (!LoadLangFile(path.c_str())) {
        // Without the file the programs would lose their settings key and names;
        // the start-up refuses, and the box is shown once.
        searchFailed = true;
        failedPath = path;
        char text[400];
        std::snprintf(text, sizeof text, "Error: \"%s\" File not found.", path.c_str());
        Ui().StartupBox(text, LangMacro('P'), platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }
    ChooseLanguage(path);
    Ui().LanguageChosen(!EnglishTexts);
    return true;
}

bool LangLoaded() { return loaded; }
std::string LangFailedPath() { return failedPath; }

void ResetLanguage()
{
    fileBuffer.reset();
    langIndex.fill(emptyRecord);
    loaded = false;
    searchFailed = false;
    failedPath.clear();
    EnglishTexts = false;
    for (auto& m : macros) m.fill(0);
}

const char* LangTextRaw(int n)
{
    if (n < 0 || n >= kLangTextCount || !LoadLanguage()) return "";
    return RecordText(langIndex[static_cast<std::size_t>(n)]);
}

const char* LangText(int n)
{
    const char* text = LangTextRaw(n);
    if (!std::strchr(text, '$')) return text;
    // Each macro can add up to 259 bytes: size the slot for the worst case.
    std::size_t length = std::strlen(text);
    std::size_t size = std::max<std::size_t>(length + 128, 256) + (length / 2 + 1) * kMacroSize;
    char* out = ScratchAlloc(size);
    char* w = out;
    for (const char* r = text; *r; ++r) {
        if (*r == '$') {
            int slot = MacroSlot(r[1]);
            if (slot >= 0) {
                const char* v = macros[static_cast<std::size_t>(slot)].data();
                std::size_t vl = std::strlen(v);
                std::memcpy(w, v, vl);
                w += vl;
                ++r;
                continue;
            }
            if (r[1] == '$') ++r;
        }
        *w++ = *r;
    }
    *w = 0;
    return out;
}

void SetLangMacro(char letter, const char* value)
{
    int slot = MacroSlot(letter);
    if (slot < 0) return;
    auto& m = macros[static_cast<std::size_t>(slot)];
    m.fill(0);
    if (value) std::strncpy(m.data(), value, kMacroSize - 1);
}

void SetStartupMacros()
{
    SetLangMacro('E', LangText(14));
    SetLangMacro('C', LangText(15));
    SetLangMacro('V', LangText(16));
    SetLangMacro('D', LangTextF(17));
    if (!*LangMacro('D')) return;
    SetLangMacro('X', LangText(19));
    std::string v = LangMacro('V'), d = LangMacro('D');
    SetLangMacro('P', v.c_str());
    SetLangMacro('M', d.c_str());
}

const char* LangMacro(char letter)
{
    int slot = MacroSlot(letter);
    return slot < 0 ? "" : macros[static_cast<std::size_t>(slot)].data();
}

std::string ProgramPath()
{
    if (!programPath.empty()) return programPath;
    std::string win;
    if (!platform::GetProgramFileName(win)) return {};
    // A Linux program file has no extension; present it as the programs expect.
    std::size_t slash = win.find_last_of('\\');
    if (win.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) win += ".EXE";
    return win;
}

void SetProgramPath(const std::string& winPath) { programPath = winPath; }

namespace langfmt {

bool FormatFits(const char* format, const Arg* kinds, std::size_t count)
{
    std::size_t next = 0;
    auto take = [&](Arg want) {
        if (next >= count) return false;
        Arg have = kinds[next++];
        return have == want;
    };
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0'", *p)) ++p;
        if (*p == '*') {
            if (!take(Arg::Int32)) return false;
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') ++p;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                if (!take(Arg::Int32)) return false;
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') ++p;
            }
        }
        bool wide = false, longDouble = false;
        if (*p == 'h') {
            ++p;
            if (*p == 'h') ++p;
        } else if (*p == 'l') {
            wide = true;
            ++p;
            if (*p == 'l') ++p;
        } else if (*p == 'z' || *p == 'j' || *p == 't') {
            wide = true;
            ++p;
        } else if (*p == 'L') {
            longDouble = true;
            ++p;
        }
        if (!*p) return false;
        switch (*p) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            if (longDouble || !take(wide ? Arg::Int64 : Arg::Int32)) return false;
            break;
        case 'c':
            if (wide || longDouble || !take(Arg::Int32)) return false;
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            if (longDouble || !take(Arg::Double)) return false;
            break;
        case 's':
            if (wide || longDouble || !take(Arg::String)) return false;
            break;
        case 'p':
            if (next >= count) return false;
            if (kinds[next] != Arg::Pointer && kinds[next] != Arg::String) return false;
            ++next;
            break;
        default:
            return false;   // %n and anything unknown
        }
    }
    return next == count;
}

const char* FormatSlot(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const char* slot = VFormatSlot(format, args);
    va_end(args);
    return slot;
}

// The format and its arguments may themselves sit in the ring, in the very slot
// the next allocation hands out: the text is made first, then copied into a slot.
const char* VFormatSlot(const char* format, std::va_list args)
{
    char text[kFormatSlot];
    std::vsnprintf(text, sizeof text, format, args);
    char* slot = ScratchAlloc(kFormatSlot);
    std::memcpy(slot, text, sizeof text);
    return slot;
}

const char* PlainSlot(const char* text)
{
    char copy[kFormatSlot] = {};
    std::strncpy(copy, text, kFormatSlot - 1);
    char* slot = ScratchAlloc(kFormatSlot);
    std::memcpy(slot, copy, sizeof copy);
    return slot;
}

} // namespace langfmt
