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
#include "scsi/drivelist.h"

bool TUnitData::WriteDisc()
{
    if (TrackImageMode && !(FormMain && FormMain->BlankDisc))
        return false;
    if (!OnTheFlyMode && DataItem && DataItem->TotalBytes / 1000000 > 4000) {
        ErrorBox(LangText(917));
        return false;
    }
    RVTrayLock tray(CurrentDrive);
    if (BootImageFile[0] && !PathExistsAny(BootImageFile)) {
        ErrorBoxF(LangText(907), BootImageFile);
        return false;
    }
    if (!CheckBeforeWrite(true))
        return false;
    if (DataItem)
        DataItem->RefreshAll();
    TFormWriteDisc dialog(FormMain);
    return dialog.Execute();
}

bool TUnitData::MakeImage()
{
    if (DataItem && DataItem->TotalBytes > 4000000000ull) {
        ErrorBox(LangText(919));
        return false;
    }
    if (!CheckItems(true) || !CheckDuplicates() || !(DataItem && DataItem->CheckAllNames()) || !CheckDuplicates())
        return false;
    TFormMakeImage dialog(FormMain);
    return dialog.Execute();
}
