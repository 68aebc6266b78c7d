// TFormMountDisc: a disc's own icon, picked from an icon file or library and kept as
// the icon file in the disc's folder.
#include "mirel/mountdisc.h"

#include "forms/selecticon_form.h"
#include "platform/hostfs.h"
#include "platform/vcl/paths.h"
#include "virtual/Vdcls.h"
#include "virtual/format/disc_folder.h"
#include "virtual/format/mirel_format.h"

void TFormMountDisc::MenuOperationChengIconClick(vcl::TObject*)
{
    RVQuarn* disc = DiscOfItem(ListViewDisc->Selected());
    if (!disc) return;
    EnableControls(false);
    std::unique_ptr<QIcon> icon;
    {
        // A window of its own: a Qt child of the disabled disc window would be disabled too.
        TFormSelectIcon picker(nullptr);
        icon = picker.Execute();
    }
    if (icon) {
        const std::string folder = vcl::HostPath(disc->Folder());
        std::string file = FindDiscFile(folder, DISCINFO_ICO);
        if (file.empty()) file = folder + "/" + DISCINFO_ICO;
        const std::vector<std::uint8_t> bytes = IconFileBytes(*icon);
        // Written beside and renamed over: a link of that name is replaced, never followed.
        if (platform::hostfs::ReplaceFile(file, std::string(bytes.begin(), bytes.end()))) {
            disc->LoadIcon();
            UpdateDisc(disc);
        }
    }
    EnableControls(true);
}
