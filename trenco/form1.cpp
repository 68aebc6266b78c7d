/*
 * Builds and drives the converter's single window: the user picks an image, a destination folder
 * and a disc name, and a worker thread writes the disc. The convert button leads through a choice
 * by image type to PrepareFolder, which checks the input and creates the folder, and then to
 * RunThread, which polls the worker while pumping window messages. Because messages are pumped,
 * the cancel and close handlers run in the middle of a conversion; thread_ tells them that one is
 * running, and closeAsked_ carries a delayed close back to Button3Click. The chosen paths are kept
 * in the settings file.
 */
#include "trenco/form1.h"

#include "common/langtext.h"
#include "forms/discplace.h"
#include "common/statefiles.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/fs.h"
#include "platform/userpath.h"
#include "platform/vcl/pathbox.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/shell.h"
#include "rvl/gui/rvwin.h"
#include "rvl/rvini.h"
#include "trenco/convert_thread.h"
#include "trenco/probes.h"
#include "virtual/clonecd_disc.h"

#include <memory>
#include <tuple>

namespace {

const char BoxCaption[] = "TRENCO";
const char Section[] = "COMMON";

// Why a refused image or name cannot be converted, for the line under the failure.
const char* FaultText(CloneCdFault fault)
{
    switch (fault) {
    case CloneCdFault::TrackNumberTooHigh: return "99 を超えるトラック番号があります。";
    case CloneCdFault::NoTracks: return "CCD ファイルにトラックがありません。";
    case CloneCdFault::UnknownMode: return "対応していないモードのトラックがあります。";
    case CloneCdFault::IndexOutOfOrder: return "トラックの開始位置が正しくありません。";
    case CloneCdFault::ImageNotWholeSectors:
    case CloneCdFault::ImageShorterThanDisc: return "イメージファイルが途中で切れています。";
    case CloneCdFault::ImageUnreadable: return "イメージファイルを最後まで読めません。";
    case CloneCdFault::WriteFailed: return "仮想 Disc のファイルを書き込めません。";
    case CloneCdFault::ControlUnreadable: return "CCD ファイルを読めません。";
    // An empty text makes RunThread show the bare failure message without a reason.
    default: return "";
    }
}

// The window's fixed Japanese texts, in the system code page.
std::string Jp(const char* utf8)
{
    return platform::Utf8ToAnsi(utf8);
}

// The folder box's name, whole: a relative folder is taken from the current folder,
// as the command line takes it.
std::string WholeFolder(const TEdit* edit)
{
    return platform::UserToFullWinPath(edit->Text());
}

// The settings file in the user's state folder.
RVIniCtrl Settings()
{
    return RVIniCtrl(ProgramSettingsPath().c_str());
}

} // namespace

