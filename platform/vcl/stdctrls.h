#pragma once
// The standard controls. Each is the Qt widget it wraps plus TControl, and speaks
// the VCL's names. Setting a value from code fires the change events the VCL fires;
// the user-like actions (Click, Pick, Type) first check that a user could act.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <memory>
#include <string>

#include "platform/vcl/control.h"
#include "platform/vcl/core/stringlist.h"

namespace vcl {

using TKeyEvent = std::function<void(TObject* sender, Word& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, char& key)>;

class TLabel : public QLabel, public TControl {
public:
    explicit TLabel(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool on) { setWordWrap(on); }
};

class TEdit : public QLineEdit, public TControl {
public:
    explicit TEdit(QWidget* parent, const std::string& name = {});
    QWidget* Widget() override { return this; }
    std::string Text() const;
    void SetText(const std::string& text);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int length);   // in bytes of the system code page; 0: no limit
    bool ReadOnly() const { return isReadOnly(); }
    // A read-only box has the window's face, as on the system, so that it does not
    // look as if it took typing.
    void SetReadOnly(bool on);
    char PasswordChar() const { return passwordChar_; }
    void SetPasswordChar(char c);
    bool Modified() const { return isModified(); }
    void SetModified(bool on) { setModified(on); }
    void SelectAll() { selectAll(); }
    void Clear() { SetText({}); }
    // Types text as a user would: OnKeyPress sees each byte and may drop it (key 0);
    // read-only edits and MaxLength are respected.
    void Type(const std::string& text);

    TNotifyEvent OnChange;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    int maxLength_ = 0;
    char passwordChar_ = 0;
};

class TMaskEdit : public TEdit {
public:
    using TEdit::TEdit;
    std::string EditMask() const { return editMask_; }
    void SetEditMask(const std::string& mask) { editMask_ = mask; }

private:
    std::string editMask_;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public QPlainTextEdit, public TControl {
public:
    explicit TMemo(QWidget* parent, const std::string& name = {});
    ~TMemo() override;
    QWidget* Widget() override { return this; }
    TStrings& Lines() { return *lines_; }
    // The lines joined with CR LF, as the VCL gives them.
    std::string Text() const;
    void SetText(const std::string& text);
    void Clear() { clear(); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }
    void SetScrollBars(TScrollStyle style);
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TStrings> lines_;
};

class TButton : public QPushButton, public TControl {
public:
    explicit TButton(QWidget* parent, const std::string& name = {}, const std::string& caption = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Default() const { return isDefault(); }
    void SetDefault(bool on);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool on) { cancel_ = on; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result) { modalResult_ = result; }
    // Presses the button: its ModalResult goes to the form, then OnClick runs.
    void Click();
    TNotifyEvent OnClick;

private:
    bool cancel_ = false;
    int modalResult_ = 0;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public QCheckBox, public TControl {
public:
    explicit TCheckBox(QWidget* parent, const std::string& name = {}, const std::string& caption = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Checked() const { return isChecked(); }
    // A change of the checked state fires OnClick, from code as from the user.
    void SetChecked(bool on) { setChecked(on); }
    TCheckBoxState State() const;
    void SetState(TCheckBoxState state);
    bool AllowGrayed() const { return isTristate(); }
    void SetAllowGrayed(bool on) { setTristate(on); }
    void Click();   // toggles as a user click does
    TNotifyEvent OnClick;
};

class TRadioButton : public QRadioButton, public TControl {
public:
    explicit TRadioButton(QWidget* parent, const std::string& name = {}, const std::string& caption = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    bool Checked() const { return isChecked(); }
    // Checking fires OnClick (from code as from the user); siblings uncheck.
    void SetChecked(bool on) { setChecked(on); }
    void Click();
    TNotifyEvent OnClick;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TComboBox : public QComboBox, public TControl {
public:
    explicit TComboBox(QWidget* parent, const std::string& name = {});
    ~TComboBox() override;
    QWidget* Widget() override { return this; }
    TStrings& Items() { return *items_; }
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);   // from code: no OnChange, as in the VCL
    std::string Text() const;
    void SetText(const std::string& text);
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    // Chooses an item as a user would: checks the control is usable, fires OnChange.
    void Pick(int index);
    void Pick(const std::string& item);
    TNotifyEvent OnChange, OnDropDown;

protected:
    void showPopup() override;

private:
    std::unique_ptr<TStrings> items_;
    TComboBoxStyle style_ = csDropDown;
    QPointer<QLineEdit> typedBox_;   // the edit box whose typing fires OnChange
};

class TListBox : public QListWidget, public TControl {
public:
    explicit TListBox(QWidget* parent, const std::string& name = {});
    ~TListBox() override;
    QWidget* Widget() override { return this; }
    TStrings& Items() { return *items_; }
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index);
    bool MultiSelect() const { return selectionMode() == ExtendedSelection; }
    void SetMultiSelect(bool on) { setSelectionMode(on ? ExtendedSelection : SingleSelection); }
    bool Selected(int index) const;
    void SetSelected(int index, bool on);
    int SelCount() const { return static_cast<int>(selectedItems().size()); }
    void Pick(int index);   // a user click on the item
    TNotifyEvent OnClick, OnDblClick;

private:
    std::unique_ptr<TStrings> items_;
};

class TGroupBox : public QGroupBox, public TControl {
public:
    explicit TGroupBox(QWidget* parent, const std::string& name = {}, const std::string& caption = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
};

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TPanel : public QFrame, public TControl {
public:
    explicit TPanel(QWidget* parent, const std::string& name = {}, const std::string& caption = {});
    QWidget* Widget() override { return this; }
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    TBevelCut BevelOuter() const { return bevel_; }
    void SetBevelOuter(TBevelCut bevel);
    void SetColor(const QColor& color);
    void Click();
    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* caption_;
    TBevelCut bevel_ = bvRaised;
};

// Key conversions between Qt and the Windows virtual-key codes handlers expect.
Word VirtualKey(int qtKey);
int QtKey(Word virtualKey);
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers);

} // namespace vcl
