#include "rvl/gui/rvwin.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/roots.h"
#include "platform/shares.h"
#include "platform/shellfolders.h"
#include "platform/sysinfo.h"
#include "platform/userpath.h"
#include "platform/winerror.h"
#include "platform/winmsg.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/text.h"

using vcl::TForm;

// Window snapshots ---------------------------------------------------------------

bool RVEnumWindows::Enumerate(void* parent)
{
    count_ = 0;
    auto add = [this](void* handle) {
        if (count_ == kMaxWindows) return false;
        handles_[static_cast<size_t>(count_++)] = handle;
        return true;
    };
    if (parent) {
        for (QWidget* w : static_cast<QWidget*>(parent)->findChildren<QWidget*>())
            if (!add(w)) return false;
        return true;
    }
    // The top level: this program's windows, then the windows every program of the
    // session registered to be found.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!add(w)) return false;
    return platform::EnumWindows([&](platform::HWND hwnd) { return add(hwnd); });
}

namespace {
// A handle of the snapshot is a widget of this program or a session window.
QWidget* WidgetOf(void* window)
{
    for (QWidget* w : QApplication::allWidgets())
        if (w == window) return w;
    return nullptr;
}
} // namespace

std::string RVGetWindowText(void* window)
{
    if (!window) return {};
    if (QWidget* w = WidgetOf(window)) return vcl::FromQ(w->windowTitle());
    char title[260] = {};
    platform::GetWindowText(static_cast<platform::HWND>(window), title, sizeof title);
    return title;
}

std::string RVGetClassName(void* window)
{
    if (!window) return {};
    if (QWidget* w = WidgetOf(window)) {
        if (auto* object = dynamic_cast<vcl::TObject*>(w)) return object->ClassName();
        return w->metaObject()->className();
    }
    char name[260] = {};
    platform::GetClassName(static_cast<platform::HWND>(window), name, sizeof name);
    return name;
}

bool RVIsDevelopmentIdeRunning()
{
    static const char kIdeTitle[] = "RV Builder";   // 10 characters
    RVEnumWindows windows(nullptr);
    for (int i = 0; i < windows.Count(); ++i) {
        std::string title = RVGetWindowText(windows.Item(i)).substr(0, 259);
        if (title.compare(0, 10, kIdeTitle) != 0) continue;
        for (int j = 0; j < windows.Count(); ++j)
            if (RVGetClassName(windows.Item(j)) == "TApplication" && RVGetWindowText(windows.Item(j)) == title) return true;
    }
    return false;
}

// The form stack ---------------------------------------------------------------

void RVFormStack::Reset(TForm* form)
{
    count_ = 0;
    if (form) Push(form);
}

bool RVFormStack::Push(TForm* form)
{
    RVAutoLock hold(lock_);
    if (!form || count_ >= kMaxForms) return false;
    Entry& top = entries_[static_cast<size_t>(count_)];
    top.form = form;
    top.enabled = form->Enabled();
    top.visible = form->Visible();
    if (count_ > 0) {
        Entry& below = entries_[static_cast<size_t>(count_ - 1)];
        if (TForm* under = below.form) {
            below.enabled = under->Enabled();
            below.visible = under->Visible();
            under->SetEnabled(false);
            under->setCursor(vcl::CursorShape(vcl::crHourGlass));
        }
    }
    ++count_;
    return true;
}

bool RVFormStack::Pop(TForm* form)
{
    RVAutoLock hold(lock_);
    if (count_ == 0) return false;
    return Remove(form ? form : entries_[static_cast<size_t>(count_ - 1)].form.data());
}

bool RVFormStack::Remove(TForm* form)
{
    RVAutoLock hold(lock_);
    const TForm* oldTop = count_ > 0 ? entries_[static_cast<size_t>(count_ - 1)].form.data() : nullptr;
    bool removed = false;
    for (int i = 0; i < count_;) {
        if (entries_[static_cast<size_t>(i)].form == form) {
            for (int j = i; j + 1 < count_; ++j) entries_[static_cast<size_t>(j)] = entries_[static_cast<size_t>(j + 1)];
            entries_[static_cast<size_t>(--count_)] = Entry{};
            removed = true;
        } else {
            ++i;
        }
    }
    // Only a form that comes back on top gets its state back: one that stayed on top
    // keeps the state it has now (a modal form recorded before it was shown would
    // otherwise be hidden inside its own modal loop).
    if (removed && count_ > 0 && entries_[static_cast<size_t>(count_ - 1)].form.data() != oldTop) {
        Entry& top = entries_[static_cast<size_t>(count_ - 1)];
        if (TForm* now = top.form) {
            now->SetEnabled(top.enabled);
            try {
                now->SetVisible(top.visible);
            } catch (...) {
                // Showing may raise in a handler; the stack stays consistent.
            }
            now->unsetCursor();
            RVForceForegroundWindow(now);
        }
    }
    return removed;
}

