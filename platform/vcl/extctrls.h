#pragma once
// Further controls the forms use: speed buttons, up-down arrows, bevels and radio
// groups.
#include <QFrame>
#include <QGroupBox>
#include <QScrollBar>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/control.h"
#include "platform/vcl/core/stringlist.h"

class QButtonGroup;
class QVBoxLayout;

namespace vcl {

class TEdit;
class TRadioButton;

// A flat button with a glyph above its caption. Buttons with the same non-zero
// GroupIndex under one parent stay down one at a time.
class TSpeedButton : public QToolButton, public TControl {
public:
    explicit TSpeedButton(QWidget* parent, const std::string& name = {}, const std::string& caption = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetGlyph(const QIcon& glyph) { setIcon(glyph); }
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool on) { setAutoRaise(on); }
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int group);
    bool Down() const { return isChecked(); }
    void SetDown(bool down);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool on) { allowAllUp_ = on; }
    void Click();
    TNotifyEvent OnClick;

private:
    void Pressed();
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
};

enum TUDBtnType { btNext, btPrev };

// Up and down arrows that step Position between Min and Max, shown in an associated
// edit when one is set.
class TUpDown : public QWidget, public TControl {
public:
    explicit TUpDown(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetMin(int v) { min_ = v; SetPosition(position_); }
    void SetMax(int v) { max_ = v; SetPosition(position_); }
    int Position() const { return position_; }
    void SetPosition(int v);
    int Increment() const { return increment_; }
    void SetIncrement(int v) { increment_ = v; }
    bool Wrap() const { return wrap_; }
    void SetWrap(bool on) { wrap_ = on; }
    void SetAssociate(TEdit* edit);
    // A press of an arrow, as the user would.
    void Click(TUDBtnType button);
    std::function<void(TObject* sender, TUDBtnType button)> OnClick;
    std::function<void(TObject* sender, bool& allowChange)> OnChanging;

private:
    int min_ = 0, max_ = 100, position_ = 0, increment_ = 1;
    bool wrap_ = false;
    TEdit* associate_ = nullptr;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public QFrame, public TControl {
public:
    explicit TBevel(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape shape);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle style);

private:
    void Apply();
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// A group box of radio buttons made from Items; ItemIndex is the checked one.
class TRadioGroup : public QGroupBox, public TControl {
public:
    explicit TRadioGroup(QWidget* parent, const std::string& name = {}, const std::string& caption = {});
    ~TRadioGroup() override;
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    // Replaces the buttons by one per line.
    void SetItems(const std::vector<std::string>& items);
    int Count() const { return static_cast<int>(buttons_.size()); }
    TRadioButton* Buttons(int index) const;
    int ItemIndex() const;
    void SetItemIndex(int index);   // fires OnClick, as checking a button does
    TNotifyEvent OnClick;

private:
    QVBoxLayout* layout_;
    std::vector<TRadioButton*> buttons_;
};

// A scroll bar: Position between Min and Max. A user's scroll reports its kind
// (scTrack while the thumb is dragged, scEndScroll when it is let go).
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };

class TScrollBar : public QScrollBar, public TControl {
public:
    explicit TScrollBar(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    void SetMin(int v) { setMinimum(v); }
    void SetMax(int v) { setMaximum(v); }
    int Position() const { return value(); }
    // From code: clamped to Min..Max, no OnScroll.
    void SetPosition(int v);
    // A user's scroll to a position, as the bar reports it.
    void Scroll(TScrollCode code, int position);
    std::function<void(TObject* sender, TScrollCode code, int& position)> OnScroll;

private:
    bool fromCode_ = false;
};

} // namespace vcl
