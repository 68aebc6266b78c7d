/*
 * Holds small services the rest of mirel shares. The run state is kept twice: in the "RunStatus"
 * registry value, which others may write requests to, and in two variables here that recall the
 * last value seen and the last state set. Writes of mirel's own state take the run-state lock so
 * that a waiting request is not lost. The rest covers a process-wide busy flag for commands,
 * settings, the CDFS values with their saved copy, and helpers for paths and rounding.
 */
#include "mirel/helpers.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "platform/byteorder.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/sync.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/timer.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvregistry.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The last value written or read, which may be a request; ownState below holds plain states alone,
// so the state to return to survives a request.
RUNSTATUS remembered = 0;
RUNSTATUS ownState = 0;
std::atomic<int> busyWord{0};
vcl::TObject* busySender = nullptr;

bool IsRequest(RUNSTATUS v) { return (v & RUNSTATUS_REQUEST) != 0; }

constexpr const char* kCdfsKey = "\\System\\CurrentControlSet\\control\\FileSystem\\CDFS";
const char* const kCdfsNames[3] = {"CacheSize", "Prefetch", "PrefetchTail"};
constexpr const char* kCdfsSaved = "OrgCdfsParameter";

// The format must take exactly one int; a longer name is cut to 127 characters.
std::string NumberedName(const char* format, int n)
{
    char name[128];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

// The setting's name is the form's object name followed by the box's, so renaming either one loses
// the stored value.
std::string BoxSettingName(vcl::TCheckBox* box)
{
    QWidget* form = box->window();
    return (form ? form->objectName().toStdString() : std::string()) + box->objectName().toStdString();
}

// The state goes in under the run-state lock, unless a request waits there and may
// not be replaced.
bool WriteOwnState(RUNSTATUS state, bool replaceRequest)
{
    const char* key = LangText(22);
    std::uint32_t start = platform::GetTickCount();
    // Tries for the lock until the time limit is passed. The unsigned subtraction gives the right
    // elapsed time even when the tick count wraps to 0 in between.
    while (!LockRunStatus(true, 0)) {
        if (platform::GetTickCount() - start > kRunStatusGiveUpMs) return false;
        platform::Sleep(kRunStatusRetryMs);
    }
    bool ok = true;
    // The value is read again under the lock, since a request may have come in meanwhile. If one
    // waits, nothing is written and the result is still true.
    if (replaceRequest || !IsRequest(ReadRunStatus(key))) {
        // mirel's own key is made by its first state, as by its first setting.
        RVRegistry2 reg(platform::HKEY_CURRENT_USER, nullptr);
        ok = reg.OpenKey(platform::HKEY_CURRENT_USER, key, true) && reg.WriteInt("RunStatus", static_cast<int>(state));
    }
    LockRunStatus(false, 0);
    return ok;
}

} // namespace

bool SetOwnRunStatus(RUNSTATUS code, unsigned high)
{
    // high goes into the upper 16 bits: code 5 with high 2 gives 0x20005.
    RUNSTATUS value = code | high << 16;
    // A remembered request blocks another one until GetOwnRunStatus reads a value without the
    // request bit, or a plain state is set, restored or forgotten.
    if (IsRequest(remembered) && IsRequest(value)) return false;
    remembered = value;
    if (IsRequest(value)) return WriteRunStatus(LangText(22), value);
    ownState = value;
    return WriteOwnState(value, false);
}

RUNSTATUS GetOwnRunStatus()
{
    remembered = GetMirelRunStatus();
    return remembered;
}

RUNSTATUS OwnRunState() { return ownState; }

bool RestoreOwnRunStatus(RUNSTATUS state)
{
    remembered = ownState = state;
    return WriteOwnState(state, true);
}

// Clears just this process's memory of the state; the registry value stays.
void ForgetOwnRunStatus() { remembered = ownState = 0; }

int PlainBox(const char* text) { return MsgBoxCaption(nullptr, 0, text); }