bool RVFormStack::EnableTop(bool enable)
{
    RVAutoLock hold(lock_);
    if (count_ == 0) return false;
    if (TForm* top = entries_[static_cast<size_t>(count_ - 1)].form) top->SetEnabled(enable);
    return true;
}

bool RVFormStack::ShowTop()
{
    RVAutoLock hold(lock_);
    if (count_ == 0) return false;
    if (TForm* top = entries_[static_cast<size_t>(count_ - 1)].form) {
        top->SetEnabled(true);
        top->Show();
        RVForceForegroundWindow(top);
    }
    return true;
}

TForm* RVFormStack::Top() const { return count_ > 0 ? entries_[static_cast<size_t>(count_ - 1)].form.data() : nullptr; }

void* RVFormStack::TopHandle()
{
    if (count_ == 0) return nullptr;
    RVAutoLock hold(lock_);
    if (count_ == 0) return nullptr;
    if (TForm* top = entries_[static_cast<size_t>(count_ - 1)].form) return top;
    return vcl::Application ? vcl::Application->MainForm() : nullptr;
}

// The folder picker ---------------------------------------------------------------

RVBrowseFolder* ActiveBrowseFolder = nullptr;

namespace {
// A typed name is taken relative to the preselected folder unless it is a full path.
std::string JoinTyped(const std::string& folder, const std::string& typed)
{
    bool absolute = !typed.empty() && (typed[0] == '\\' || typed[0] == '/' || (typed.size() > 1 && typed[1] == ':'));
    if (absolute || folder.empty()) return typed;
    char last = folder.back();
    return folder + (last == '\\' || last == '/' ? "" : "\\") + typed;
}

// The tree's root for a special-folder number: the desktop folder, every drive of
// the drive table (also when there is no desktop folder), or the network folder
// whose subfolders are the other computers. Any other number is the desktop.
std::string RootFolder(int root)
{
    if (root == RVBrowseFolder::CSIDL_DRIVES) return std::string();
    if (root == RVBrowseFolder::CSIDL_NETWORK) {
        const std::string net = platform::NetworkRoot();
        if (!net.empty()) return vcl::WindowsPath(net);
    }
    std::string desktop;
    if (platform::GetDesktopFolder(desktop)) return vcl::WindowsPath(desktop);
    return std::string();
}
} // namespace

bool RVBrowseFolder::Execute(void* owner)
{
    if (owner) owner_ = owner;
    if (!Folder.IsEmpty()) {
        std::string text = Folder.Str();
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        RVNormalizePath(buffer.data());
        Folder = buffer.data();
    }
    effectiveFlags_ = Flags | (TypedNameCheck ? BIF_EDITBOX | BIF_VALIDATE : 0);
    vcl::FolderDialogRequest request;
    request.owner = static_cast<QWidget*>(owner_);
    request.caption = Caption.IsEmpty() ? vcl::DefaultFolderCaption() : Caption.Str();
    request.title = Title.Str();
    request.folder = Folder.Str();
    request.flags = effectiveFlags_;
    request.root = RootFolder(Root);
    if (SelectionCheck) request.acceptSelection = [this](const std::string& path) { return SelectionCheck(path.c_str()); };
    if (Refusal) request.refusal = [this](const std::string& path) { return Refusal(path.c_str()); };
    request.initialized = [this, caption = request.caption](vcl::FolderDialogControl& dialog) {
        if (!caption.empty()) dialog.SetWindowText(caption);
        dialog.SetSelection(Folder.Str());
    };
    request.selectionChanged = [this](vcl::FolderDialogControl& dialog, const std::string& path) { SelectionChanged(dialog, path); };
    std::string candidate;
    if (TypedNameCheck)
        request.acceptTyped = [this, &candidate](const std::string& typed) {
            std::string joined = JoinTyped(Folder.Str(), typed);
            if (!TypedNameCheck(joined.c_str())) return false;
            candidate = joined;
            return true;
        };
    accepted_ = false;
    open_ = true;
    ActiveBrowseFolder = this;
    std::string chosen;
    bool ok = vcl::Dialogs().FolderDialog(request, chosen);
    open_ = false;
    ActiveBrowseFolder = nullptr;
    if (!ok) return false;
    if (!candidate.empty()) {
        Folder = candidate;
        accepted_ = true;
    } else {
        Folder = chosen;
    }
    return true;
}

