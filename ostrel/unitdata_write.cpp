// The data project handed to the write and image file dialogs.
#include "ostrel/unitdata.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/projectsettings.h"
#include "common/utility.h"
#include "ostrel/formdataitem.h"
#include "ostrel/formmain.h"
#include "ostrel/formmakeimage.h"
#include "ostrel/formwritedisc.h"
#include "platform/msgbox.h"
#include "platform/shellfolders.h"
#include "scsi/drivelist.h"

bool TUnitData::WriteDisc()
{
    // A track image project is written to a blank disc or not at all.
    if (TrackImageMode && !(FormMain && FormMain->BlankDisc))
        return false;
    // The division drops the remainder, so 4,000,999,999 bytes still pass and 4,001,000,000 are
    // refused. On-the-fly mode skips this limit.
    if (!OnTheFlyMode && DataItem && DataItem->TotalBytes / 1000000 > 4000) {
        ErrorBox(LangText(917));
        return false;
    }
    // Lives until the method returns, so it covers the checks and the whole run of the dialog.
    RVTrayLock tray(CurrentDrive);
    if (BootImageFile[0] && !PathExistsAny(BootImageFile)) {
        ErrorBoxF(LangText(907), BootImageFile);
        return false;
    }
    if (!CheckBeforeWrite(true))
        return false;
    if (DataItem)
        DataItem->RefreshAll();
    // No owner: the main window is disabled while its command runs, and would
    // disable the dialog with it.
    TFormWriteDisc dialog(nullptr);
    return dialog.Execute();
}

bool TUnitData::PreTest()
{
    const bool empty = Items.Count() == 0;
    // Kept because a test with borrowed data sets AppendTo to 0; it is put back after the test.
    const int appendTo = AppendTo;
    if (empty) {
        // Something to test with: the system's command folder.
        std::string windows;
        if (!platform::GetWindowsDirectory(windows)) {
            ErrorBox(LangText(1317));
            return false;
        }
        if (MsgBoxF(platform::MB_YESNO | platform::MB_ICONQUESTION, LangText(285), windows.c_str()) != platform::IDYES)
            return false;
        if (DataItem)
            DataItem->AddItemAtEnd((windows + "\\command").c_str(), true);
        AppendTo = 0;
    }
    // The result is held back so that the borrowed data is removed whether or not the test
    // succeeded.
    const bool written = WriteDisc();
    if (empty) {
        // The project was empty before, so whatever is in it now came from the test and can go.
        while (DataItem && Items.Count() > 0)
            DataItem->RemoveItem(Items.Count() - 1);
        AppendTo = appendTo;
        if (FormMain)
            FormMain->ListViewItems->Items().Clear();
        DeleteTempImage();
    }
    return written;
}

bool TUnitData::MakeImage()
{
    if (DataItem && DataItem->TotalBytes > 4000000000ull) {
        ErrorBox(LangText(919));
        return false;
    }
    // Duplicates are looked for both before and after the name check. The first test that fails
    // ends the chain, so the dialog opens only when all have passed.
    if (!CheckItems(true) || !CheckDuplicates() || !(DataItem && DataItem->CheckAllNames()) || !CheckDuplicates())
        return false;
    TFormMakeImage dialog(nullptr);
    return dialog.Execute();
}
