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

std::function<bool()>& Probe()
{
    static std::function<bool()> probe;
    return probe;
}
} // namespace

std::vector<TTrayIcon*> TrayIcons() { return Icons(); }
bool DesktopHasTray() { return true; }
bool TrayHostRuns() { return Probe() ? Probe()() : QSystemTrayIcon::isSystemTrayAvailable(); }
void SetTrayHostProbe(std::function<bool()> probe) { Probe() = std::move(probe); }

TTrayIcon::TTrayIcon(QObject* owner, const std::string& name) : QObject(owner)
{
    SetObjectName(this, name);
    Icons().push_back(this);
    Attach();
}

void TTrayIcon::Attach()
{
    if (tray_ || !TrayHostRuns()) return;
    tray_ = std::make_unique<QSystemTrayIcon>();
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::DoubleClick) DblClick();
        if (why == QSystemTrayIcon::Context) RightClick();
    });
    tray_->setIcon(icon_);
    tray_->setToolTip(ToQ(hint_));
    tray_->setVisible(visible_);
}

// Once made, the platform's icon follows its tray host going and coming back by itself.
bool TTrayIcon::Readd()
{
    Attach();
    return OnDesktop();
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
