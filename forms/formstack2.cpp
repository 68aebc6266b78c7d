/*
 * Tracks the open modal forms and, when announcing is on, tells the other instances whether this
 * one is busy. Each stack change here runs the base operation first, so that the message describes
 * the new state. Forms join the stack either through ShowModalStacked or through the handlers set
 * by StackWhileShown.
 */
#include "forms/formstack2.h"

#include "common/keeper.h"
#include "common/signal.h"
#include "forms/statuswindow.h"
#include "platform/vcl/application.h"
#include "platform/vcl/form.h"

namespace {
bool announce = false;
}

RVFormStack2* TheFormStack = nullptr;

void RVFormStack2::SetAnnounce(bool on) { announce = on; }
bool RVFormStack2::Announce() { return announce; }

void RVFormStack2::Reset(vcl::TForm* form)
{
    RVFormStack::Reset(form);
    AnnounceState();
}

bool RVFormStack2::Push(vcl::TForm* form)
{
    bool ok = RVFormStack::Push(form);
    AnnounceState();
    return ok;
}

bool RVFormStack2::Pop(vcl::TForm* form)
{
    bool ok = RVFormStack::Pop(form);
    AnnounceState();
    return ok;
}

void RVFormStack2::AnnounceState()
{
    if (!announce) return;
    vcl::TForm* top = Top();
    bool idle = Count() == 0 || (vcl::Application && top == vcl::Application->MainForm());
    platform::WPARAM code = idle ? 0x202 : 0x201;
    // The instance number sits above the 16-bit code: instance 3 going idle sends 0x30202.
    PostToOstrels(WM_SUITE, static_cast<platform::WPARAM>(InstanceNumber) << 16 | code, 0);
}

void StackWhileShown(vcl::TForm* form)
{
    // These assignments replace handlers the form already had for the three events.
    form->OnShow = [form](vcl::TObject*) { if (TheFormStack) TheFormStack->Push(form); };
    form->OnHide = [form](vcl::TObject*) { if (TheFormStack) TheFormStack->Pop(form); };
    form->OnDestroy = [form](vcl::TObject*) { if (TheFormStack) TheFormStack->Remove(form); };
}

int ShowModalStacked(vcl::TForm* form)
{
    // The status window stays on top of everything: it steps aside while the dialog
    // is up, as it does for a message box, and comes back when its work goes on.
    const bool statusShown = FormSplash && FormSplash != form && FormSplash->isVisible();
    if (statusShown) FormSplash->Hide();
    if (TheFormStack) TheFormStack->Push(form);
    const int result = form->ShowModal();
    if (TheFormStack) TheFormStack->Pop(form);
    // Checked again because the status window may have been destroyed while the dialog was up.
    if (statusShown && FormSplash) {
        FormSplash->Show();
        WaitPumping(100);
    }
    return result;
}
