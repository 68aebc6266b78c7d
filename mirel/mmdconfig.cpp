/*
 * Lets the user set the access limit and password of a disc record or a catalogue entry. Each
 * Execute wraps its object in a Record and hands it to Run, which asks for the present password,
 * fills the controls, shows the form modally and reads the controls back. The object is written
 * only after Run returns true. The check box handlers copy values between the controls and grey
 * the edits, so Run has to set the values first and the boxes second.
 */
#include "mirel/mmdconfig.h"

#include "forms/formplacement.h"
#include "forms/formstack2.h"
#include "common/langtext.h"
#include "mediainfo/mediainfo.h"
#include "mirel/helpers.h"
#include "mirel/password.h"
#include "platform/vcl/application.h"
#include "virtual/Vdcls.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QStyle>

namespace {

constexpr int kDefaultLimit = 3;

// Sets the box and runs its click handler exactly once, whether or not the state
// changed (a change fires it by itself).
void CheckAndApply(vcl::TCheckBox* box, bool on)
{
    if (box->Checked() == on) {
        if (box->OnClick) box->OnClick(box);
    } else {
        box->SetChecked(on);
    }
}

// The limit box can hold text 152 instead of a number; the fallback covers that. Each digit shifts
// the value one place: "12" gives 1, then 1 * 10 + 2 = 12. The test against 1000 stops long input
// well before an int could overflow, so "10011" falls back at its fifth digit.
int NumberOr(const std::string& text, int fallback)
{
    if (text.empty()) return fallback;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 1000) return fallback;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

TFormMmdConfig::TFormMmdConfig(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormMmdConfig");
    SetBorderStyle(vcl::bsDialog);
    SetFormStyle(vcl::fsStayOnTop);
    SetPosition(vcl::poScreenCenter);
    if (vcl::Application && vcl::Application->MainForm()) {
        setFont(vcl::Application->MainForm()->font());
        SetIcon(vcl::Application->MainForm()->windowIcon());
    }
    LabelTitle = new vcl::TLabel(this, "LabelTitle");
    LabelTitle->SetWordWrap(true);
    CheckBoxAccessLimit = new vcl::TCheckBox(this, "CheckBoxAccessLimit");
    MaskEditAccessLimit = new vcl::TMaskEdit(this, "MaskEditAccessLimit");
    MaskEditAccessLimit->SetReadOnly(true);
    MaskEditAccessLimit->setMaximumWidth(60);
    UpDownAccessLimit = new vcl::TUpDown(this, "UpDownAccessLimit");
    // Run tests a record's limit against the same range, 1 to 99, so the two must change together.
    // The edit is read-only, which leaves the up-down as the way to alter the number.
    UpDownAccessLimit->SetMin(1);
    UpDownAccessLimit->SetMax(99);
    UpDownAccessLimit->SetWrap(false);
    CheckBoxPassword = new vcl::TCheckBox(this, "CheckBoxPassword");
    MaskEditPassword = new vcl::TMaskEdit(this, "MaskEditPassword");
    MaskEditPassword->SetMaxLength(MaxPassword);
    MaskEditPassword->SetPasswordChar('*');
    MaskEditPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Wide enough to show every character a password may have as the dots the style
    // draws, inside the box's frame and text margins.
    QStyle* style = MaskEditPassword->style();
    const QChar dot(style->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, MaskEditPassword));
    const int frame = 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, MaskEditPassword);
    // MaxPassword + 1 gives nine dots, one to spare. With dots 6 wide and a frame of 4 in all, the
    // minimum is 54 + 4 + 8 = 66.
    MaskEditPassword->setMinimumWidth(
        MaskEditPassword->fontMetrics().horizontalAdvance(QString(MaxPassword + 1, dot)) + frame + 8);
    CheckBoxShowNextTime = new TCheckBoxX(this, "CheckBoxShowNextTime");
    ButtonOk = new vcl::TButton(this, "ButtonOk");
    ButtonOk->SetDefault(true);
    ButtonCancel = new vcl::TButton(this, "ButtonCancel");
    ButtonCancel->SetCancel(true);

    auto* grid = new QGridLayout(ClientArea());
    grid->addWidget(LabelTitle, 0, 0, 1, 3);
    grid->addWidget(CheckBoxAccessLimit, 1, 0);
    grid->addWidget(MaskEditAccessLimit, 1, 1);
    grid->addWidget(UpDownAccessLimit, 1, 2);
    grid->addWidget(CheckBoxPassword, 2, 0);
    grid->addWidget(MaskEditPassword, 2, 1, 1, 2);
    grid->addWidget(CheckBoxShowNextTime, 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(0, 1);
    resize(343, 221);

    SetCaption(vcl::Application ? vcl::Application->Title() : std::string());
    LabelTitle->SetCaption(LangText(1028));
    CheckBoxAccessLimit->SetCaption(LangText(1029));
    CheckBoxPassword->SetCaption(LangText(1030));
    CheckBoxShowNextTime->SetCaption(LangText(1031));
    ButtonOk->SetCaption(LangText(40));
    ButtonCancel->SetCaption(LangText(41));

    // Loaded before OnClick is assigned below, so no click handler runs while the form is still
    // being set up.
    LoadCheckBoxSetting(CheckBoxAccessLimit, false);
    LoadCheckBoxSetting(CheckBoxPassword, false);
    LoadCheckBoxSetting(CheckBoxShowNextTime, true);
    // The up-down shows its position in the limit box.
    UpDownAccessLimit->SetAssociate(MaskEditAccessLimit);
    UpDownAccessLimit->SetPosition(kDefaultLimit);

    CheckBoxAccessLimit->OnClick = vcl::Bind(this, &TFormMmdConfig::CheckBoxAccessLimitClick);
    UpDownAccessLimit->OnClick = [this](vcl::TObject* sender, vcl::TUDBtnType button) {
        UpDownAccessLimitClick(sender, button);
    };
    CheckBoxPassword->OnClick = vcl::Bind(this, &TFormMmdConfig::CheckBoxPasswordClick);
    MaskEditPassword->OnKeyPress = vcl::Bind(this, &TFormMmdConfig::MaskEditPasswordKeyPress);
    MaskEditPassword->OnChange = vcl::Bind(this, &TFormMmdConfig::MaskEditPasswordChange);
    MaskEditPassword->OnKeyUp = [this](vcl::TObject* sender, vcl::Word&, vcl::TShiftState) {
        MaskEditPasswordChange(sender);
    };
    ButtonOk->OnClick = vcl::Bind(this, &TFormMmdConfig::ButtonOkClick);
    ButtonCancel->OnClick = vcl::Bind(this, &TFormMmdConfig::ButtonCancelClick);
    RestoreFormPlacement(this);
    DoCreate();
}

