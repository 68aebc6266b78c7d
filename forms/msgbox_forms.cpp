/*
 * Settles caption, flags and owner, then shows a modal message box between two announcements
 * posted to the ostrels. What is done before the box is undone in reverse order after it: the idle
 * code goes out first, then a status window that was hidden comes back.
 */
#include "forms/msgbox_forms.h"

#include "forms/formstack2.h"
#include "forms/statuswindow.h"
#include "common/keeper.h"
#include "common/signal.h"
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "rvl/rvsys.h"

#include <string>

namespace {

std::string ApplicationTitle() { return vcl::Application ? vcl::Application->Title() : std::string(); }

// The high word is the instance number plus 16, the low word the code: instance 0 with 0x201 posts
// 0x100201.
void AnnounceBox(platform::WPARAM code)
{
    if (!RVFormStack2::Announce()) return;
    PostToOstrels(WM_SUITE, static_cast<platform::WPARAM>(InstanceNumber + 16) << 16 | code, 0);
}

} // namespace

int ShowMsgBoxForm(const char* caption, unsigned flags, const char* text)
{
    const std::string title = caption && *caption ? caption : ApplicationTitle();
    // Any button choice beyond plain OK counts as a question, so flags 4 become 0x24.
    if ((flags & 7) != 0 && (flags & vcl::MB_ICONMASK) == 0) flags |= vcl::MB_ICONQUESTION;
    const unsigned icon = flags & 0x70;
    if (icon == vcl::MB_ICONERROR || icon == vcl::MB_ICONQUESTION || icon == vcl::MB_ICONEXCLAMATION ||
        icon == vcl::MB_ICONINFORMATION)
        vcl::MessageBeep(icon);
    RVSetCursor cursor(vcl::crArrow);
    const bool statusShown = FormSplash && FormSplash->isVisible();
    if (statusShown) FormSplash->Hide();
    AnnounceBox(0x201);
    QWidget* owner = TheFormStack ? TheFormStack->Top() : nullptr;
    if (!owner && vcl::Application) owner = vcl::Application->MainForm();
    const int result = vcl::MessageBox(owner, text, title, flags | vcl::MB_SETFOREGROUND | vcl::MB_TASKMODAL);
    AnnounceBox(0x202);
    // The box runs a message loop, so the status window may be gone by now and is tested again.
    if (statusShown && FormSplash) {
        FormSplash->Show();
        WaitPumping(100);
    }
    return result;
}
