#pragma once
// The notification-area icon. The layer always reports a desktop with a taskbar and
// a tray, so code that waits for them runs headless; where the platform has no tray
// (the offscreen platform) the icon keeps its state and clicks are injected.
#include <QIcon>
#include <QObject>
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

private:
    std::unique_ptr<QSystemTrayIcon> tray_;
    bool visible_ = false;
    std::string hint_;
    QIcon icon_;
};

// The live tray icons (tests look at them).
std::vector<TTrayIcon*> TrayIcons();
// Whether the desktop has a taskbar and a tray: always, by design of the layer.
bool DesktopHasTray();

} // namespace vcl
