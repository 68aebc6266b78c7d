#pragma once
// Boxes, dialogs and modal forms live on their caller's stack and belong to that
// caller while they are open, though the owner window is their Qt parent for
// placement. When the owner goes meanwhile (the program ending under a box), the
// owner closes the box unanswered and lets it go instead of deleting it: the caller's
// frame still holds it, and frees it.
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

// An owner about to go closes the boxes still open over it unanswered and takes them
// out of its children (the form layer calls it from every form's destructor).
void LetGoHeldBoxes(QWidget* owner);

// Frees a form and clears the pointer, unless a box is open: a command of the form may
// be waiting for the box's answer, so the form only hides then, and whoever keeps the
// pointer frees it once the commands are over.
template <class F>
void FreeForm(F*& form)
{
    if (!form) return;
    if (BoxOpen()) {
        form->Hide();
        return;
    }
    delete std::exchange(form, nullptr);
}

} // namespace vcl