TForm1::TForm1(QWidget* owner) : TForm(owner)
{
    UseFixedJapaneseTexts();
    SetCaption(Jp("イメージファイル変換ツール"));
    SetBorderStyle(bsSingle);
    SetPosition(poDefault);
    Label4 = new TLabel(this, "Label4");
    Label4->SetCaption(Jp("イメージファイルから仮想 Disc を作成します。"));
    Label1 = new TLabel(this, "Label1");
    Label1->SetCaption(Jp("イメージファイルの場所"));
    Edit1 = new TEdit(this, "Edit1");
    vcl::SetPathBox(Edit1);
    Button1 = new TButton(this, "Button1", Jp("参照"));
    Label2 = new TLabel(this, "Label2");
    Label2->SetCaption(Jp("仮想 Disc の保存先"));
    Edit2 = new TEdit(this, "Edit2");
    vcl::SetPathBox(Edit2);
    Button2 = new TButton(this, "Button2", Jp("参照"));
    Label3 = new TLabel(this, "Label3");
    Label3->SetCaption(Jp("仮想 Disc 名"));
    Edit3 = new TEdit(this, "Edit3");
    Button3 = new TButton(this, "Button3", Jp("コンバート"));
    Button3->SetDefault(true);
    Button4 = new TButton(this, "Button4", Jp("キャンセル"));
    Button4->SetCancel(true);
    PanelProgress = new TPanel(this, "PanelProgress");
    PanelProgress->SetBevelOuter(bvLowered);
    PanelBar = new TPanel(PanelProgress, "PanelBar");
    PanelBar->SetBevelOuter(bvNone);
    PanelBar->SetColor(Qt::blue);

    SetClientSize(501, 201);
    Label4->SetBounds(16, 12, 470, 18);
    // The name row has no browse button, hence the null that the loop below tests. The rows start
    // at 42, 76 and 110.
    const std::tuple<TLabel*, TEdit*, TButton*> rows[] = {{Label1, Edit1, Button1}, {Label2, Edit2, Button2},
                                                          {Label3, Edit3, nullptr}};
    for (int i = 0; i < 3; ++i) {
        const auto& [label, edit, button] = rows[i];
        const int top = 42 + i * 34;
        label->SetBounds(16, top + 4, 140, 18);
        edit->SetBounds(160, top, 240, 26);
        if (button)
            button->SetBounds(408, top, 80, 26);
    }
    PanelProgress->SetBounds(16, 162, 273, 22);
    // The bar lies one pixel inside the 22-pixel-high panel and starts with no width.
    PanelBar->SetBounds(1, 1, 0, 20);
    Button3->SetBounds(304, 158, 88, 28);
    Button4->SetBounds(400, 158, 88, 28);

    Button1->OnClick = Bind(this, &TForm1::Button1Click);
    Button2->OnClick = Bind(this, &TForm1::Button2Click);
    Button3->OnClick = Bind(this, &TForm1::Button3Click);
    Button4->OnClick = Bind(this, &TForm1::Button4Click);
    // Readiness depends on the three boxes together, so they share one handler.
    for (TEdit* edit : {Edit1, Edit2, Edit3})
        edit->OnKeyUp = Bind(this, &TForm1::Edit3KeyUp);
    OnCloseQuery = Bind(this, &TForm1::FormCloseQuery);

    RVIniCtrl ini = Settings();
    ini.Select(Section);
    RVStr value;
    const std::pair<const char*, TEdit*> saved[] = {{"ImagePath", Edit1}, {"DiscPath", Edit2}, {"DiscName", Edit3}};
    for (const auto& [key, edit] : saved)
        if (ini.GetStr(key, value))
            edit->SetText(value.CStr());
    // A name restored from the settings counts as untouched, so Button1Click may still replace it
    // with one proposed from the image.
    Edit3->SetModified(false);
    Button3->SetEnabled(false);
    DoCreate();
}

TForm1::~TForm1()
{
    DoDestroy();
}

void TForm1::UpdateReady()
{
    // The image's type is not looked at here; Button3Click sorts that out and reports it.
    Button3->SetEnabled(RVPathExists(Edit1->Text().c_str(), 0) && RVIsDirectory(WholeFolder(Edit2).c_str()) &&
                        !Edit3->Text().empty());
}

void TForm1::EnableControls(bool enable)
{
    // Button3 is switched along with the rest, so a caller that wants another state for it must
    // set it afterwards.
    for (TControl* control : std::initializer_list<TControl*>{Label4, Label1, Edit1, Button1, Label2, Edit2, Button2,
                                                             Label3, Edit3, Button3, Button4, PanelProgress})
        control->SetEnabled(enable);
}

void TForm1::Error(const std::string& text)
{
    MessageBox(this, text, BoxCaption, MB_OK | MB_ICONERROR);
}

void TForm1::Edit3KeyUp(TObject*, Word&, TShiftState)
{
    UpdateReady();
}

void TForm1::Button1Click(TObject*)
{
    TOpenDialog dialog;
    dialog.Title = Jp("イメージファイルの選択");
    dialog.Filter = "*.IMG|*.IMG|*.*|*.*";
    dialog.FileName = Edit1->Text();
    if (dialog.Execute()) {
        PanelBar->SetWidth(0);
        Edit1->SetText(dialog.FileName);
        RVIniCtrl ini = Settings();
        ini.WriteString(Section, "ImagePath", dialog.FileName.c_str());
        // A name the user typed is kept. An empty or unmodified one is cleared first, so that when
        // no name can be proposed the box does not go on showing the previous image's.
        if (IsCloneCdImage(dialog.FileName) && (Edit3->Text().empty() || !Edit3->Modified())) {
            Edit3->Clear();
            const std::string name = ProposedDiscName(CloneCdImageOf(dialog.FileName));
            if (!name.empty())
                Edit3->SetText(name);
        }
    }
    UpdateReady();
}

