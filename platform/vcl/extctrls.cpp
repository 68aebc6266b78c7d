/*
 * Turns Qt signals and calls from code into the state changes and handler calls of five controls.
 * A user's action arrives through a Qt signal connected in the constructor, passes through one
 * method that applies the control's rule, and then reaches the handler. In the up-down and the
 * scroll bar a handler can step in before the position is stored, through a reference argument.
 * Setters called from code share the same state, so limits and group rules hold on both routes.
 */
#include "platform/vcl/extctrls.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QVBoxLayout>

#include "platform/vcl/stdctrls.h"
#include "platform/vcl/text.h"

namespace vcl {

// TSpeedButton
TSpeedButton::TSpeedButton(QWidget* parent, const std::string& name, const std::string& caption)
    : QToolButton(Container(parent))
{
    SetObjectName(this, name);
    SetCaption(caption);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    // Qt emits clicked for a press or click() but not for setChecked, so SetDown changes the state
    // without firing OnClick.
    connect(this, &QToolButton::clicked, this, [this] { Pressed(); });
}

std::string TSpeedButton::Caption() const { return FromQ(text()); }
void TSpeedButton::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

void TSpeedButton::SetGroupIndex(int group)
{
    groupIndex_ = group;
    setCheckable(group != 0);
}

// Does nothing outside a group. Only direct children of the same parent are searched, so equal
// group numbers under different parents don't affect each other. Releasing from code ignores
// allowAllUp_, which only Pressed consults.
void TSpeedButton::SetDown(bool down)
{
    if (groupIndex_ == 0) return;
    setChecked(down);
    if (down && parentWidget())
        for (TSpeedButton* other : parentWidget()->findChildren<TSpeedButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (other != this && other->groupIndex_ == groupIndex_) other->setChecked(false);
}

void TSpeedButton::Pressed()
{
    if (groupIndex_ != 0) {
        // Qt toggled it; the group's rule decides: a down button stays down unless
        // the group allows all up.
        bool nowDown = isChecked();
        // Pressing the button that is already down has just unchecked it; this checks it again,
        // and OnClick still fires below.
        if (!nowDown && !allowAllUp_) setChecked(true);
        if (isChecked()) SetDown(true);
    }
    Fire(OnClick, this);
}

void TSpeedButton::Click()
{
    if (CheckUsable("press")) click();
}

// TUpDown
TUpDown::TUpDown(QWidget* parent, const std::string& name) : QWidget(Container(parent))
{
    SetObjectName(this, name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* up = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    auto* down = new QToolButton(this);
    down->setArrowType(Qt::DownArrow);
    layout->addWidget(up);
    layout->addWidget(down);
    connect(up, &QToolButton::clicked, this, [this] { Click(btNext); });
    connect(down, &QToolButton::clicked, this, [this] { Click(btPrev); });
}

void TUpDown::SetPosition(int v)
{
    // std::clamp needs its low bound first, and SetMin and SetMax change one limit at a time.
    // SetMin(200) with max_ still 100 gives bounds 100..200, so position 0 becomes 100.
    position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    if (associate_) associate_->SetText(std::to_string(position_));
}

void TUpDown::SetAssociate(TEdit* edit)
{
    associate_ = edit;
    // Writes the current position into the newly attached edit at once.
    SetPosition(position_);
}

void TUpDown::Click(TUDBtnType button)
{
    if (!CheckUsable("press")) return;
    bool allow = true;
    if (OnChanging) RunHandler([&] { OnChanging(this, allow); });
    if (allow) {
        int next = position_ + (button == btNext ? increment_ : -increment_);
        // A wrap lands on the opposite limit and drops the overshoot: with 0..100, position 95 and
        // increment 10, 105 becomes 0, or 100 without wrap.
        if (next > max_) next = wrap_ ? min_ : max_;
        if (next < min_) next = wrap_ ? max_ : min_;
        SetPosition(next);
    }
    // Fires even when OnChanging refused the step; after an allowed one the handler already sees
    // the new position.
    if (OnClick) Fire(OnClick, this, button);
}

// TBevel
TBevel::TBevel(QWidget* parent, const std::string& name) : QFrame(Container(parent))
{
    SetObjectName(this, name);
    Apply();
}

void TBevel::SetShape(TBevelShape shape)
{
    shape_ = shape;
    Apply();
}

void TBevel::SetStyle(TBevelStyle style)
{
    style_ = style;
    Apply();
}

void TBevel::Apply()
{
    // Paired shapes look the same here: a top and a bottom line both become one horizontal line.
    switch (shape_) {
    case bsBox: case bsFrame: setFrameShape(QFrame::Box); break;
    case bsTopLine: case bsBottomLine: setFrameShape(QFrame::HLine); break;
    case bsLeftLine: case bsRightLine: setFrameShape(QFrame::VLine); break;
    case bsSpacer: setFrameShape(QFrame::NoFrame); break;
    }
    setFrameShadow(style_ == bsLowered ? QFrame::Sunken : QFrame::Raised);
}

// TRadioGroup
TRadioGroup::TRadioGroup(QWidget* parent, const std::string& name, const std::string& caption)
    : QGroupBox(Container(parent)), layout_(new QVBoxLayout(this))
{
    SetObjectName(this, name);
    SetCaption(caption);
}

TRadioGroup::~TRadioGroup() = default;

std::string TRadioGroup::Caption() const { return FromQ(title()); }
void TRadioGroup::SetCaption(const std::string& caption) { setTitle(ToQ(caption)); }

void TRadioGroup::SetItems(const std::vector<std::string>& items)
{
    // Deleting a button also takes it out of the layout, and pointers obtained earlier from
    // Buttons are no longer valid.
    for (TRadioButton* b : buttons_) delete b;
    buttons_.clear();
    for (const std::string& item : items) {
        auto* button = new TRadioButton(this, {}, item);
        // Passes a button's click on with the group as sender.
        button->OnClick = [this](TObject*) { Fire(OnClick, this); };
        layout_->addWidget(button);
        buttons_.push_back(button);
    }
}

TRadioButton* TRadioGroup::Buttons(int index) const
{
    if (index < 0 || index >= Count()) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

int TRadioGroup::ItemIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (buttons_[static_cast<size_t>(i)]->Checked()) return i;
    return -1;
}

void TRadioGroup::SetItemIndex(int index)
{
    if (TRadioButton* b = Buttons(index)) {
        b->SetChecked(true);
        return;
    }
    // An index out of range, such as -1, clears the choice. Qt refuses to uncheck the checked
    // button of an auto-exclusive set, so exclusivity is lifted around each change.
    for (TRadioButton* b : buttons_) {
        b->setAutoExclusive(false);
        b->SetChecked(false);
        b->setAutoExclusive(true);
    }
}

// TScrollBar
TScrollBar::TScrollBar(QWidget* parent, const std::string& name) : QScrollBar(Qt::Horizontal, Container(parent))
{
    SetObjectName(this, name);
    connect(this, &QScrollBar::sliderMoved, this, [this](int v) { Scroll(scTrack, v); });
    connect(this, &QScrollBar::sliderReleased, this, [this] { Scroll(scEndScroll, value()); });
    connect(this, &QScrollBar::actionTriggered, this, [this](int action) {
        // Qt emits actionTriggered before value() is updated, so the report is queued to read the
        // new value. Drags are left out because sliderMoved reports them.
        if (action != SliderMove && action != SliderNoAction)
            QMetaObject::invokeMethod(this, [this] { Scroll(scEndScroll, value()); }, Qt::QueuedConnection);
    });
}

void TScrollBar::SetPosition(int v)
{
    // While the thumb is held down, setValue can emit sliderMoved; the flag makes Scroll ignore
    // that echo.
    fromCode_ = true;
    setValue(std::clamp(v, minimum(), maximum()));
    fromCode_ = false;
}

void TScrollBar::Scroll(TScrollCode code, int position)
{
    if (fromCode_)
        return;
    position = std::clamp(position, minimum(), maximum());
    if (OnScroll)
        RunHandler([&] { OnScroll(this, code, position); });
    // The handler may have changed position, so it is clamped again: 150 on a 0..99 bar ends at
    // 99.
    SetPosition(position);
}

} // namespace vcl
