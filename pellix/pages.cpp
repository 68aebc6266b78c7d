// The send and receive pages of the main window.
#include "pellix/client/client.h"
#include "pellix/formmain.h"
#include "platform/vcl/pathbox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace vcl;

// Builds the controls of the send and receive pages and ties their events to the main window's
// handlers, which then work through the pointers stored here. Both build methods must therefore
// run before code that uses these controls, such as UpdateButtons or RefreshItemList. ExportFile
// and SendTos read the send page's entries back out.
void TFormMain::BuildSendPage()
{
    auto* page = new QFormLayout(TabSheetSend);
    LabelSend = new TLabel(TabSheetSend, "LabelSend");
    LabelSend->SetCaption(pellix::JText("送信先とエクスポートファイルを設定して送信ボタンを押します。"));
    page->addRow(LabelSend);
    LabelSendTo = new TLabel(TabSheetSend, "LabelSendTo");
    LabelSendTo->SetCaption(pellix::JText("送信先ユーザ名"));
    ComboBoxSendTo = new TComboBox(TabSheetSend, "ComboBoxSendTo");
    page->addRow(LabelSendTo, ComboBoxSendTo);
    LabelDiscName = new TLabel(TabSheetSend, "LabelDiscName");
    LabelDiscName->SetCaption(pellix::JText("送信するエクスポートファイル"));
    EditExportFile = new TEdit(TabSheetSend, "EditExportFile");
    vcl::SetPathBox(EditExportFile);
    EditExportFile->SetMaxLength(255);
    ButtonBrowes = new TButton(TabSheetSend, "ButtonBrowes", pellix::JText("参照"));
    // Made without a parent; addRow takes it over and with it the placing of both controls, so
    // nothing here needs deleting.
    auto* file = new QHBoxLayout;
    file->addWidget(EditExportFile);
    file->addWidget(ButtonBrowes);
    page->addRow(LabelDiscName, file);
    LabelFileSize = new TLabel(TabSheetSend, "LabelFileSize");
    LabelFileSize->SetCaption(pellix::JText("ファイルサイズ(kByte)"));
    PanelFileSize = new TPanel(TabSheetSend, "PanelFileSize");
    page->addRow(LabelFileSize, PanelFileSize);
    LabelComment = new TLabel(TabSheetSend, "LabelComment");
    LabelComment->SetCaption(pellix::JText("添付コメント"));
    EditComment = new TEdit(TabSheetSend, "EditComment");
    EditComment->SetMaxLength(128);
    page->addRow(LabelComment, EditComment);
    ButtonSend = new TButton(TabSheetSend, "ButtonSend", pellix::JText("送信"));
    // Nothing is entered yet. A change of the recipient calls UpdateSendButton, which looks at the
    // button anew.
    ButtonSend->SetEnabled(false);
    page->addRow("", ButtonSend);

    // Connected last, so that no change made while building reaches a handler before all the
    // controls of the page exist.
    ComboBoxSendTo->OnChange = [this](TObject*) { UpdateSendButton(); };
    EditExportFile->OnChange = [this](TObject* s) { EditExportFileChange(s); };
    ButtonBrowes->OnClick = [this](TObject* s) { ButtonBrowesClick(s); };
    ButtonSend->OnClick = [this](TObject* s) { ButtonSendClick(s); };
}

void TFormMain::BuildRecvPage()
{
    auto* page = new QVBoxLayout(TabSheetRecv);
    ListView1 = new TListView(TabSheetRecv, "ListView1");
    // The columns added below show in the report style only.
    ListView1->SetViewStyle(vsReport);
    // Several rows can be selected, but UpdateButtons offers receiving for a single one.
    ListView1->SetMultiSelect(true);
    ListView1->SetRowSelect(true);
    ListView1->SetReadOnly(true);
    // The order is a contract with RefreshItemList: the sender is the row's caption, and the other
    // four are its sub-items 0 to 3. A new column must be added in both places, and the fixed
    // indexes 4 and 2 below checked.
    for (const char* caption : {"送信者", "受信者", "登録日時", "ファイル名", "サイズ(kB)"}) {
        TListColumn* column = ListView1->Columns().Add();
        column->SetCaption(pellix::JText(caption));
        column->SetWidth(80);
    }
    // Column 4 is the size; right alignment lines up the digits.
    ListView1->Columns()[4]->SetAlignment(taRightJustify);
    // A whole date and time in the list's font, with the cell's margins.
    ListView1->Columns()[2]->SetWidth(ListView1->fontMetrics().horizontalAdvance("0000-00-00 00:00:00") + 16);
    page->addWidget(ListView1);
    ButtonComment = new TButton(TabSheetRecv, "ButtonComment", pellix::JText("コメント"));
    ButtonList = new TButton(TabSheetRecv, "ButtonList", pellix::JText("更新"));
    ButtonDelete = new TButton(TabSheetRecv, "ButtonDelete", pellix::JText("削除"));
    ButtonRecv = new TButton(TabSheetRecv, "ButtonRecv", pellix::JText("受信"));
    auto* buttons = new QHBoxLayout;
    // The stretch comes first and takes the spare width, which pushes the buttons to the right
    // edge.
    buttons->addStretch();
    for (TButton* button : {ButtonComment, ButtonList, ButtonDelete, ButtonRecv})
        buttons->addWidget(button);
    page->addLayout(buttons);

    ListView1->OnClick = [this](TObject* s) { ListView1Click(s); };
    // A row selected by a right click or the keyboard counts as one clicked.
    ListView1->OnSelectItem = [this](TObject*, TListItem*, bool) { UpdateButtons(); };
    ListView1->OnDblClick = [this](TObject* s) { ButtonRecvClick(s); };
    // A right click focuses the list first, so that the menu is the list's.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the custom policy Qt sends this signal instead of opening a menu itself. Passing the
    // form as context ends the connection when the form is destroyed.
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ListView1->SetFocus();
        // The signal gives the point relative to the list, while the menu is placed in screen
        // coordinates.
        const QPoint screen = ListView1->mapToGlobal(at);
        PopupMenu->Popup(screen.x(), screen.y());
    });
    ButtonComment->OnClick = [this](TObject* s) { ButtonCommentClick(s); };
    ButtonList->OnClick = [this](TObject* s) { ButtonListClick(s); };
    ButtonDelete->OnClick = [this](TObject* s) { ButtonDeleteClick(s); };
    ButtonRecv->OnClick = [this](TObject* s) { ButtonRecvClick(s); };
}

// The text as it stands in the box, possibly empty; whether such a file exists is not checked
// here.
std::string TFormMain::ExportFile() const { return EditExportFile->Text(); }

// Returns the entries of the drop-down list in their order, duplicates included. A name that is
// typed in the box but is not yet an entry is left out, and an empty list gives an empty vector.
std::vector<std::string> TFormMain::SendTos() const
{
    std::vector<std::string> names;
    for (int i = 0; i < ComboBoxSendTo->Items().Count(); ++i)
        names.push_back(ComboBoxSendTo->Items()[i]);
    return names;
}
