/*
 * Builds a tool window with one label on a panel. The constructor makes the controls and takes the
 * main form's font and icon when there is one; SetText then fits the window to its text.
 */
#include "forms/helpwindow.h"

#include "common/modes.h"

TFormHelp::TFormHelp(QWidget* owner) : TForm(owner)
{
    SetName("FormHelp");
    Panel = new vcl::TPanel(this, "Panel");
    LabelMessage = new vcl::TLabel(Panel, "LabelMessage");
    if (vcl::Application && vcl::Application->MainForm()) {
        setFont(vcl::Application->MainForm()->font());
        SetIcon(vcl::Application->MainForm()->windowIcon());
    }
    SetBorderStyle(vcl::bsToolWindow);
    Panel->SetColor(CustomMode ? Qt::white : QColor(0, 255, 0));
    LabelMessage->SetWordWrap(false);
    if (owner)
        SetBounds(owner->x(), owner->y(), owner->width(), owner->height());
    DoCreate();
}

TFormHelp::~TFormHelp()
{
    DoDestroy();
}

void TFormHelp::SetText(const std::string& text)
{
    LabelMessage->SetCaption(text);
    // Sizes run from the inside out, label, window, then panel: a label of 200 by 40 gives a
    // client area of 248 by 72.
    LabelMessage->adjustSize();
    LabelMessage->SetBounds(24, 16, LabelMessage->width(), LabelMessage->height());
    SetClientSize(LabelMessage->Width() + 48, LabelMessage->Height() + 32);
    Panel->SetBounds(0, 0, ClientWidth(), ClientHeight());
    Show();
}