const char* LangTextLine(int n, int i)
{
    const char* text = LangText(n);
    char* out = ScratchAlloc(std::strlen(text) + 1);
    const char* line = text;
    // Each round moves past one line break: for "Name\nType\nSize" and i = 1 it stops at "Type".
    // With too few breaks line becomes null, which ends the loop.
    for (int k = 0; k < i && line; ++k) {
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    if (!line) return out;
    const char* end = std::strchr(line, '\n');
    std::size_t length = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
    std::memcpy(out, line, length);
    return out;
}

void CopyLangText(char* buffer, int n) { std::strcpy(buffer, LangText(n)); }

bool SetBusyFlag(bool busy)
{
    // The exchange sets the word and reads its old value in one step, so two takers cannot both
    // find it free. A failed take leaves it at 1, and a release does not check who took it.
    int before = busyWord.exchange(busy ? 1 : 0);
    return !busy || before == 0;
}

bool IsBusyFlagSet() { return busyWord.load() != 0; }

bool SetCommandBusy(bool busy, vcl::TObject* sender)
{
    if (!sender) return true;
    bool ok = SetBusyFlag(busy);
    // A timer takes and releases the flag silently: it neither beeps nor changes the top form, as
    // no user waits on it.
    if (!dynamic_cast<vcl::TTimer*>(sender)) {
        vcl::TForm* top = TheFormStack ? TheFormStack->Top() : nullptr;
        if (!ok)
            vcl::MessageBeep(0xFFFFFFFF);
        else if (top)
            top->SetEnabled(!busy);
    }
    if (ok) busySender = busy ? sender : nullptr;
    return ok;
}

bool WriteSettingStringF(const char* format, int n, const std::string& value)
{
    return WriteSettingString(NumberedName(format, n).c_str(), value);
}

bool ReadSettingStringF(const char* format, int n, std::string& value)
{
    RVStr text;
    bool ok = ReadSettingString(NumberedName(format, n).c_str(), text);
    // On failure the caller's string is emptied, not left as it was.
    value = ok ? text.CStr() : "";
    return ok;
}

bool LoadCheckBoxSetting(vcl::TCheckBox* box, bool defaultValue)
{
    box->SetChecked(ReadSettingInt(BoxSettingName(box).c_str(), defaultValue ? 1 : 0) != 0);
    return box->Checked();
}

bool SaveCheckBoxSetting(vcl::TCheckBox* box)
{
    WriteSettingInt(BoxSettingName(box).c_str(), box->Checked() ? 1 : 0);
    return box->Checked();
}

bool ReadCdfsParameters(std::uint32_t values[3])
{
    RVRegistry2 reg(platform::HKEY_LOCAL_MACHINE, kCdfsKey);
    bool all = reg.HasOpenKey();
    for (int i = 0; i < 3 && all; ++i) {
        // A value that is not exactly 4 bytes, or is missing, ends the reading with false; entries
        // before it may already be filled, so the array counts only when the result is true.
        if (reg.GetDataSize(kCdfsNames[i]) != 4) all = false;
        else values[i] = static_cast<std::uint32_t>(reg.ReadInt(kCdfsNames[i], 0));
    }
    return all;
}

bool WriteCdfsParameters(const std::uint32_t values[3])
{
    RVRegistry2 reg(platform::HKEY_LOCAL_MACHINE, nullptr);
    if (!reg.OpenKey(platform::HKEY_LOCAL_MACHINE, kCdfsKey, true)) return false;
    bool all = true;
    // The write stands before "&& all" so that one failure does not skip the remaining values.
    for (int i = 0; i < 3; ++i) all = reg.WriteInt(kCdfsNames[i], static_cast<int>(values[i])) && all;
    return all;
}

void SaveCdfsParameters()
{
    std::uint32_t values[3] = {};
    // Without all three originals nothing is tuned, since there would be nothing complete to go
    // back to. They are stored as 12 bytes, little-endian at offsets 0, 4 and 8, before the new
    // values are written.
    if (!ReadCdfsParameters(values)) return;
    std::uint8_t saved[12];
    for (int i = 0; i < 3; ++i) platform::PutLe32(saved + 4 * i, values[i]);
    WriteSettingBinary(kCdfsSaved, saved, sizeof saved);
    const std::uint32_t tuned[3] = {32, 2, 2};
    WriteCdfsParameters(tuned);
}

void RestoreCdfsParameters()
{
    std::uint8_t saved[12] = {};
    // Anything but a full 12-byte copy is ignored and the registry stays untouched.
    if (ReadSettingBinary(kCdfsSaved, saved, sizeof saved) != 12) return;
    std::uint32_t values[3];
    for (int i = 0; i < 3; ++i) values[i] = platform::GetLe32(saved + 4 * i);
    WriteCdfsParameters(values);
}

std::string RememberedFolder(const char* setting, const std::string& otherwise)
{
    RVStr folder;
    if (ReadSettingString(setting, folder) && !folder.IsEmpty() && RVIsDirectory(folder.CStr())) return folder.CStr();
    return otherwise;
}

long long Megabytes(std::int64_t bytes)
{
    if (bytes <= 0) return 0;
    // Half a megabyte is added before dividing: 1572864 bytes give 2, and 524287 give 0, which is
    // then shown as 1.
    const long long mb = (bytes + 524288) / 1048576;
    return mb == 0 ? 1 : mb;
}

bool CreateFolderTree(const std::string& path)
{
    if (RVIsDirectory(path.c_str())) return false;
    // Makes the parts from left to right: "C:\a\b" tries "C:", "C:\a" and then the whole path.
    // Results are ignored because parts often exist already; the last test tells whether the
    // folder is there.
    for (std::size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1))
        if (at > 0) platform::CreateDirectory(path.substr(0, at).c_str());
    platform::CreateDirectory(path.c_str());
    return RVIsDirectory(path.c_str());
}

int DivideRounded(std::int64_t value, std::int64_t divisor)
{
    if (value == 0) return 0;
    // A small amount shows as 1, not 0. From the divisor upwards it rounds to the nearest: 1499 by
    // 1000 gives 1, 1500 gives 2.
    if (value < divisor) return 1;
    return static_cast<int>((value + divisor / 2) / divisor);
}

int DivideRoundedReal(double value, double divisor)
{
    if (value == 0) return 0;
    if (value < divisor) return 1;
    return static_cast<int>((value + divisor / 2) / divisor);
}

std::string ProgramFolder()
{
    const std::string path = ProgramPath();
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string ProgramFileName()
{
    const std::string path = ProgramPath();
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole path is
    // returned.
    return path.substr(path.rfind('\\') + 1);
}

void BrowseFolderInto(vcl::TForm* owner, vcl::TEdit* edit, const std::string& caption, const std::string& title)
{
    RVBrowseFolder browse(owner);
    browse.Caption.Assign(caption.c_str());
    browse.Title.Assign(title.c_str());
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_STATUSTEXT;
    browse.Folder.Assign(edit->Text().c_str());
    // Lets the dialog test a selection for being an existing folder; on cancel the edit keeps its
    // text.
    browse.SelectionCheck = [](const char* path) { return RVIsDirectory(path); };
    if (browse.Execute(owner)) edit->SetText(browse.Folder.CStr());
}
