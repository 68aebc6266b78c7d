#pragma once
// Menus and tool bars: TMainMenu, TPopupMenu, TMenuItem, TToolBar, TToolButton.
// A menu item's OnClick also runs when its submenu opens, which is where the
// programs enable and disable the entries below it.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/control.h"

namespace vcl {

class TForm;

class TMenuItem : public QObject, public TObject {
public:
    // caption "-" makes a separator.
    explicit TMenuItem(QObject* owner, const std::string& name = {}, const std::string& caption = {});
    ~TMenuItem() override;
    std::string Name() const { return objectName().toStdString(); }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Enabled() const { return action_->isEnabled(); }
    void SetEnabled(bool on) { action_->setEnabled(on); }
    bool Visible() const { return action_->isVisible(); }
    void SetVisible(bool on) { action_->setVisible(on); }
    bool Checked() const { return checked_; }
    void SetChecked(bool on);
    bool RadioItem() const { return radio_; }
    void SetRadioItem(bool on) { radio_ = on; UpdateCheckable(); }
    int GroupIndex() const { return group_; }
    void SetGroupIndex(int group) { group_ = group; }
    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }

    int Count() const { return static_cast<int>(children_.size()); }
    TMenuItem* Items(int index) const;
    TMenuItem* Parent() const { return parent_; }
    void Add(TMenuItem* item);
    void Remove(TMenuItem* item);
    // Chooses the item as a user would: fails on a disabled or hidden item.
    void Click();
    TNotifyEvent OnClick;

    QAction* Action() const { return action_; }
    QMenu* SubMenu();
    // The widget children are shown in: a bar for a main menu's root, else SubMenu().
    void SetHost(QWidget* host) { host_ = host; }

private:
    void UpdateCheckable();
    QAction* action_;
    std::unique_ptr<QMenu> menu_;
    QWidget* host_ = nullptr;
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> children_;
    bool checked_ = false;
    bool radio_ = false;
    int group_ = 0;
    std::intptr_t tag_ = 0;
};

class TMainMenu : public QMenuBar, public TObject {
public:
    explicit TMainMenu(TForm* form, const std::string& name = {});
    TMenuItem* Items() { return &root_; }

private:
    TMenuItem root_;
};

class TPopupMenu : public QObject, public TObject {
public:
    explicit TPopupMenu(QObject* owner, const std::string& name = {});
    TMenuItem* Items() { return &root_; }
    // OnPopup runs first, then the menu shows at the screen position.
    void Popup(int x, int y);
    QMenu* Menu() { return root_.SubMenu(); }
    TNotifyEvent OnPopup;

private:
    TMenuItem root_;
};

class TToolButton : public QToolButton, public TControl {
public:
    TToolButton(class TToolBar* bar, const std::string& name = {}, const std::string& caption = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetIcon(const QIcon& icon) { setIcon(icon); }
    void SetDropdownMenu(TPopupMenu* menu);
    void Click();
    TNotifyEvent OnClick;
};

class TToolBar : public QToolBar, public TControl {
public:
    // A tool bar of a form sits between its menu and its client area.
    explicit TToolBar(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    void SetShowCaptions(bool on) { setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly); }
};

} // namespace vcl