void RVBrowseFolder::SelectionChanged(vcl::FolderDialogControl& dialog, const std::string& path)
{
    bool accepted = !path.empty() && (!SelectionCheck || SelectionCheck(path.c_str()));
    if (!NextVersionMode) {
        if (SelectionCheck) dialog.EnableOk(accepted);
        return;
    }
    // Without a check every folder may be chosen: a dialog whose OK never comes on is
    // of no use.
    if (!path.empty()) Folder = path.c_str();
    dialog.EnableOk(accepted);
    if (Flags & BIF_STATUSTEXT) dialog.SetStatusText(StatusPrefix.Str() + path);
}

bool RVBrowseFolder::Cancel()
{
    if (!open_) return false;
    return vcl::Dialogs().CancelFolderDialog();
}

// Shortcuts ---------------------------------------------------------------------

namespace {
// The words of a desktop entry's Exec line: quoted words take backslash escapes.
std::vector<std::string> SplitExec(const std::string& exec)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && exec[i] == ' ') ++i;
        if (i >= exec.size()) break;
        std::string word;
        if (exec[i] == '"') {
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
                word += exec[i];
            }
            ++i;
        } else {
            while (i < exec.size() && exec[i] != ' ') word += exec[i++];
        }
        words.push_back(word);
    }
    return words;
}
} // namespace

RVShellLink::RVShellLink(const char* path)
{
    if (path) Load(path, 0);
}

bool RVShellLink::Load(const char* path, DWORD)
{
    loaded_ = false;
    target_.clear();
    QFile file(vcl::ToQ(vcl::HostPath(path)));
    if (!file.open(QIODevice::ReadOnly)) return false;
    bool inEntry = false;
    std::string type, url, exec;
    while (!file.atEnd()) {
        std::string line = file.readLine().trimmed().toStdString();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        if (key == "Type") type = value;
        if (key == "URL") url = value;
        if (key == "Exec") exec = value;
    }
    if (type == "Link" && !url.empty()) {
        QUrl link(QString::fromStdString(url));
        target_ = link.isLocalFile() ? vcl::WindowsPath(vcl::FromQ(link.toLocalFile())) : url;
    } else if (type == "Application" && !exec.empty()) {
        std::vector<std::string> words = SplitExec(exec);
        if (!words.empty()) target_ = vcl::WindowsPath(words.front());
    }
    loaded_ = !target_.empty();
    return loaded_;
}

bool RVShellLink::GetPath(char* buffer, int size) const
{
    if (!loaded_ || !buffer || size <= 0) return false;
    int n = std::min(static_cast<int>(target_.size()), size - 1);
    std::memcpy(buffer, target_.data(), static_cast<size_t>(n));
    buffer[n] = '\0';
    return true;
}

// Icons -------------------------------------------------------------------------

std::unique_ptr<QIcon> RVExtractProgramIcon(const char* path, int index)
{
    if (!path || index < 0) return nullptr;
    QImageReader reader(vcl::ToQ(vcl::HostPath(path)));
    if (!reader.canRead()) return nullptr;
    if (index > 0 && !reader.jumpToImage(index)) return nullptr;
    QImage image = reader.read();
    if (image.isNull()) return nullptr;
    return std::make_unique<QIcon>(QPixmap::fromImage(image));
}

std::unique_ptr<QIcon> RVGetFileIcon(const char* path, int which)
{
    if (!path) return nullptr;
    std::string copy = std::string(path).substr(0, 259);
    if (which < 0) {
        QFileIconProvider provider;
        QIcon icon = provider.icon(QFileInfo(vcl::ToQ(vcl::HostPath(copy))));
        if (!icon.isNull()) {
            int side = which == -16 ? 16 : 32;
            return std::make_unique<QIcon>(icon.pixmap(side, side));
        }
    }
    return RVExtractProgramIcon(copy.c_str(), which < 0 ? 0 : which);
}

