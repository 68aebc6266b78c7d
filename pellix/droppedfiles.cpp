// Files dropped on the main window and files a second start hands over: both go to
// the send page's export file box.
#include "pellix/arguments.h"
#include "pellix/formmain.h"
#include "platform/vcl/dropfiles.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvpath.h"
#include "rvl/rvshlink.h"

using namespace vcl;

namespace {

constexpr std::size_t kMaxPath = 260;

} // namespace

void TFormMain::AcceptDroppedFiles() { Drops->SetAccept(TabSheetSend->TabVisible() && !Sending && !Receiving); }

void TFormMain::WMDropFiles(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    std::string path = paths.front().substr(0, kMaxPath - 1);
    if (RVIsShortcutName(path)) {
        // A shortcut without a target names no file to send.
        char target[kMaxPath] = {};
        RVShellLink link(path.c_str());
        path = link.GetPath(target, sizeof target) ? target : "";
    }
    if (RVPathExists(path.c_str(), 0) && TabSheetSend->TabVisible())
        TakeExportFile(path);
}

void TFormMain::TakeExportFile(const std::string& path)
{
    EditExportFile->SetText(path);
    PanelFileSize->SetCaption(std::to_string(pellix::FileSize(path) / 1000));
    ButtonSend->SetEnabled(!Sending && !Receiving && !ComboBoxSendTo->Text().empty());
    PageControl->SetActivePage(TabSheetSend);
}
