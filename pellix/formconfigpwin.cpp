/*
 * Edits two display settings of the notification window in a modal dialog. The settings live in
 * two combo boxes of the main window: Execute copies their indexes into this dialog's boxes, and
 * Button1Click copies them back and applies the window's visibility at once. Cancel writes nothing
 * back.
 */
#include "pellix/formconfigpwin.h"

#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "pellix/popupwindow.h"

#include <QGridLayout>
#include <QHBoxLayout>

using namespace vcl;

namespace {

TComboBox* Choice(QWidget* parent, const char* name, std::initializer_list<const char*> items)
{
    auto* box = new TComboBox(parent, name);
    box->SetStyle(csDropDownList);
    for (const char* item : items)
        box->Items().Add(pellix::JText(item));
    return box;
}

} // namespace

TFormConfigPwin::TFormConfigPwin(TFormMain* owner) : TForm(owner), main_(owner)
{
    setObjectName("FormConfigPwin");
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetCaption(pellix::JText("Nolvaro POP Window の設定"));
    Label1 = new TLabel(this, "Label1");
    Label1->SetCaption(pellix::JText("Nolvaro POP Window の表示"));
    Label2 = new TLabel(this, "Label2");
    Label2->SetCaption(pellix::JText("添付コメント表示"));
    // Both lists must keep the order of the main window's ComboBoxPWMode and ComboBoxPWComment,
    // since only indexes pass between them.
    ComboBox1 = Choice(this, "ComboBox1", {"常時", "着信時", "非表示"});
    ComboBox2 = Choice(this, "ComboBox2", {"表示する", "表示しない"});
    Button1 = new TButton(this, "Button1", "OK");
    Button1->SetDefault(true);
    Button2 = new TButton(this, "Button2", pellix::JText("キャンセル"));
    Button2->SetCancel(true);
    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(ComboBox2, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    grid->addLayout(buttons, 2, 0, 1, 2);
    SetClientSize(360, 135);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
}

bool TFormConfigPwin::Execute()
{
    ComboBox1->SetItemIndex(main_->ComboBoxPWMode->ItemIndex());
    ComboBox2->SetItemIndex(main_->ComboBoxPWComment->ItemIndex());
    return ShowModal() == mrOk;
}

void TFormConfigPwin::Button1Click(TObject*)
{
    main_->ComboBoxPWMode->SetItemIndex(ComboBox1->ItemIndex());
    main_->ComboBoxPWComment->SetItemIndex(ComboBox2->ItemIndex());
    // Index 0 (always) shows the window now and 2 (hidden) hides it. With 1 (on arrival) the
    // window is left as it is, shown or not.
    if (ComboBox1->ItemIndex() == 0)
        main_->PopupWindow()->Show();
    else if (ComboBox1->ItemIndex() == 2)
        main_->PopupWindow()->Hide();
    SetModalResult(mrOk);
}