// List views ----------------------------------------------------------------------

bool RVSwapListItems(vcl::TListView* list, int i, int j)
{
    if (!list) return false;
    vcl::TListItems& items = list->Items();
    if (i < 0 || j < 0 || i >= items.Count() || j >= items.Count()) return false;
    vcl::TListItem* a = items[i];
    vcl::TListItem* b = items[j];
    int image = a->ImageIndex();
    a->SetImageIndex(b->ImageIndex());
    b->SetImageIndex(image);
    vcl::TListItem* selected = list->Selected();
    if (selected == a)
        list->SetSelected(b);
    else if (selected == b)
        list->SetSelected(a);
    vcl::TListItem* focused = list->ItemFocused();
    if (focused == a)
        list->SetItemFocused(b);
    else if (focused == b)
        list->SetItemFocused(a);
    std::string caption = a->Caption();
    a->SetCaption(b->Caption());
    b->SetCaption(caption);
    std::vector<std::string> sub = a->SubItems().ToVector();
    a->SubItems().Assign(b->SubItems().ToVector());
    b->SubItems().Assign(sub);
    void* data = a->Data();
    a->SetData(b->Data());
    b->SetData(data);
    return true;
}

vcl::TListItem* RVSetListItemCount(vcl::TListView* list, int n)
{
    vcl::TListItems& items = list->Items();
    while (items.Count() > n) items.Delete(items.Count() - 1);
    list->SetAllocBy(n);
    vcl::TListItem* last = nullptr;
    while (items.Count() < n) last = items.Add();
    return last;
}

bool RVTrimImageList(vcl::TImageList* images, int n)
{
    while (images->Count() > n) images->Delete(images->Count() - 1);
    return true;
}

// Path captions -----------------------------------------------------------------

namespace {

int Width(const QFontMetrics& metrics, const std::string& text) { return metrics.horizontalAdvance(vcl::ToQ(text)); }

// The positions of the backslashes, never a trail byte of a double-byte character.
std::vector<size_t> Separators(const std::string& s, char separator)
{
    std::vector<size_t> found;
    for (size_t i = 0; i < s.size(); ++i) {
        if (platform::IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size())
            ++i;
        else if (s[i] == separator)
            found.push_back(i);
    }
    return found;
}

// Drops the first folder of dir, leaving "...\" in its place.
void CutFirstDirectory(std::string& dir, char separator)
{
    const std::string dots = std::string("...") + separator;
    bool root = !dir.empty() && dir[0] == separator;
    if (root) dir.erase(0, 1);
    if (dir.compare(0, 4, dots) == 0) dir.erase(0, 4);
    std::vector<size_t> separators = Separators(dir, separator);
    if (separators.empty()) {
        dir.clear();
        return;
    }
    dir = dots + dir.substr(separators.front() + 1);
    if (root) dir = separator + dir;
}

void SetText(vcl::TControl* control, const std::string& text)
{
    QWidget* w = control->Widget();
    if (auto* label = dynamic_cast<vcl::TLabel*>(w)) return label->SetCaption(text);
    if (auto* edit = dynamic_cast<vcl::TEdit*>(w)) return edit->SetText(text);
    if (auto* panel = dynamic_cast<vcl::TPanel*>(w)) return panel->SetCaption(text);
    if (auto* button = dynamic_cast<vcl::TButton*>(w)) return button->SetCaption(text);
    if (auto* box = dynamic_cast<vcl::TCheckBox*>(w)) return box->SetCaption(text);
    if (auto* radio = dynamic_cast<vcl::TRadioButton*>(w)) return radio->SetCaption(text);
    if (auto* group = dynamic_cast<vcl::TGroupBox*>(w)) return group->SetCaption(text);
    if (auto* form = dynamic_cast<vcl::TForm*>(w)) return form->SetCaption(text);
}

} // namespace

