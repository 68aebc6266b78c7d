/*
 * Implements VCL-style controls as Qt widgets. Text passes through ToQ and FromQ on its way in and
 * out, Qt signals are forwarded to the On handlers through Fire, and key events reach handlers as
 * Windows virtual-key codes. Three adapters let code edit combo, list and memo contents as
 * TStrings; they keep no copy, so the widget is the single store. User-like actions pass
 * CheckUsable before acting, then either trigger Qt's own click or fire the handler themselves
 * where Qt would send no signal.
 */
#include "platform/vcl/stdctrls.h"

#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "platform/codepage.h"
#include "platform/userpath.h"
#include "platform/vcl/form.h"
#include "platform/vcl/pathbox.h"
#include "platform/vcl/text.h"

namespace vcl {
namespace {


// Items of a combo box or list box, as TStrings.
class ComboItems : public TStrings {
public:
    explicit ComboItems(QComboBox* box) : box_(box) {}
    int Count() const override { return box_->count(); }
    std::string Get(int i) const override { return FromQ(box_->itemText(i)); }
    void Put(int i, const std::string& s) override { box_->setItemText(i, ToQ(s)); }
    void Insert(int i, const std::string& s) override { box_->insertItem(i, ToQ(s)); }
    void Delete(int i) override { box_->removeItem(i); }
    void Clear() override { box_->clear(); }
    // The pointer travels as an integer in the item's user data; an item that never got one reads
    // as null. The object is not owned here, so deleting the item leaves it alone.
    void* GetObject(int i) const override { return reinterpret_cast<void*>(box_->itemData(i).value<quintptr>()); }
    void PutObject(int i, void* p) override { box_->setItemData(i, QVariant::fromValue(reinterpret_cast<quintptr>(p))); }

private:
    // Not owned: the combo box holds this adapter in items_, so the widget outlives it.
    QComboBox* box_;
};

// Items of a list box, as TStrings. QListWidget gives null for an index out of range, so reads
// then yield an empty string or null and writes do nothing.
class ListItems : public TStrings {
public:
    explicit ListItems(QListWidget* list) : list_(list) {}
    int Count() const override { return list_->count(); }
    std::string Get(int i) const override { auto* it = list_->item(i); return it ? FromQ(it->text()) : std::string(); }
    void Put(int i, const std::string& s) override { if (auto* it = list_->item(i)) it->setText(ToQ(s)); }
    void Insert(int i, const std::string& s) override { list_->insertItem(i, ToQ(s)); }
    // takeItem hands ownership of the item to the caller, so it must be deleted here; for a bad
    // index it gives null, which delete accepts.
    void Delete(int i) override { delete list_->takeItem(i); }
    void Clear() override { list_->clear(); }
    void* GetObject(int i) const override
    {
        auto* it = list_->item(i);
        return it ? reinterpret_cast<void*>(it->data(Qt::UserRole).value<quintptr>()) : nullptr;
    }
    void PutObject(int i, void* p) override
    {
        if (auto* it = list_->item(i)) it->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(p)));
    }

private:
    QListWidget* list_;
};

