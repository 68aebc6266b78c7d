/*
 * Implements the shared control members on the wrapped widget, reached through Widget(), so name,
 * position and visibility live in Qt and aren't copied here. Walks up the parent chain find the
 * owning form, which keeps the active control, and tell whether a user could act on a control.
 * Free functions get from widgets to controls and word the messages for faults.
 */
#include "platform/vcl/control.h"

#include "platform/vcl/form.h"
#include "platform/vcl/text.h"

namespace vcl {

std::string TControl::Name() const { return Widget()->objectName().toStdString(); }
void TControl::SetName(const std::string& name) { Widget()->setObjectName(QString::fromStdString(name)); }
// WA_ForceDisabled marks a widget that was disabled itself, so a control inside a disabled panel
// still reports its own flag; isEnabled() would reflect the panel.
bool TControl::Enabled() const { return !Widget()->testAttribute(Qt::WA_ForceDisabled); }
void TControl::SetEnabled(bool enabled) { Widget()->setEnabled(enabled); }
bool TControl::Visible() const { return !Widget()->isHidden(); }
void TControl::SetVisible(bool visible) { Widget()->setVisible(visible); }
int TControl::Left() const { return Widget()->x(); }
int TControl::Top() const { return Widget()->y(); }
int TControl::Width() const { return Widget()->width(); }
int TControl::Height() const { return Widget()->height(); }
void TControl::SetLeft(int left) { Widget()->move(left, Top()); }
void TControl::SetTop(int top) { Widget()->move(Left(), top); }
void TControl::SetWidth(int width) { Widget()->resize(width, Height()); }
void TControl::SetHeight(int height) { Widget()->resize(Width(), height); }
// A window's Left and Top are its frame's (as read back), its size the client area's.
void TControl::SetBounds(int left, int top, int width, int height)
{
    QWidget* w = Widget();
    if (!w->isWindow()) {
        w->setGeometry(left, top, width, height);
        return;
    }
    // move() places a window's frame, whereas setGeometry() would put the client area there and
    // the frame outside it.
    w->move(left, top);
    w->resize(width, height);
}
std::string TControl::Hint() const { return FromQ(Widget()->toolTip()); }
void TControl::SetHint(const std::string& hint) { Widget()->setToolTip(ToQ(hint)); }

TForm* TControl::ParentForm() const
{
    // Starts at the control's own widget, so a form is its own ParentForm.
    for (QWidget* w = const_cast<QWidget*>(Widget()); w; w = w->parentWidget())
        if (auto* form = dynamic_cast<TForm*>(w)) return form;
    return nullptr;
}

void TControl::SetFocus()
{
    // Focused() asks the form and not Qt, so the control has to be recorded here too. A form isn't
    // made its own active control.
    if (TForm* form = ParentForm(); form && form != this) form->SetActiveControl(this);
    Widget()->setFocus(Qt::OtherFocusReason);
}

bool TControl::Focused() const
{
    TForm* form = ParentForm();
    return form && form->ActiveControl() == this;
}

bool TControl::CheckUsable(const char* action) const
{
    const QWidget* self = Widget();
    const QWidget* window = self->window();
    for (const QWidget* w = self; w; w = w->parentWidget()) {
        // isEnabled() is false for everything below a disabled widget; the second test picks out
        // the one that was disabled itself, so that the message can name it.
        if (!w->isEnabled() && w->testAttribute(Qt::WA_ForceDisabled)) {
            ReportFault("cannot " + std::string(action) + " " + Describe(this) +
                        (w == self ? ": it is disabled" : ": " + Describe(ControlOf(const_cast<QWidget*>(w))) + " is disabled"));
            return false;
        }
        // The window's own hidden state doesn't count, so controls of a form that isn't shown can
        // still pass.
        if (w != window && w->isHidden()) {
            ReportFault("cannot " + std::string(action) + " " + Describe(this) + ": it is hidden");
            return false;
        }
        // Stops at the window, so the state of a dialog's owner has no say.
        if (w == window) break;
    }
    return true;
}

QWidget* Container(QWidget* parent)
{
    if (auto* form = dynamic_cast<TForm*>(parent)) return form->ClientArea();
    return parent;
}

void SetObjectName(QObject* object, const std::string& name)
{
    if (!name.empty()) object->setObjectName(QString::fromStdString(name));
}

// Casts sideways between the two bases of a control, which takes a dynamic_cast.
TControl* ControlOf(QWidget* widget) { return dynamic_cast<TControl*>(widget); }

std::string Describe(const TControl* control)
{
    if (!control) return "a widget";
    std::string name = control->Name();
    std::string text = name.empty() ? "an unnamed " + control->ClassName() : name;
    const TForm* form = control->ParentForm();
    if (form && form != control) text += " of " + form->ClassName();
    return text;
}

} // namespace vcl