std::string RVMinimizeName(const std::string& path, const QFontMetrics& metrics, int maxWidth)
{
    // A host file's path is shown in host form ("/home/me/..."), shortened the same way.
    const char separator = !path.empty() && path[0] == '/' ? '/' : '\\';
    const std::string dots = std::string("...") + separator;
    std::string result = path;
    std::vector<size_t> separators = Separators(path, separator);
    size_t sep = separators.empty() ? std::string::npos : separators.back();
    std::string dir = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
    std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
    std::string drive;
    if (dir.size() >= 2 && dir[1] == ':') {
        drive = dir.substr(0, 2);
        dir.erase(0, 2);
    }
    while ((!dir.empty() || !drive.empty()) && Width(metrics, result) > maxWidth) {
        if (dir == separator + dots) {
            drive.clear();
            dir = dots;
        } else if (dir.empty()) {
            drive.clear();
        } else {
            CutFirstDirectory(dir, separator);
        }
        result = drive + dir + name;
    }
    return result;
}

void RVSetMinimizedPath(vcl::TControl* control, const char* path)
{
    if (!control || !path) return;
    QWidget* w = control->Widget();
    SetText(control, RVMinimizeName(platform::WinPathForUser(path), QFontMetrics(w->font()), w->width()));
}

void RVSetMinimizedPathOnForm(vcl::TControl* control, const char* path)
{
    if (!control || !path) return;
    const std::string shown = platform::WinPathForUser(path);
    vcl::TForm* form = control->ParentForm();
    if (!form || form == control) {
        SetText(control, shown);
        return;
    }
    SetText(control, RVMinimizeName(shown, QFontMetrics(form->font()), control->Widget()->width()));
}

// Debug boxes -------------------------------------------------------------------

int DeveloperSwitch = -1;

void RVReadDeveloperSwitch()
{
    std::string user;
    const bool known = platform::GetEnvironmentVariable("USER", user) ||
                       platform::GetEnvironmentVariable("USER NAME", user);
    DeveloperSwitch = (known && vcl::CompareTextAnsi(user, kDeveloperUserName) == 0) ? 0 : -1;
}

int RVDebugMessageBox(unsigned type, const char* text)
{
    if (DeveloperSwitch <= 0) return 1;
    if (type == 0) type = vcl::MB_ICONINFORMATION;
    vcl::MessageBeep(type);
    return vcl::MessageBox(nullptr, text ? text : "", "Debug message",
                           type | vcl::MB_TOPMOST | vcl::MB_SETFOREGROUND | vcl::MB_DEFAULT_DESKTOP_ONLY);
}

int RVDebugMessage(const char* text) { return RVDebugMessageBox(vcl::MB_ICONINFORMATION, text); }

int RVDebugMessageF(const char* format, ...)
{
    char text[2048] = {};
    if (format) {
        va_list args;
        va_start(args, format);
        // A cut or faulty formatting keeps what was formatted.
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    return RVDebugMessageBox(vcl::MB_ICONINFORMATION, text);
}

// Window helpers ------------------------------------------------------------------

namespace {

// Changing a window's flags hides it: it is shown again where it was, and without
// taking the activation when activate is false.
void SetWindowFlagInPlace(QWidget* w, Qt::WindowType flag, bool on, bool activate)
{
    const bool visible = w->isVisible();
    const QRect geometry = w->geometry();
    const bool noActivate = w->testAttribute(Qt::WA_ShowWithoutActivating);
    w->setWindowFlag(flag, on);
    w->setGeometry(geometry);
    if (!visible) return;
    if (!activate) w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    w->setVisible(true);
    w->setAttribute(Qt::WA_ShowWithoutActivating, noActivate);
}

} // namespace

bool RVSetTopmost(void* window)
{
    auto* w = static_cast<QWidget*>(window);
    if (!w || !w->isWindow()) return false;
    if (!(w->windowFlags() & Qt::WindowStaysOnTopHint)) SetWindowFlagInPlace(w, Qt::WindowStaysOnTopHint, true, false);
    return true;
}

bool RVIsIconStyle(vcl::TListView* list)
{
    return list && (list->ViewStyle() == vcl::vsIcon || list->ViewStyle() == vcl::vsSmallIcon);
}

namespace {

// Eats the window system's close requests while the Close command is greyed.
class CloseCommandGuard : public QObject {
public:
    explicit CloseCommandGuard(QObject* parent) : QObject(parent) { setObjectName("RVCloseCommandGuard"); }
    bool enabled = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!enabled && watched == parent() && event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }
};

CloseCommandGuard* GuardOf(TForm* form, bool make)
{
    auto* guard = form->findChild<CloseCommandGuard*>("RVCloseCommandGuard", Qt::FindDirectChildrenOnly);
    if (!guard && make) {
        guard = new CloseCommandGuard(form);
        form->installEventFilter(guard);
    }
    return guard;
}

} // namespace

