/*
 * Lays out the controls that the make and write dialogs share, keeps the dialog's own project copy
 * and decides whether it may close. TakeData or TakeAudio fills the lists before calling Reset,
 * which the derived dialog implements and which works from them. While working_ is set, a close
 * request becomes a cancel result for the running step to pick up; otherwise closing releases the
 * source drives and reports through OnEnd.
 */
#include "lurven/stepform.h"

#include "forms/formstack2.h"
#include "common/keeper.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "lurven/sourcedrives.h"
#include "rvl/gui/rvwin.h"

#include <QApplication>
#include <QStyle>

using namespace vcl;

TFormProjectStep::TFormProjectStep(QWidget* owner, const char* name, int finishText) : TForm(owner)
{
    SetName(name);
    SetBorderStyle(bsDialog);
    LabelTitle = new TLabel(this, "LabelTitle");
    LabelItem = new TLabel(this, "LabelItem");
    LabelGauge = new TLabel(this, "LabelGauge");
    LabelFinish = new TLabel(this, "LabelFinish");
    ImageFinish = new TImage(this, "ImageFinish");
    ProgressBar = new TProgressBar(this, "ProgressBar");
    ButtonOk = new TButton(this, "ButtonOk", LangText(40));
    ButtonCancel = new TButton(this, "ButtonCancel", LangText(41));
    TimerKick = new TTimer(this, "TimerKick");
    TimerKick->SetEnabled(false);
    // Taken before the bold copy below is made, so the finish line gets the main form's face and
    // size too.
    if (vcl::Application && vcl::Application->MainForm())
        setFont(vcl::Application->MainForm()->font());
    QFont bold = font();
    bold.setBold(true);
    LabelFinish->setFont(bold);
    LabelFinish->SetCaption(LangText(finishText));
    ImageFinish->SetIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    ProgressBar->SetMin(0);
    ProgressBar->SetMax(100);
    // The question before the start takes two lines.
    LabelTitle->SetWordWrap(true);
    LabelTitle->SetBounds(12, 6, 279, 32);
    // So does the write dialog's question before the start, which the item line shows.
    LabelItem->SetWordWrap(true);
    LabelItem->SetBounds(12, 40, 279, 32);
    ImageFinish->SetBounds(12, 12, 32, 32);
    LabelFinish->SetBounds(56, 20, 235, 16);
    ProgressBar->SetBounds(12, 78, 230, 16);
    LabelGauge->SetBounds(250, 78, 41, 16);
    ButtonOk->SetBounds(123, 112, 80, 24);
    ButtonCancel->SetBounds(211, 112, 80, 24);
    SetClientSize(303, 148);
    ButtonCancel->OnClick = [this](TObject*) { Close(); };
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnShow = [this](TObject*) { if (TheFormStack) TheFormStack->Push(this); };
    OnHide = [this](TObject*) { if (TheFormStack) TheFormStack->Pop(this); };
}

TFormProjectStep::~TFormProjectStep()
{
    // Covers a dialog deleted without having been closed, when the locks taken by TakeAudio would
    // still be held.
    LockSourceDrives(false);
}

void TFormProjectStep::TakeData(DITEMS& items, int caption)
{
    SetCaption(LangText(caption));
    AudioItems.Clear();
    DataItems.Clear();
    for (int i = 0; i < items.Count(); ++i)
        DataItems.AddItemCopy(*items.Get(i));
    Reset();
}

bool TFormProjectStep::TakeAudio(AITEMS& items, int caption)
{
    SetCaption(LangText(caption));
    // One list is left empty: the write dialog tells the project's kind by DataItems.Count().
    DataItems.Clear();
    AudioItems.Assign(items);
    Reset();
    if (LockSourceDrives(true))
        return true;
    LockSourceDrives(false);
    ErrorBox(LangText(134));
    return false;
}

bool TFormProjectStep::LockSourceDrives(bool lock)
{
    return ::LockSourceDrives(AudioItems, LockedDrives, lock);
}

void TFormProjectStep::SetProgress(int percent)
{
    ProgressBar->SetPosition(percent);
    LabelGauge->SetCaption(LangTextF(157, percent));
}

void TFormProjectStep::ButtonsForStart()
{
    ButtonCancel->SetEnabled(true);
    ButtonOk->SetDefault(false);
    ButtonOk->SetCancel(false);
}

void TFormProjectStep::ButtonsForEnd()
{
    ButtonCancel->SetEnabled(false);
    ButtonOk->SetEnabled(true);
    ButtonOk->SetDefault(true);
    ButtonOk->SetCancel(true);
    // Comes after SetEnabled, since a disabled control cannot take the focus.
    ButtonOk->SetFocus();
}

void TFormProjectStep::ShowItem(const std::string& text)
{
    // A path such as C:\a.wav has its colon at index 1; the size test keeps that index within the
    // text.
    if (text.size() > 1 && text[1] == ':')
        RVSetMinimizedPath(LabelItem, text.c_str());
    else
        LabelItem->SetCaption(text);
    ItemShown();
    // Messages are dispatched here, so a click on Cancel can change ModalResult before ShowItem
    // returns.
    WaitPumping(1);
}

void TFormProjectStep::FormCloseQuery(TObject*, bool& canClose)
{
    if (working_) {
        canClose = false;
        // A result already set is kept; the write dialog's loops poll for mrCancel and end their
        // thread.
        if (ModalResult() == mrNone)
            SetModalResult(mrCancel);
        QApplication::beep();
        return;
    }
    LockSourceDrives(false);
    canClose = true;
    if (OnEnd)
        OnEnd(ModalResult() == mrOk);
}