// The lines of a memo: the document's blocks; an empty document has none.
class MemoLines : public TStrings {
public:
    explicit MemoLines(QPlainTextEdit* memo) : memo_(memo) {}
    int Count() const override
    {
        const QTextDocument* doc = memo_->document();
        // A Qt document keeps one block even when it has no text, so blockCount alone would report
        // one line for an empty memo.
        if (doc->isEmpty()) return 0;
        return doc->blockCount();
    }
    std::string Get(int i) const override { return FromQ(memo_->document()->findBlockByNumber(i).text()); }
    void Put(int i, const std::string& s) override
    {
        QTextBlock block = memo_->document()->findBlockByNumber(i);
        if (!block.isValid()) return;
        QTextCursor c(block);
        // The selection stops before the line break, so insertText replaces the text of this line
        // and leaves its neighbours apart.
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.insertText(ToQ(s));
    }
    void Insert(int i, const std::string& s) override
    {
        int n = Count();
        // The empty document's one block becomes the first line; going through insertBlock would
        // leave an extra empty line beside it.
        if (n == 0) {
            memo_->setPlainText(ToQ(s));
            return;
        }
        QTextCursor c(memo_->document());
        if (i >= n) {
            c.movePosition(QTextCursor::End);
            c.insertBlock();
            c.insertText(ToQ(s));
        } else {
            // The text goes in front of the old line, then the new block pushes that line down.
            // With lines a and b, inserting x at 1 first gives "xb", then x and b on lines of
            // their own.
            c = QTextCursor(memo_->document()->findBlockByNumber(i));
            c.insertText(ToQ(s));
            c.insertBlock();
        }
    }
    void Delete(int i) override
    {
        int n = Count();
        if (i < 0 || i >= n) return;
        // The only line has no neighbouring break to remove, so the whole memo is emptied and
        // Count becomes 0.
        if (n == 1) {
            memo_->clear();
            return;
        }
        QTextBlock block = memo_->document()->findBlockByNumber(i);
        QTextCursor c(block);
        if (i + 1 < n) {
            // Selecting up to the start of the next block takes this line's break along, so no
            // empty line stays behind.
            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        } else {
            // The last line takes the line break before it.
            c.movePosition(QTextCursor::PreviousBlock);
            // For lines a and b, deleting 1 puts the anchor after a and selects the break and b,
            // which leaves just a.
            c.movePosition(QTextCursor::EndOfBlock);
            c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        c.removeSelectedText();
    }
    void Clear() override { memo_->clear(); }

private:
    QPlainTextEdit* memo_;
};

} // namespace