void RVEnableCloseCommand(TForm* form, bool enable)
{
    if (!form) return;
    GuardOf(form, true)->enabled = enable;
    if (static_cast<bool>(form->windowFlags() & Qt::WindowCloseButtonHint) != enable)
        SetWindowFlagInPlace(form, Qt::WindowCloseButtonHint, enable, true);
}

bool RVCloseCommandEnabled(TForm* form)
{
    CloseCommandGuard* guard = form ? GuardOf(form, false) : nullptr;
    return !guard || guard->enabled;
}

// Computer name -----------------------------------------------------------------

namespace {
char nameCache[16];
DWORD nameRefreshTick = 0;
bool nameFilled = false;

// GetComputerName: size counts the buffer in, the name (without the NUL) out.
bool SystemComputerName(char* buffer, DWORD* size)
{
    std::string name = platform::ComputerName();
    if (!buffer || !size || *size < name.size() + 1) {
        if (size) *size = static_cast<DWORD>(name.size() + 1);
        platform::SetLastError(111);   // ERROR_BUFFER_OVERFLOW
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return true;
}
} // namespace

char* RVGetComputerName(char* buffer, DWORD* size)
{
    if (size) return SystemComputerName(buffer, size) ? buffer : nullptr;
    RVGetComputerName(buffer);
    return buffer;
}

const char* RVGetComputerName(char* buffer)
{
    DWORD now = platform::GetTickCount();
    // The cache is also filled on first use, whatever the tick count says.
    if (!nameFilled || now - nameRefreshTick > 3000) {
        std::memset(nameCache, 0, sizeof nameCache);
        DWORD size = sizeof nameCache;
        SystemComputerName(nameCache, &size);
        nameRefreshTick = now;
        nameFilled = true;
    }
    if (!buffer) return nameCache;
    std::strcpy(buffer, nameCache);
    return buffer;
}

// Network start-up ----------------------------------------------------------------

void* RVNetStartup::SvrApi = nullptr;
RVProc RVNetStartup::SvrNetShareAdd = nullptr;
RVProc RVNetStartup::SvrNetShareDel = nullptr;
RVProc RVNetStartup::SvrNetShareEnum = nullptr;
void* RVNetStartup::NetApi32 = nullptr;
RVProc RVNetStartup::NetNetShareAdd = nullptr;
RVProc RVNetStartup::NetNetShareDel = nullptr;
RVProc RVNetStartup::NetNetShareEnum = nullptr;
RVProc RVNetStartup::NetApiBufferFree = nullptr;

namespace {
std::map<std::pair<std::string, std::string>, RVProc>& Exports()
{
    static std::map<std::pair<std::string, std::string>, RVProc> table;
    return table;
}

RVProc Lookup(const char* library, const char* function)
{
    auto it = Exports().find({library, function});
    return it == Exports().end() ? nullptr : it->second;
}

// Which libraries the platform has: the 9x share library only on 9x.
char svrApiModule, netApi32Module;
} // namespace

void RVNetStartup::Provide(const char* library, const char* function, RVProc proc)
{
    Exports()[{library, function}] = proc;
}

void RVNetStartup::Load()
{
    if (SvrApi || NetApi32) return;
    Unload();
    if (RVIsWin9x()) {
        SvrApi = &svrApiModule;
        SvrNetShareAdd = Lookup("SVRAPI.DLL", "NetShareAdd");
        SvrNetShareDel = Lookup("SVRAPI.DLL", "NetShareDel");
        SvrNetShareEnum = Lookup("SVRAPI.DLL", "NetShareEnum");
    }
    NetApi32 = &netApi32Module;
    NetNetShareAdd = Lookup("NETAPI32.DLL", "NetShareAdd");
    NetNetShareDel = Lookup("NETAPI32.DLL", "NetShareDel");
    NetNetShareEnum = Lookup("NETAPI32.DLL", "NetShareEnum");
    NetApiBufferFree = Lookup("NETAPI32.DLL", "NetApiBufferFree");
}

void RVNetStartup::Unload()
{
    SvrApi = nullptr;
    SvrNetShareAdd = SvrNetShareDel = SvrNetShareEnum = nullptr;
    NetApi32 = nullptr;
    NetNetShareAdd = NetNetShareDel = NetNetShareEnum = NetApiBufferFree = nullptr;
}