void TForm1::Button2Click(TObject*)
{
    RVBrowseFolder browse(this);
    browse.Caption = Jp("仮想 Disc の保存先");
    browse.Title = Jp("仮想ディスク作成先の選択");
    browse.Flags = RVBrowseFolder::BIF_RETURNONLYFSDIRS | RVBrowseFolder::BIF_STATUSTEXT;
    browse.SelectionCheck = [](const char* path) { return RVIsDirectory(path); };
    browse.Folder = WholeFolder(Edit2).c_str();
    if (browse.Execute()) {
        PanelBar->SetWidth(0);
        Edit2->SetText(browse.Folder.CStr());
        RVIniCtrl ini = Settings();
        ini.WriteString(Section, "DiscPath", browse.Folder.CStr());
    }
    UpdateReady();
}

void TForm1::Button3Click(TObject*)
{
    EnableControls(false);
    // Cancel must stay usable, since RunThread pumps messages and Button4Click is how the user
    // stops the worker.
    Button4->SetEnabled(true);
    // The bar of an earlier conversion does not stand for this one.
    PanelBar->SetWidth(0);
    bool done = false;
    // The missing control file is tested after both known types, so its message is given just for
    // images that neither test accepted.
    if (IsCloneCdImage(Edit1->Text()))
        done = ConvertCloneCd();
    else if (IsFcdImage(Edit1->Text()))
        done = ConvertFcd();
    else if (LacksControlFile(Edit1->Text()))
        Error(Jp("CCD ファイルが不足しています。"));
    else
        Error(Jp("対応外のイメージファイルです。"));
    EnableControls(true);
    if (done) {
        // On success the new disc's header file is opened through the shell, from destination,
        // disc name and DISCINFO_QMR.
        RVPath header(WholeFolder(Edit2));
        header.Append(Edit3->Text());
        header.Append(DISCINFO_QMR);
        vcl::ShellStart("open", header.CStr(), "", "", vcl::SW_SHOWNORMAL);
    }
    // After a success the same name would be refused, as its folder now exists, so the button
    // stays off until UpdateReady runs again. After a failure it is on for another try.
    Button3->SetEnabled(!done);
    // thread_ is null again by now, so FormCloseQuery no longer holds the window back.
    if (closeAsked_)
        Close();
}

void TForm1::Button4Click(TObject*)
{
    // Terminate just asks: the conversion polls the flag, and RunThread keeps looping until the
    // worker has cleaned up and ended.
    if (thread_)
        thread_->Terminate();
    else
        Close();
}

void TForm1::FormCloseQuery(TObject*, bool& canClose)
{
    // Closing while converting cancels first; the window closes once the thread ended.
    if (thread_) {
        thread_->Terminate();
        // RunThread reads this to leave out its message boxes, and Button3Click to close the
        // window at last.
        closeAsked_ = true;
        canClose = false;
    }
}

// Names the track whose mode is missing or unknown, as the control file has it.
std::string TForm1::ModeFaultText() const
{
    // The worker hands back a fault code without a track, so the control file is read again here
    // to find it. Track 0 means none was found, and the general text is used.
    CcdControl parsed;
    const std::string control = CloneCdCompanion(vcl::HostPath(Edit1->Text()), "ccd");
    const int track = ReadCcdControl(control, parsed) == CloneCdFault::None
                          ? UnknownModeTrack(parsed)
                          : 0;
    if (track == 0)
        return Jp(FaultText(CloneCdFault::UnknownMode));
    return Jp("トラック ") + std::to_string(track) +
           Jp(" のモード (MODE) がないか、対応していない値です。0 (オーディオ)、1、2 のいずれかが必要です。");
}

