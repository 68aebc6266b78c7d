/*
 * Pumps messages during a wait, reaches mirel through its window's class and title, and keeps a
 * container's controls disabled for the lifetime of an AutoDisabler.
 */
#include "pellix/waits.h"

#include "common/signal.h"
#include "platform/clock.h"
#include "platform/vcl/application.h"
#include "platform/vcl/control.h"
#include "platform/winmsg.h"

namespace pellix {

void WaitWithMessages(unsigned ms)
{
    const std::uint64_t start = platform::GetTickCount64();
    do {
        if (vcl::Application)
            vcl::Application->ProcessMessages();
        // Gives up the processor between passes, so the wait can overrun ms by about one sleep
        // plus the time the messages take.
        platform::Sleep(10);
    } while (platform::GetTickCount64() - start < ms && !(vcl::Application && vcl::Application->Terminated()));
}

namespace {
const char kMirelTitle[] = "KAVRIN Virtual Disc";
}

bool IsMirelRunning() { return platform::FindWindow(kDummyClass, kMirelTitle) != nullptr; }

bool HandToMirel(const std::string& archive)
{
    return PostWithAtom(platform::FindWindow(kDummyClass, kMirelTitle), WM_MIREL_NEWDISC, 0, archive);
}

} // namespace pellix

AutoDisabler::AutoDisabler(QWidget* container)
{
    for (QWidget* child : vcl::Container(container)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!vcl::ControlOf(child))
            continue;
        children_.push_back(child);
        enabled_.push_back(child->isEnabled());
        child->setEnabled(false);
    }
}

AutoDisabler::~AutoDisabler()
{
    // Both vectors share one index. Only pointers are kept, so the children must outlive this
    // object.
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (!children_[i]->isEnabled())
            children_[i]->setEnabled(enabled_[i]);
}
