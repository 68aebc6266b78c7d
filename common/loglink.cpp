/*
 * Sends text to TheLog and everything else to one installed Controls object, which is borrowed and
 * not deleted here. While none is installed, actions do nothing and queries answer false or an
 * empty string.
 */
#include "common/loglink.h"

#include "common/keeper.h"

namespace loglink {

namespace {
Controls* installed = nullptr;
}

void SetControls(Controls* controls) { installed = controls; }

void Text(const char* text)
{
    if (TheLog && text) TheLog->Print(text);
}

void Flush()
{
    if (installed) installed->Flush();
}

bool Open(const char* path) { return installed && installed->Open(path); }
bool Enabled() { return installed && installed->Enabled(); }

void SetEnabled(bool on)
{
    if (installed) installed->SetEnabled(on);
}

std::string Path() { return installed ? installed->Path() : std::string(); }

void ShowWindow(bool show)
{
    if (installed) installed->ShowWindow(show);
}

bool WindowVisible() { return installed && installed->WindowVisible(); }

} // namespace loglink
