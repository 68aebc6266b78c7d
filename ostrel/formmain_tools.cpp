// The main window's disc tools: each runs its dialog inside the operation guard.
#include "common/projectsettings.h"
#include "ostrel/formblank.h"
#include "ostrel/formclosesession.h"
#include "ostrel/formmain.h"
#include "ostrel/formreadtrack.h"
#include "ostrel/formselecttrack.h"
#include "ostrel/formviewer.h"
#include "ostrel/unitdata.h"

namespace {

// Runs a tool's dialog inside the guard.
template <class Form, class... Args>
void RunTool(TFormMain& main, vcl::TObject* sender, Args... args)
{
    if (!main.OperationGuard(true, sender))
        return;
    {
        Form form(args...);
        form.Execute();
    }
    main.OperationGuard(false, sender);
    main.UpdateControls(true);
}

} // namespace

void TFormMain::BindTools()
{
    MenuCloseSession->OnClick = Bind(this, &TFormMain::MenuCloseSessionClick);
    MenuBlankDisc->OnClick = Bind(this, &TFormMain::MenuBlankDiscClick);
    MenuReadTrack->OnClick = Bind(this, &TFormMain::MenuReadTrackClick);
    MenuSectorViewer->OnClick = Bind(this, &TFormMain::MenuBlockViewerClick);
    MenuImportTrack->OnClick = Bind(this, &TFormMain::MenuImportTrackClick);
}

void TFormMain::MenuCloseSessionClick(TObject* sender) { RunTool<TFormCloseSession>(*this, sender, this); }

void TFormMain::MenuBlankDiscClick(TObject* sender) { RunTool<TFormBlank>(*this, sender); }

void TFormMain::MenuReadTrackClick(TObject* sender) { RunTool<TFormReadTrack>(*this, sender); }

void TFormMain::MenuBlockViewerClick(TObject* sender)
{
    if (!OperationGuard(true, sender))
        return;
    {
        TFormViewer viewer;
        viewer.PanelFile->Hide();
        viewer.Execute();
    }
    OperationGuard(false, sender);
    UpdateControls(true);
}

void TFormMain::MenuImportTrackClick(TObject* sender)
{
    if (ProjectMode != KIND_DATA || !UnitData || !OperationGuard(true, sender))
        return;
    UnitData->ImportTrack();
    OperationGuard(false, sender);
    UpdateControls(true);
}

int TFormMain::SelectTrack(int value)
{
    TFormSelectTrack chooser;
    return chooser.Execute(value, true);
}
