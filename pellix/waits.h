#pragma once
// Waits that keep the windows working, and the disabling of a page's controls for
// the time of an operation.
#include <QWidget>
#include <string>
#include <vector>

namespace pellix {

// Lets the application handle its messages until ms have passed (at least one pass)
// or it is terminating.
void WaitWithMessages(unsigned ms);
// Whether mirel's hidden window exists.
bool IsMirelRunning();
// Tells mirel of an export archive to take in, as of a new disc.
bool HandToMirel(const std::string& archive);

} // namespace pellix

// Disables the direct child controls of a container; gives each back its state when
// it ends, unless something enabled it in the meantime.
class AutoDisabler {
public:
    explicit AutoDisabler(QWidget* container);
    ~AutoDisabler();
    AutoDisabler(const AutoDisabler&) = delete;
    AutoDisabler& operator=(const AutoDisabler&) = delete;

private:
    std::vector<QWidget*> children_;
    std::vector<bool> enabled_;
};
