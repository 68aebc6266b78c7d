#pragma once
// Boxes, dialogs and modal forms live on their caller's stack and belong to that
// caller while they are open, though the owner window is their Qt parent for
// placement. When the owner goes meanwhile (the program ending under a box), the
// owner closes the box unanswered and lets it go instead of deleting it: the caller's
// frame still holds it, and frees it. A command waiting in a loop of events is held
// the same way: the windows it runs in stay until it returns.
#include <QPointer>
#include <QWidget>
#include <utility>

namespace vcl {

// Marks a box as its caller's for as long as it waits for an answer.
class HeldBox {
public:
    explicit HeldBox(QWidget* box);
    ~HeldBox();
    HeldBox(const HeldBox&) = delete;
    HeldBox& operator=(const HeldBox&) = delete;

private:
    QPointer<QWidget> box_;
};

// True while a box, dialog or modal form waits for an answer in this program.
bool BoxOpen();

// True while a handler the layer runs (RunHandler) is on the stack: a command, or a
// handler called from one.
bool HandlerRunning();

// Marks a wait of a running command (a handler the layer runs) that handles the
// program's events meanwhile (ProcessMessages): an end or a close may come in it.
class CommandWait {
public:
    CommandWait();
    ~CommandWait();
    CommandWait(const CommandWait&) = delete;
    CommandWait& operator=(const CommandWait&) = delete;

private:
    bool counted_;
};

// True while a command waits, for a box's answer or in a wait that handles events:
// its frame still uses its windows and the program's objects once the wait is over.
bool CommandWaits();

// An owner about to go closes the boxes still open over it unanswered and takes them
// out of its children (the form layer calls it from every form's destructor).
void LetGoHeldBoxes(QWidget* owner);

// Frees a form and clears the pointer, unless a command waits: it may be a command of
// the form, waiting for a box's answer or for the drive, so the form only hides then,
// and whoever keeps the pointer frees it once the commands are over.
template <class F>
void FreeForm(F*& form)
{
    if (!form) return;
    if (CommandWaits()) {
        form->Hide();
        return;
    }
    delete std::exchange(form, nullptr);
}

} // namespace vcl