// The states are saved after OK and after cancel alike, while the controls still exist.
TFormMmdConfig::~TFormMmdConfig()
{
    DoDestroy();
    SaveCheckBoxSetting(CheckBoxAccessLimit);
    SaveCheckBoxSetting(CheckBoxPassword);
    SaveCheckBoxSetting(CheckBoxShowNextTime);
    SaveFormPlacement(this);
}

bool TFormMmdConfig::Execute(RVQuarn& disc)
{
    // The lambda refers to the disc itself, which outlives this local record.
    const Record record{disc.DiscName(), disc.AccessLimit(), disc.HasPassword(),
                        [&disc](const std::string& typed) { return disc.CheckPassword(typed); }};
    std::int32_t limit = 0;
    std::string password;
    bool changed = false;
    if (!Run(record, limit, password, changed)) return false;
    disc.SetAccessLimit(limit);
    // Written even when unchanged. Run can return the full text because the user had to type the
    // old password first.
    disc.SetPassword(password);
    return true;
}

bool TFormMmdConfig::Execute(RVMediaItem& item)
{
    const Record record{item.Name, item.AccessLimit, item.HasPassword(),
                        [&item](const std::string& typed) { return item.CheckPassword(typed); }};
    std::int32_t limit = 0;
    std::string password;
    bool changed = false;
    // The empty test below adds one case to changed: an entry that had no password and gets none.
    // Removing an existing password already counts as a change.
    if (!Run(record, limit, password, changed)) return false;
    item.AccessLimit = limit;
    // An unchanged password keeps its hash.
    if (changed || password.empty()) item.SetPassword(password);
    return true;
}

bool TFormMmdConfig::AskPassword(const Record& record, std::string& typed)
{
    // Not a Qt child: the form stack disables this dialog while the question is open.
    TFormPassword question(nullptr);
    question.PublishingDialog = this;
    if (!question.Execute(record.accepts)) return false;
    typed = question.MaskEdit->Text();
    return true;
}

