/*
 * Presents Qt actions, menus and buttons as VCL-style items whose handlers run through OnClick. A
 * menu item holds one QAction; adding it to a parent records it in the parent's child list and
 * puts the action in the parent's host widget or, without a host, in a QMenu made on demand.
 * Choosing an item by hand or through Click ends in the action's triggered signal, which fires
 * OnClick. Parent and child pointers are plain links, kept in step by Add, Remove and the
 * destructor.
 */
#include "platform/vcl/menus.h"

#include <QVBoxLayout>
#include <algorithm>

#include "platform/vcl/form.h"
#include "platform/vcl/text.h"

namespace vcl {

TMenuItem::TMenuItem(QObject* owner, const std::string& name, const std::string& caption)
    : QObject(owner), action_(new QAction(this))
{
    SetObjectName(this, name);
    SetCaption(caption);
    connect(action_, &QAction::triggered, this, [this] {
        // The VCL leaves Checked to the handler; Qt's toggle is undone here.
        action_->setChecked(checked_);
        Fire(OnClick, this);
    });
}

TMenuItem::~TMenuItem()
{
    // Unlinks both ways, so neither the parent's list nor a surviving child keeps a pointer to
    // this item. The list does not own the children.
    if (parent_) parent_->Remove(this);
    for (TMenuItem* child : children_) child->parent_ = nullptr;
}

std::string TMenuItem::Caption() const { return action_->isSeparator() ? "-" : FromQ(action_->text()); }

void TMenuItem::SetCaption(const std::string& caption)
{
    // A separator's text is cleared; Caption rebuilds the "-" from the separator flag.
    action_->setSeparator(caption == "-");
    action_->setText(caption == "-" ? QString() : ToQ(caption));
}

void TMenuItem::SetChecked(bool on)
{
    checked_ = on;
    UpdateCheckable();
    // Checking a radio item clears checked ones of the same group under the same parent: with A
    // and B in group 1, checking B clears A. Unchecking leaves the siblings alone.
    if (on && radio_ && parent_)
        for (TMenuItem* sibling : parent_->children_)
            if (sibling != this && sibling->radio_ && sibling->group_ == group_ && sibling->checked_) {
                sibling->checked_ = false;
                sibling->UpdateCheckable();
            }
}

void TMenuItem::UpdateCheckable()
{
    // A plain item is checkable only while checked; a radio item stays checkable in both states.
    action_->setCheckable(checked_ || radio_);
    action_->setChecked(checked_);
}

TMenuItem* TMenuItem::Items(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

QMenu* TMenuItem::SubMenu()
{
    // Until the first call the item is a plain command. A root has no parent, so its menu opens
    // without firing OnClick.
    if (!menu_) {
        menu_ = std::make_unique<QMenu>();
        action_->setMenu(menu_.get());
        connect(menu_.get(), &QMenu::aboutToShow, this, [this] {
            if (parent_) Fire(OnClick, this);
        });
    }
    return menu_.get();
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!item || item->parent_ == this) return;
    // Leaving the old parent first keeps an item in one child list at a time.
    if (item->parent_) item->parent_->Remove(item);
    item->parent_ = this;
    children_.push_back(item);
    (host_ ? host_ : SubMenu())->addAction(item->action_);
}

void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(children_.begin(), children_.end(), item);
    // An item that is not a child here is left untouched.
    if (it == children_.end()) return;
    children_.erase(it);
    item->parent_ = nullptr;
    (host_ ? host_ : SubMenu())->removeAction(item->action_);
}

void TMenuItem::Click()
{
    // A disabled or hidden ancestor blocks the choice too: with File disabled, clicking its entry
    // Open reports that File is disabled.
    for (TMenuItem* i = this; i; i = i->parent_) {
        if (!i->Enabled() || !i->Visible()) {
            ReportFault("cannot choose menu item " + Name() + ": " + (i == this ? std::string("it") : i->Name()) +
                        (i->Enabled() ? " is hidden" : " is disabled"));
            return;
        }
    }
    action_->trigger();
}

TMainMenu::TMainMenu(TForm* form, const std::string& name) : QMenuBar(form), root_(this)
{
    SetObjectName(this, name);
    // Add looks at the host when it is called, so the bar must be set before items are added.
    root_.SetHost(this);
    form->Frame()->setMenuBar(this);
}

TPopupMenu::TPopupMenu(QObject* owner, const std::string& name) : QObject(owner), root_(this)
{
    SetObjectName(this, name);
}

void TPopupMenu::Popup(int x, int y)
{
    Fire(OnPopup, this);
    Menu()->popup(QPoint(x, y));
}

TToolButton::TToolButton(TToolBar* bar, const std::string& name, const std::string& caption) : QToolButton(bar)
{
    SetObjectName(this, name);
    SetCaption(caption);
    bar->addWidget(this);
    connect(this, &QToolButton::clicked, this, [this] { Fire(OnClick, this); });
}

std::string TToolButton::Caption() const { return FromQ(text()); }
void TToolButton::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

void TToolButton::SetDropdownMenu(TPopupMenu* menu)
{
    setMenu(menu ? menu->Menu() : nullptr);
    // The arrow opens the menu while the button itself still fires OnClick. The button does not
    // own the menu.
    setPopupMode(QToolButton::MenuButtonPopup);
}

void TToolButton::Click()
{
    if (CheckUsable("press")) click();
}

TToolBar::TToolBar(QWidget* parent, const std::string& name) : QToolBar(dynamic_cast<TForm*>(parent) ? parent : Container(parent))
{
    SetObjectName(this, name);
    setMovable(false);
    // Index 0 puts a later tool bar ahead of an earlier one.
    if (auto* form = dynamic_cast<TForm*>(parent)) form->Frame()->insertWidget(0, this);
}

} // namespace vcl
