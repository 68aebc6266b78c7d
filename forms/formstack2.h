#pragma once
// The program's stack of modal forms. In ostrel every change is announced to the
// instances: busy (0x201) while a form above the main form is up, idle (0x202) when
// the main form (or nothing) is on top again.
#include "rvl/gui/rvwin.h"

class RVFormStack2 : public RVFormStack {
public:
    void Reset(vcl::TForm* form = nullptr);
    bool Push(vcl::TForm* form);
    bool Pop(vcl::TForm* form = nullptr);

    // Only ostrel announces; mirel and lurven leave it off.
    static void SetAnnounce(bool on);
    static bool Announce();

private:
    void AnnounceState();
};

extern RVFormStack2* TheFormStack;

// The form goes on the program's form stack when it shows and off when it hides
// or is destroyed (its OnShow, OnHide and OnDestroy handlers).
void StackWhileShown(vcl::TForm* form);
// Shows the form modally while it stands on the program's form stack; the modal
// result.
int ShowModalStacked(vcl::TForm* form);