bool TFormMmdConfig::Run(const Record& record, std::int32_t& limit, std::string& password, bool& changed)
{
    SetCaption(LangTextF(1027, record.name.c_str()));
    // The password the user proved is the one the field shows; the record may keep
    // only a hash of it.
    std::string current;
    if (record.hasPassword && !AskPassword(record, current)) return false;

    // Unlimited, 0 and 150 all fail this test: the box opens cleared with 3 as the number to start
    // from, and OK stores Unlimited unless the user ticks the box.
    const bool limited = record.limit >= 1 && record.limit <= 99;
    // The position goes first because the click handler run by the next line copies it into the
    // edit when the box is ticked.
    UpDownAccessLimit->SetPosition(limited ? record.limit : kDefaultLimit);
    CheckAndApply(CheckBoxAccessLimit, limited);

    // Clearing Modified lets ButtonOkClick tell the proved password from a newly typed one.
    MaskEditPassword->SetText(current);
    MaskEditPassword->SetModified(false);
    CheckAndApply(CheckBoxPassword, !current.empty());

    const bool ok = ShowModalStacked(this) == vcl::mrOk;
    if (!ok) return false;
    // The boxes decide here, since an edit shows text 152 while its box is cleared.
    limit = CheckBoxAccessLimit->Checked() ? UpDownAccessLimit->Position() : Unlimited;
    password = CheckBoxPassword->Checked() ? MaskEditPassword->Text() : std::string();
    // Compared as text, so typing the old password again counts as no change.
    changed = password != current;
    return true;
}

void TFormMmdConfig::Colour(vcl::TMaskEdit* edit, bool on)
{
    QPalette colours = edit->palette();
    colours.setColor(QPalette::Base, palette().color(on ? QPalette::Base : QPalette::Button));
    edit->setPalette(colours);
}

void TFormMmdConfig::CheckBoxAccessLimitClick(vcl::TObject*)
{
    const bool on = CheckBoxAccessLimit->Checked();
    MaskEditAccessLimit->SetEnabled(on);
    UpDownAccessLimit->SetEnabled(on);
    Colour(MaskEditAccessLimit, on);
    if (on) {
        MaskEditAccessLimit->SetText(std::to_string(UpDownAccessLimit->Position()));
        return;
    }
    // The number must be saved before text 152 replaces it: with "7" in the edit the position
    // becomes 7, and ticking the box again shows 7.
    UpDownAccessLimit->SetPosition(NumberOr(MaskEditAccessLimit->Text(), 1));
    MaskEditAccessLimit->SetText(LangText(152));
}

void TFormMmdConfig::UpDownAccessLimitClick(vcl::TObject*, vcl::TUDBtnType)
{
    MaskEditAccessLimit->SetText(std::to_string(UpDownAccessLimit->Position()));
}

void TFormMmdConfig::CheckBoxPasswordClick(vcl::TObject*)
{
    const bool on = CheckBoxPassword->Checked();
    MaskEditPassword->SetEnabled(on);
    Colour(MaskEditPassword, on);
    // The palette is read again after Colour so that the new background is kept. With the box
    // cleared, text and background share the button colour, which hides the text.
    QPalette colours = MaskEditPassword->palette();
    colours.setColor(QPalette::Text, on ? QColor(Qt::black) : palette().color(QPalette::Button));
    MaskEditPassword->setPalette(colours);
    if (on) {
        MaskEditPasswordChange(MaskEditPassword);
        // Run applies the box before the form is shown, when the focus is not moved.
        if (isVisible()) SetActiveControl(MaskEditPassword);
        return;
    }
    ButtonOk->SetEnabled(true);
    MaskEditPassword->SetText(LangText(152));
}

void TFormMmdConfig::MaskEditPasswordKeyPress(vcl::TObject*, char& key) { TFormPassword::FilterKey(key); }

void TFormMmdConfig::MaskEditPasswordChange(vcl::TObject*)
{
    // With the box cleared the field holds text 152, whose length must not decide whether OK is
    // enabled.
    if (!CheckBoxPassword->Checked()) return;
    ButtonOk->SetEnabled(static_cast<int>(MaskEditPassword->Text().size()) >= MinPassword);
}

void TFormMmdConfig::ButtonOkClick(vcl::TObject*)
{
    if (!CheckBoxPassword->Checked()) {
        SetModalResult(vcl::mrOk);
        return;
    }
    const std::string typed = MaskEditPassword->Text();
    if (static_cast<int>(typed.size()) < MinPassword) return;
    // An unmodified field still holds the password proved in Run, so it needs no second entry.
    if (!MaskEditPassword->Modified()) {
        SetModalResult(vcl::mrOk);
        return;
    }
    TFormPassword again(nullptr);
    again.PublishingDialog = this;
    // A failed confirmation sets no modal result, and the dialog stays open.
    if (again.Confirm(typed)) SetModalResult(vcl::mrOk);
}

void TFormMmdConfig::ButtonCancelClick(vcl::TObject*) { SetModalResult(vcl::mrCancel); }
