/*
 * Builds a read-only window around a fixed-width text dump of a disc. Execute refreshes the disc's
 * data, going through the drive's tray when one holds the disc, then fills the memo from DumpText
 * and shows the form modally. DumpText only reads the disc, so its text is as fresh as the last
 * Refresh.
 */
#include "mirel/discinfo.h"

#include "common/langtext.h"
#include "platform/vcl/application.h"
#include "scsi/drives.h"
#include "virtual/Vdcls.h"
#include "virtual/quarnd.h"
#include "virtual/quarns.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::uint16_t kClosedDisc = 0x0001, kOpenSession = 0x0002, kAtOnce = 0x0004, kMultiSession = 0x0008;

std::string Line(const char* format, auto... args)
{
    // Longer text is cut to 511 characters, which for a very long folder also loses the line's
    // end.
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

} // namespace

TFormDiscInfo::TFormDiscInfo(vcl::TForm* owner) : vcl::TForm(owner)
{
    setObjectName("FormDiscInfo");
    if (vcl::Application && vcl::Application->MainForm()) setFont(vcl::Application->MainForm()->font());
    Memo = new vcl::TMemo(this, "Memo");
    Memo->SetReadOnly(true);
    Memo->SetWordWrap(false);
    Memo->SetScrollBars(vcl::ssBoth);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Panel = new vcl::TPanel(this, "Panel");
    ButtonClose = new vcl::TButton(Panel, "ButtonClose");
    ButtonClose->SetModalResult(vcl::mrOk);
    ButtonClose->SetCancel(true);
    auto* bottom = new QHBoxLayout(Panel);
    bottom->addStretch(1);
    bottom->addWidget(ButtonClose);
    auto* column = new QVBoxLayout(ClientArea());
    column->addWidget(Memo, 1);
    column->addWidget(Panel);
    resize(600, 400);
    SetCaption("Disc Information");
    ButtonClose->SetCaption(LangText(47));
    // Runs after all controls exist; the destructor's DoDestroy is its counterpart.
    DoCreate();
}

TFormDiscInfo::~TFormDiscInfo() { DoDestroy(); }

int TFormDiscInfo::Execute(RVQuarn* disc, RVQuarnds* drives)
{
    // Without a disc nothing is shown and the result is that of a cancelled dialog.
    if (!disc) return vcl::mrCancel;
    int index = -1;
    if (RVQuarnd* drive = drives ? drives->FindMounted(disc, &index) : nullptr) {
        // The refresh happens between eject and load, while the drive has let go of the disc; the
        // load then puts it back for the user.
        drive->Drive()->LoadEject(TRAY_EJECT);
        disc->Refresh(false);
        drive->Drive()->LoadEject(TRAY_LOAD);
    } else {
        disc->Refresh(false);
    }
    Memo->SetText(DumpText(*disc));
    return ShowModal();
}

std::string TFormDiscInfo::DumpText(const RVQuarn& disc)
{
    std::string text = Line("Path         = %s\n", disc.Folder().c_str());
    text += Line("Name         = %s\n", disc.DiscName().c_str());
    text += Line("SessionCount = %d\n", disc.SessionCount);
    text += Line("TrackCount   = %d\n", disc.TrackCount);
    // The multi-session bit changes the type only together with the at-once bit: 0x000C gives
    // "Session At Once", 0x0004 "Disc At Once", and 0x0008 alone "Track At Once".
    const char* type = !(disc.Status & kAtOnce) ? "Track At Once"
                     : (disc.Status & kMultiSession) ? "Session At Once" : "Disc At Once";
    text += Line("SessionType  = %s\n", type);
    text += "DiscStatus   =";
    if (disc.Status & kClosedDisc) text += " ClosedDisc";
    if (disc.Status & kOpenSession) text += " OpenSession";
    if (disc.Status & kMultiSession) text += " MultiSession";
    text += "\n";
    // The count comes from the file; the table holds no more than its entries.
    const int tracks = std::min<int>(disc.TrackCount, static_cast<int>(disc.Tracks.size()));
    for (int i = 0; i < tracks; ++i) {
        const MirelTrack& t = disc.Tracks[static_cast<std::size_t>(i)];
        text += Line("Idx=%02d, Ssn=%02d, Trk=%02d, Addr=%06d, Cnt=%06d, Mod=%02X, bSiz=%04d\n", t.Index, t.Session,
                     t.Number, t.Start, t.Count, t.Mode, t.BlockSize);
    }
    return text;
}

int ShowDiscInfo(vcl::TForm* owner, RVQuarn* disc, RVQuarnds* drives)
{
    // The form lives on the stack, which suits a modal run: it is destroyed once Execute returns.
    TFormDiscInfo form(owner);
    return form.Execute(disc, drives);
}