// Checks come first and the folder is created last, so a refusal leaves nothing on disk. The
// folder argument is set only on success; from then on the worker removes the folder if the
// conversion fails.
bool TForm1::PrepareFolder(std::string& folder, bool needCue)
{
    const std::string name = Edit3->Text();
    if (CloneCdFault fault = CheckCloneCdDiscName(name); fault != CloneCdFault::None) {
        Error(fault == CloneCdFault::NameTooLong ? Jp("仮想 Disc 名が長すぎます（79 バイトまで）。")
                                                 : Jp("仮想 Disc 名にフォルダ名として使えない文字があります。"));
        return false;
    }
    RVPath path(WholeFolder(Edit2));
    path.Append(name);
    // An existing folder must not become the target: RemoveTarget would delete the files in it
    // after a failure or cancel.
    if (RVIsDirectory(path.CStr())) {
        Error(Jp("同名の仮想ディスクかディレクトリが存在します。"));
        return false;
    }
    RVPath companion(Edit1->Text());
    companion.SetExtension("CCD");
    if (!RVPathExists(companion.CStr(), 0)) {
        Error(Jp("CCD ファイルが不足しています。"));
        return false;
    }
    // A CloneCD set is its image, control file and subchannels: no cue sheet.
    companion.SetExtension("CUE");
    if (needCue && !RVPathExists(companion.CStr(), 0)) {
        Error(Jp("CUE ファイルが不足しています。"));
        return false;
    }
    if (const std::string refusal = DiscPlaceRefusal(path.CStr()); !refusal.empty()) {
        Error(refusal);
        return false;
    }
    if (!platform::CreateDirectory(path.CStr())) {
        Error(Jp("ディレクトリを作成できません。"));
        return false;
    }
    folder = path.CStr();
    return true;
}

bool TForm1::ConvertCloneCd()
{
    std::string folder;
    // The worker starts only if the folder was made.
    return PrepareFolder(folder, false) && RunThread(true, folder);
}

bool TForm1::ConvertFcd()
{
    std::string folder;
    return PrepareFolder(folder, true) && RunThread(false, folder);
}

bool TForm1::RunThread(bool cloneCd, const std::string& folder)
{
    auto thread = std::make_unique<TThreadConvert>();
    // The local unique_ptr owns the worker; this plain pointer marks it as running for the cancel
    // and close handlers, and must be cleared before the function returns.
    thread_ = thread.get();
    if (cloneCd) {
        thread->StartCloneCd(RVPath(CloneCdImageOf(Edit1->Text())), RVPath(folder));
    } else {
        RVPath image(Edit1->Text());
        image.SetExtension("");
        thread->StartFcd(image, RVPath(folder));
    }
    const int width = PanelProgress->Width();
    PanelBar->SetWidth(0);
    while (!thread->Ended()) {
        // The threshold keeps the divisor above zero, also while the total is still 0. With width
        // 273 and a total of 300000, one pixel stands for 1098 units, so 150000 done gives 136
        // pixels.
        if (thread->Total() > 1000)
            PanelBar->SetWidth(static_cast<int>(thread->Done() / (thread->Total() / static_cast<std::uint32_t>(width))));
        // Repaints the window and lets Button4Click and FormCloseQuery run inside this loop.
        Application->ProcessMessages();
        // Even when the application is quitting, the loop goes on until the worker has removed its
        // folder.
        if (Application->Terminated())
            thread->Terminate();
        platform::Sleep(100);
    }
    // Ended is set inside Execute, so the thread may still be returning from it; it must be over
    // before the object is destroyed.
    thread->WaitFor();
    thread_ = nullptr;
    const bool quiet = closeAsked_ || Application->Terminated();
    const bool cancelled = thread->Terminated();
    // Tested before the cancel: one that came after the worker had settled on success leaves a
    // finished disc, which is reported as such.
    if (thread->Succeeded()) {
        // The full bar leaves the panel's one-pixel edge free on both sides: 273 - 2 = 271.
        PanelBar->SetWidth(width - 2);
        if (!quiet)
            MessageBox(this, Jp("変換できました。"), BoxCaption, MB_OK | MB_ICONINFORMATION);
        return true;
    }
    if (!cloneCd || quiet)
        return false;
    // The user asked for it: no failure to report.
    if (cancelled) {
        MessageBox(this, Jp("変換を取り消しました。仮想 Disc は作成されていません。"), BoxCaption, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    std::string reason = Jp(FaultText(thread->Fault()));
    // The general text is replaced by one that names the track, where it can be found.
    if (thread->Fault() == CloneCdFault::UnknownMode)
        reason = ModeFaultText();
    Error(reason.empty() ? Jp("変換できませんでした。") : Jp("変換できませんでした。\n") + reason);
    return false;
}
