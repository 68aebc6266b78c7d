#include "platform/vcl/tray.h"

#include <QSystemTrayIcon>
#include <algorithm>

#include "platform/vcl/control.h"
#include "platform/vcl/text.h"

namespace vcl {
namespace {
std::vector<TTrayIcon*>& Icons()
{
    static std::vector<TTrayIcon*> icons;
    return icons;
}
} // namespace

std::vector<TTrayIcon*> TrayIcons() { return Icons(); }
bool DesktopHasTray() { return true; }

TTrayIcon::TTrayIcon(QObject* owner, const std::string& name) : QObject(owner)
{
    SetObjectName(this, name);
    Icons().push_back(this);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::DoubleClick) DblClick();
            if (why == QSystemTrayIcon::Context) RightClick();
        });
    }
}

TTrayIcon::~TTrayIcon()
{
    auto& icons = Icons();
    icons.erase(std::remove(icons.begin(), icons.end(), this), icons.end());
    // A click's handler may remove the icon while Qt still delivers that click.
    if (tray_) {
        tray_->hide();
        tray_.release()->deleteLater();
    }
}

void TTrayIcon::SetVisible(bool on)
{
    visible_ = on;
    if (tray_) tray_->setVisible(on);
}

void TTrayIcon::SetHint(const std::string& hint)
{
    hint_ = hint;
    if (tray_) tray_->setToolTip(ToQ(hint));
}

void TTrayIcon::SetIcon(const QIcon& icon)
{
    icon_ = icon;
    if (tray_) tray_->setIcon(icon);
}

// The handlers are copied first: one of them may delete this icon.
void TTrayIcon::DblClick()
{
    const TNotifyEvent handler = OnDblClick;
    Fire(handler, this);
}

void TTrayIcon::RightClick()
{
    const TNotifyEvent down = OnRightDown, up = OnRightUp;
    Fire(down, this);
    Fire(up, this);
}

} // namespace vcl
