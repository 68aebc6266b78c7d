#pragma once
// TControl: what every visible control shares, mixed into the Qt widget class it
// wraps (TButton is a QPushButton and a TControl). The control's Name is its Qt
// object name, which is how tests find it.
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/vcl/classes.h"

namespace vcl {

class TForm;

// Automatic: pressing a mouse button on an item and moving starts a drag of the control.
enum TDragMode { dmManual, dmAutomatic };

class TControl : public TObject {
public:
    virtual QWidget* Widget() = 0;
    const QWidget* Widget() const { return const_cast<TControl*>(this)->Widget(); }

    std::string Name() const;
    void SetName(const std::string& name);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    // The control's own visibility flag, as in the VCL (not whether its form shows).
    bool Visible() const;
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetBounds(int left, int top, int width, int height);
    std::string Hint() const;
    void SetHint(const std::string& hint);
    std::intptr_t Tag() const { return tag_; }
    void SetTag(std::intptr_t tag) { tag_ = tag; }

    // Focus is kept by the layer: SetFocus makes the control its form's ActiveControl.
    void SetFocus();
    bool Focused() const;
    TForm* ParentForm() const;

    // True when a user could act on the control: it and its parents are enabled and
    // not hidden. Otherwise reports a fault naming the action and returns false.
    bool CheckUsable(const char* action) const;

private:
    std::intptr_t tag_ = 0;
};

// The widget that children of parent are placed in: a form's client area, or the
// widget itself. Controls are constructed with Container(parent) as their Qt parent.
QWidget* Container(QWidget* parent);
// The TControl of a widget, or nullptr.
TControl* ControlOf(QWidget* widget);
// Sets a Qt object name unless name is empty (controls are named at construction).
void SetObjectName(QObject* object, const std::string& name);
// A readable path for messages: "ButtonOk of TFormMakeBlank".
std::string Describe(const TControl* control);

} // namespace vcl
