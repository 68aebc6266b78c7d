#pragma once
// The notification-area icon. The layer always reports a desktop with a taskbar and
// a tray, so code that waits for them runs headless; where the platform has no tray
// (the offscreen platform) the icon keeps its state and clicks are injected.
#include <QIcon>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"

class QSystemTrayIcon;

namespace vcl {

class TPopupMenu;

class TTrayIcon : public QObject, public TObject {
public:
    explicit TTrayIcon(QObject* owner, const std::string& name = {});
    ~TTrayIcon() override;
    bool Visible() const { return visible_; }
    void SetVisible(bool on);
    std::string Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    QIcon Icon() const { return icon_; }
    void SetIcon(const QIcon& icon);
    // A user's double click, and a right click (button down, then up).
    void DblClick();
    void RightClick();
    TNotifyEvent OnDblClick, OnRightDown, OnRightUp;
    // Whether the desktop's tray shows the icon now.
    bool OnDesktop() const { return tray_ != nullptr; }
    // Puts the icon into a tray that came up after the icon was made (a tray host
    // started late, or started again); true when it is on the desktop now.
    bool Readd();

private:
    void Attach();

    std::unique_ptr<QSystemTrayIcon> tray_;
    bool visible_ = false;
    std::string hint_;
    QIcon icon_;
};

// The live tray icons (tests look at them).
std::vector<TTrayIcon*> TrayIcons();
// Whether the desktop has a taskbar and a tray: always, by design of the layer.
bool DesktopHasTray();
// Whether a tray host runs on the display now (the platform's own answer unless a
// test put another in its place; null restores it).
bool TrayHostRuns();
void SetTrayHostProbe(std::function<bool()> probe);

} // namespace vcl