// Maps a Qt key to the Windows virtual-key code; letters, digits and function keys go by offset,
// so Key_C gives 'A' + 2 = 'C' and Key_F5 gives VK_F1 + 4. Keys outside the table give 0, which
// the key event methods take as a key to keep from the handlers.
Word VirtualKey(int k)
{
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<Word>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return static_cast<Word>('0' + (k - Qt::Key_0));
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return static_cast<Word>(VK_F1 + (k - Qt::Key_F1));
    switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// The reverse of VirtualKey, with Key_unknown for codes outside the table. Both Return and Enter
// become VK_RETURN, so that code always comes back as Key_Return.
int QtKey(Word vk)
{
    if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
    if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
    if (vk >= VK_F1 && vk < VK_F1 + 24) return Qt::Key_F1 + (vk - VK_F1);
    switch (vk) {
    case VK_BACK: return Qt::Key_Backspace;
    case VK_TAB: return Qt::Key_Tab;
    case VK_RETURN: return Qt::Key_Return;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_SPACE: return Qt::Key_Space;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    default: return Qt::Key_unknown;
    }
}

// Carries over Shift, Alt and Ctrl; other Qt modifiers, such as the keypad flag, are dropped.
TShiftState ShiftOf(Qt::KeyboardModifiers m)
{
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::AltModifier) s |= ssAlt;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

// TLabel
TLabel::TLabel(QWidget* parent, const std::string& name) : QLabel(Container(parent)) { SetObjectName(this, name); }
std::string TLabel::Caption() const { return FromQ(text()); }
void TLabel::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

// TEdit
TEdit::TEdit(QWidget* parent, const std::string& name) : QLineEdit(Container(parent))
{
    SetObjectName(this, name);
    // textChanged, unlike textEdited, is also sent for setText, so OnChange fires for changes from
    // code too. Setting the text already shown fires nothing.
    connect(this, &QLineEdit::textChanged, this, [this] { Fire(OnChange, this); });
}

// A path box shows the path in the user's form while callers see the Windows form; SetText makes
// the opposite conversion, and the two must stay a pair.
std::string TEdit::Text() const { return IsPathBox(this) ? platform::UserToWinPath(FromQ(text())) : FromQ(text()); }
void TEdit::SetText(const std::string& t) { setText(ToQ(IsPathBox(this) ? platform::WinPathForUser(t) : t)); }

void TEdit::SetReadOnly(bool on)
{
    setReadOnly(on);
    QPalette face = palette();
    // The normal colour comes from the application's palette because the box's own Base entry was
    // overwritten when it became read-only.
    face.setColor(QPalette::Base, on ? face.color(QPalette::Window) : QApplication::palette(this).color(QPalette::Base));
    setPalette(face);
}

void TEdit::SetMaxLength(int length)
{
    // The byte limit is kept apart because Qt's own maxLength cannot stand for it: 0 means no
    // limit here, while Qt gets 32767.
    maxLength_ = length;
    // Qt counts characters; the VCL counts bytes. A character never takes less than
    // a byte, so the Qt limit is the outer bound and Type enforces the byte count.
    setMaxLength(length > 0 ? length : 32767);
}

void TEdit::SetPasswordChar(char c)
{
    passwordChar_ = c;
    // The character itself is only remembered for PasswordChar; Qt draws its own mask. Any nonzero
    // value hides the text and 0 shows it again.
    setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}

// Filters the typed text through OnKeyPress one character at a time, appends what is left to the
// end of the current text, cuts the result to the byte limit and sets it in one go. OnChange
// therefore fires at most once per call, not once per character.
void TEdit::Type(const std::string& typed)
{
    if (!CheckUsable("type into")) return;
    if (ReadOnly()) {
        ReportFault("cannot type into " + Describe(this) + ": it is read-only");
        return;
    }
    std::string accepted;
    for (size_t i = 0; i < typed.size();) {
        // A character may take several bytes in the code page. The handler gets the first byte,
        // and the rest follow it or are dropped with it.
        const size_t bytes = platform::CharBytes(typed, i);
        char key = typed[i];
        if (OnKeyPress) RunHandler([&] { OnKeyPress(this, key); });
        if (key != 0) {   // else the whole character is dropped
            accepted += key;
            accepted.append(typed, i + 1, bytes - 1);
        }
        i += bytes;
    }
    std::string now = Text() + accepted;
    if (maxLength_ > 0 && static_cast<int>(now.size()) > maxLength_) {
        size_t keep = 0;
        // The cut falls between characters, never inside one. With a limit of 4 and text of three
        // one-byte characters and one two-byte character, keep reaches 3, 3 + 2 exceeds 4, and the
        // text ends at 3 bytes.
        while (keep < static_cast<size_t>(maxLength_)) {
            size_t step = platform::CharBytes(now, keep);
            if (keep + step > static_cast<size_t>(maxLength_)) break;
            keep += step;
        }
        now.resize(keep);
    }
    SetText(now);
    // Must follow SetText, since QLineEdit::setText resets the modified flag.
    setModified(true);
}

void TEdit::keyPressEvent(QKeyEvent* event)
{
    Word key = VirtualKey(event->key());
    if (OnKeyDown && key) {
        // The key is passed by reference: a handler that sets it to 0 has consumed it, and neither
        // OnKeyPress nor Qt's editing sees the event.
        RunHandler([&] { OnKeyDown(this, key, ShiftOf(event->modifiers())); });
        if (key == 0) return;
    }
    if (OnKeyPress && !event->text().isEmpty()) {
        std::string bytes = FromQ(event->text());
        // The handler takes a single char, so text that converts to more than one byte goes
        // straight on to Qt.
        if (bytes.size() == 1) {
            char c = bytes[0];
            RunHandler([&] { OnKeyPress(this, c); });
            if (c == 0) return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TEdit::keyReleaseEvent(QKeyEvent* event)
{
    Word key = VirtualKey(event->key());
    if (OnKeyUp && key) {
        RunHandler([&] { OnKeyUp(this, key, ShiftOf(event->modifiers())); });
        if (key == 0) return;
    }
    QLineEdit::keyReleaseEvent(event);
}

// TMemo
TMemo::TMemo(QWidget* parent, const std::string& name)
    : QPlainTextEdit(Container(parent)), lines_(std::make_unique<MemoLines>(this))
{
    SetObjectName(this, name);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Fire(OnChange, this); });
}

TMemo::~TMemo() = default;

std::string TMemo::Text() const
{
    QString t = toPlainText();
    // Qt separates lines with a bare LF. SetText turns CR LF back, so text read here can be set
    // again without gaining line breaks.
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return FromQ(t);
}

void TMemo::SetText(const std::string& text)
{
    QString t = ToQ(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(t);
}

void TMemo::SetScrollBars(TScrollStyle style)
{
    // A bar the style does not name is shown as needed, not switched off: ssVertical keeps the
    // vertical bar always on and lets the horizontal one appear for long lines.
    setHorizontalScrollBarPolicy(style == ssHorizontal || style == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(style == ssVertical || style == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

// TButton
TButton::TButton(QWidget* parent, const std::string& name, const std::string& caption)
    : QPushButton(Container(parent))
{
    SetObjectName(this, name);
    SetCaption(caption);
    // In a dialog Qt makes push buttons auto-default, so Enter would press the focused or next
    // button; only SetDefault is to decide that.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // The form gets its result before OnClick runs, so the handler can still replace it. A
        // result of 0 leaves the form's value untouched.
        if (modalResult_ != 0)
            if (TForm* form = ParentForm()) form->SetModalResult(modalResult_);
        Fire(OnClick, this);
    });
}

std::string TButton::Caption() const { return FromQ(text()); }
void TButton::SetCaption(const std::string& caption) { setText(ToQ(caption)); }
void TButton::SetDefault(bool on) { setDefault(on); }

void TButton::Click()
{
    // click() sends the clicked signal, so this runs the same handler as the mouse does, modal
    // result included.
    if (CheckUsable("press")) click();
}

// TCheckBox
TCheckBox::TCheckBox(QWidget* parent, const std::string& name, const std::string& caption)
    : QCheckBox(Container(parent))
{
    SetObjectName(this, name);
    SetCaption(caption);
    // stateChanged covers user clicks and changes from code alike, and stays silent when the state
    // set is the one already held.
    connect(this, &QCheckBox::stateChanged, this, [this] { Fire(OnClick, this); });
}

std::string TCheckBox::Caption() const { return FromQ(text()); }
void TCheckBox::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

TCheckBoxState TCheckBox::State() const
{
    switch (checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
    }
}

void TCheckBox::SetState(TCheckBoxState state)
{
    // Setting cbGrayed also turns on Qt's tristate mode, so AllowGrayed reads true afterwards.
    setCheckState(state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

void TCheckBox::Click()
{
    if (CheckUsable("click")) click();
}

// TRadioButton
TRadioButton::TRadioButton(QWidget* parent, const std::string& name, const std::string& caption)
    : QRadioButton(Container(parent))
{
    SetObjectName(this, name);
    SetCaption(caption);
    connect(this, &QRadioButton::toggled, this, [this](bool on) {
        // toggled is also sent to the button that loses its check; without this test one choice
        // would fire OnClick on two buttons.
        if (on) Fire(OnClick, this);
    });
}

std::string TRadioButton::Caption() const { return FromQ(text()); }
void TRadioButton::SetCaption(const std::string& caption) { setText(ToQ(caption)); }

void TRadioButton::Click()
{
    if (CheckUsable("click")) click();
}

// TComboBox
TComboBox::TComboBox(QWidget* parent, const std::string& name)
    : QComboBox(Container(parent)), items_(std::make_unique<ComboItems>(this))
{
    SetObjectName(this, name);
    SetStyle(csDropDown);
    // activated is sent for the user's picks only, so a change of index from code does not reach
    // OnChange.
    connect(this, &QComboBox::activated, this, [this] { Fire(OnChange, this); });
}

TComboBox::~TComboBox() = default;

void TComboBox::SetItemIndex(int index)
{
    QSignalBlocker quiet(this);
    setCurrentIndex(index);
    // No selection means no text either, so an editable box is emptied as well.
    if (index < 0 && isEditable()) setEditText({});
}

std::string TComboBox::Text() const { return FromQ(currentText()); }

void TComboBox::SetText(const std::string& text)
{
    // MatchFixedString ignores case: with items Red and Blue, "blue" finds index 1. Without an
    // edit box, text that matches no item gives -1 and clears the selection.
    int i = findText(ToQ(text), Qt::MatchFixedString);
    if (isEditable()) {
        QSignalBlocker quiet(this);
        setEditText(ToQ(text));
    } else {
        SetItemIndex(i);
    }
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    style_ = style;
    setEditable(style == csDropDown || style == csSimple);
    // Typing in the box changes the text as much as a pick from the list does.
    if (QLineEdit* box = lineEdit(); box && box != typedBox_) {
        typedBox_ = box;
        connect(box, &QLineEdit::textEdited, this, [this] { Fire(OnChange, this); });
    }
    // Suggestions from the list show below the box; the text stays what the user
    // typed until he picks one (an inline completion would be sent as typed).
    if (QCompleter* suggestions = completer())
        suggestions->setCompletionMode(QCompleter::PopupCompletion);
}

void TComboBox::Pick(int index)
{
    if (!CheckUsable("choose from")) return;
    if (index < 0 || index >= count()) {
        ReportFault(Describe(this) + " has no item " + std::to_string(index));
        return;
    }
    // SetItemIndex blocks signals, so OnChange has to be fired here; it fires even when the item
    // was already chosen.
    SetItemIndex(index);
    Fire(OnChange, this);
}

void TComboBox::Pick(const std::string& item)
{
    // A missing item is reported before usability is looked at; the check for a usable control is
    // left to the index overload.
    int i = Items().IndexOf(item);
    if (i < 0) {
        ReportFault(Describe(this) + " has no item \"" + item + "\"");
        return;
    }
    Pick(i);
}

void TComboBox::showPopup()
{
    // The handler runs before the list opens, so it can fill or refresh the items just in time.
    Fire(OnDropDown, this);
    QComboBox::showPopup();
}

// TListBox
TListBox::TListBox(QWidget* parent, const std::string& name)
    : QListWidget(Container(parent)), items_(std::make_unique<ListItems>(this))
{
    SetObjectName(this, name);
    // These signals come from the mouse only, so SetItemIndex fires no OnClick and Pick does it by
    // hand.
    connect(this, &QListWidget::itemClicked, this, [this] { Fire(OnClick, this); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { Fire(OnDblClick, this); });
}

TListBox::~TListBox() = default;

void TListBox::SetItemIndex(int index)
{
    setCurrentRow(index);
    // Current row and selection are separate in Qt, so the highlight is cleared explicitly when no
    // item is wanted.
    if (index < 0) clearSelection();
}

bool TListBox::Selected(int index) const
{
    auto* it = item(index);
    return it && it->isSelected();
}

void TListBox::SetSelected(int index, bool on)
{
    if (auto* it = item(index)) it->setSelected(on);
}

void TListBox::Pick(int index)
{
    if (!CheckUsable("click")) return;
    if (index < 0 || index >= count()) {
        ReportFault(Describe(this) + " has no item " + std::to_string(index));
        return;
    }
    SetItemIndex(index);
    Fire(OnClick, this);
}

// TGroupBox
TGroupBox::TGroupBox(QWidget* parent, const std::string& name, const std::string& caption)
    : QGroupBox(Container(parent))
{
    SetObjectName(this, name);
    SetCaption(caption);
}

std::string TGroupBox::Caption() const { return FromQ(title()); }
void TGroupBox::SetCaption(const std::string& caption) { setTitle(ToQ(caption)); }

// TPanel
TPanel::TPanel(QWidget* parent, const std::string& name, const std::string& caption)
    : QFrame(Container(parent)), caption_(new QLabel(this))
{
    SetObjectName(this, name);
    caption_->setAlignment(Qt::AlignCenter);
    // Lets the mouse through to the panel, which would otherwise get no release event under its
    // caption.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Keeps the caption behind the controls placed on the panel.
    caption_->lower();
    SetBevelOuter(bvRaised);
    SetCaption(caption);
}

std::string TPanel::Caption() const { return FromQ(caption_->text()); }

void TPanel::SetCaption(const std::string& caption)
{
    caption_->setText(ToQ(caption));
    caption_->setGeometry(rect());
    // An empty caption hides the label.
    caption_->setVisible(!caption.empty());
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    bevel_ = bevel;
    setFrameShape(bevel == bvNone ? QFrame::NoFrame : QFrame::Panel);
    // bvSpace has no Qt counterpart here and is drawn raised, while BevelOuter still returns the
    // value set.
    setFrameShadow(bevel == bvLowered ? QFrame::Sunken : QFrame::Raised);
}

void TPanel::SetColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    // A plain child widget does not paint its Window colour by itself; without this the new colour
    // would not show.
    setAutoFillBackground(true);
}

void TPanel::Click()
{
    if (CheckUsable("click")) Fire(OnClick, this);
}

void TPanel::resizeEvent(QResizeEvent* event)
{
    // The label is in no layout, so it must follow the panel's size by hand for the caption to
    // stay centred.
    caption_->setGeometry(rect());
    QFrame::resizeEvent(event);
}

void TPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the panel cancels the click, as dragging off a button does.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Fire(OnClick, this);
    QFrame::mouseReleaseEvent(event);
}

} // namespace vcl
