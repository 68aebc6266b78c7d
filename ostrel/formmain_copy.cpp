// The main window's commands that only a disc copy has: the source drive box and the
// copy's CD-TEXT (the write, track image and refresh commands reach the copy through
// the window's own handlers).
#include "ostrel/formmain.h"

#include "common/projectsettings.h"
#include "ostrel/unitcopy.h"

void BindCopyHandlers(TFormMain& form)
{
    // In front of the audio project's handler; not guarded, as there.
    const TNotifyEvent earlier = form.MenuEditCdText->OnClick;
    form.MenuEditCdText->OnClick = [&form, earlier](TObject* sender) {
        if (ProjectMode != KIND_COPY || !UnitCopy) {
            if (earlier)
                earlier(sender);
            return;
        }
        UnitCopy->EditCdText();
        form.UpdateControls(true);
    };
    form.ComboBoxSrcDrive->OnChange = [&form](TObject* sender) {
        if (!UnitCopy || !form.OperationGuard(true, sender))
            return;
        UnitCopy->SourceDriveClick();
        form.OperationGuard(false, sender);
        form.UpdateControls(true);
    };
}
