// The disc password and rack name dialogs, driven as a user drives them and grabbed
// to PNG.
#include "dialog_fixture.h"

#include "forms/formstack2.h"
#include "common/langtext.h"
#include "mirel/discinfo.h"
#include "mirel/dproperties.h"
#include "mirel/onrack.h"
#include "mirel/mmdconfig.h"
#include "mirel/password.h"
#include "platform/fs.h"
#include "platform/vcl/dialogs.h"
#include "vcl/support/form_test.h"
#include "virtual/Vdcls.h"

#include <QLayout>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>
#include <filesystem>

namespace {

using halverd::test::FormTest;
using halverd::test::HostOf;

// Adds nothing to the base fixture; the name only groups the tests. In most of them a callback
// goes to t.OnModal first and the dialog is run afterwards, because the run returns only once the
// callback has pressed a closing button. Checks inside the callback see the open dialog, those
// after it the result.
class Dialogs_ : public mireltest::MirelDialogTest {};

} // namespace

TEST_F(Dialogs_, PasswordWithoutExpectationAsksNothing)
{
    TFormPassword form(nullptr);
    // An empty expected password means there is nothing to ask, so Execute succeeds without
    // opening the dialog. No callback is registered here, and the empty list of modal forms proves
    // that none was needed.
    EXPECT_TRUE(form.Execute(""));
    EXPECT_TRUE(t.ModalForms().empty());
}

// A password dialog made taller than it needs keeps its text at the top, and the
// publish settings show a whole password.
TEST_F(Dialogs_, PasswordDialogsKeepTheirTextAtTheTopAndShowAWholePassword)
{
    TFormPassword form(nullptr);
    form.resize(320, 400);
    // The form is never shown here, so the layout has to be activated by hand; until then the
    // children's geometry would not reflect the new size.
    form.ClientArea()->layout()->activate();
    EXPECT_LT(form.LabelTitle->geometry().top(), 20);
    EXPECT_LT(form.MaskEdit->geometry().top(), 80);

    TFormMmdConfig settings(nullptr);
    // The dots are the style's, inside the box's frame and its 2-pixel text margins.
    QLineEdit* box = settings.MaskEditPassword;
    // The style hint returns the code of the masking character. The width depends on that glyph,
    // not on the letters of the password.
    const QChar dot(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box));
    // Room for MaxPassword dots, the frame on the left and right, and 4 pixels for the two text
    // margins. The minimum width is what gets compared, since a layout does not shrink the box
    // below it.
    const int whole = box->fontMetrics().horizontalAdvance(QString(TFormMmdConfig::MaxPassword, dot)) +
                      2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) + 4;
    EXPECT_GT(box->minimumWidth(), whole);
}

// Both password dialogs are as tall as their content: no empty band below the buttons.
TEST_F(Dialogs_, PasswordDialogsAreAsTallAsTheirContent)
{
    // The flag picks the entry point at the end of the loop, Confirm or Execute, so both forms of
    // the dialog are measured from the same starting size of 320 by 240.
    for (bool confirm : {false, true}) {
        TFormPassword form(nullptr);
        form.resize(320, 240);
        t.OnModal<TFormPassword>([&](TFormPassword& f) {
            // The outer layout goes first because it sizes the client area, whose own layout then
            // places the buttons.
            if (f.layout()) f.layout()->activate();
            f.ClientArea()->layout()->activate();
            // The point at the button's full height is its lower edge. Mapped into the form's
            // coordinates and taken from the form's height, it leaves the band below the button.
            const int below = f.height() - f.ButtonOk->mapTo(&f, QPoint(0, f.ButtonOk->height())).y();
            EXPECT_LT(below, 30) << (confirm ? "confirm" : "password");
            f.ButtonCancel->Click();
        });
        EXPECT_FALSE(confirm ? form.Confirm("abc") : form.Execute("abc"));
    }
}

TEST_F(Dialogs_, PasswordMustBeTypedExactly)
{
    TFormPassword form(nullptr);
    // The wrong password raises a message box while Execute is still running, so its answer has to
    // be waiting beforehand.
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormPassword>([&](TFormPassword& f) {
        EXPECT_EQ(f.Caption(), "#1022");
        EXPECT_EQ(f.LabelTitle->Caption(), "#1023");
        EXPECT_FALSE(f.ButtonOk->Enabled());
        f.MaskEdit->Type("secret7");   // one letter in the other case
        EXPECT_TRUE(f.ButtonOk->Enabled());
        EXPECT_TRUE(t.Grab(&f, GrabPath("mirel-password")));
        // The first OK fails: the field is cleared and the modal result stays mrNone, which keeps
        // the dialog open. That is why the same callback can go on to type the right password and
        // press OK again.
        f.ButtonOk->Click();
        EXPECT_EQ(f.MaskEdit->Text(), "");
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        f.MaskEdit->Type("Secret7");
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Execute("Secret7"));
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#1026");
    EXPECT_EQ(form.MaskEdit->Text(), "Secret7");
}

TEST_F(Dialogs_, PasswordFieldTakesTwoToEightLettersAndDigits)
{
    TFormPassword form(nullptr);
    t.OnModal<TFormPassword>([&](TFormPassword& f) {
        f.MaskEdit->Type("a");
        EXPECT_FALSE(f.ButtonOk->Enabled());
        // The beep counter is not tied to this form, so only the difference from this reading
        // counts.
        const unsigned beeps = vcl::MessageBeepCount();
        f.MaskEdit->Type(" !-\xC3\xA9");   // blank, punctuation, a two-byte letter
        EXPECT_EQ(f.MaskEdit->Text(), "a");
        // Four refused characters give four beeps although the string has five bytes: the two-byte
        // letter counts once.
        EXPECT_EQ(vcl::MessageBeepCount(), beeps + 4);
        // With the "a" already there this makes ten characters; the field stops at eight, so "i"
        // and "j" are dropped.
        f.MaskEdit->Type("bcdefghij");
        EXPECT_EQ(f.MaskEdit->Text(), "abcdefgh");
        f.ButtonCancel->Click();
    });
    // The field held exactly the expected password, yet Cancel still makes Execute return false.
    EXPECT_FALSE(form.Execute("abcdefgh"));
}

TEST_F(Dialogs_, ConfirmAsksForTheNewPasswordAgain)
{
    TFormPassword form(nullptr);
    t.OnModal<TFormPassword>([&](TFormPassword& f) {
        EXPECT_EQ(f.Caption(), "#1024");
        EXPECT_EQ(f.LabelTitle->Caption(), "#1025");
        f.MaskEdit->Type("new2");
        f.ButtonOk->Click();
    });
    EXPECT_TRUE(form.Confirm("new2"));
}

TEST_F(Dialogs_, OnRackReturnsTheEditedName)
{
    // An empty typed text leaves the name untouched, ok chooses the button, and result is what the
    // caller's string must hold afterwards.
    struct Case { std::string typed; bool ok; std::string result; };
    for (const Case& c : {Case{"", true, "Alpha"}, Case{"Beta", true, "Beta"}, Case{"Gamma", false, "Alpha"}}) {
        TFormOnRack form(nullptr);
        t.OnModal<TFormOnRack>([&](TFormOnRack& f) {
            EXPECT_EQ(f.Caption(), "#969");
            EXPECT_EQ(f.EditCdName->Text(), "Alpha");
            EXPECT_FALSE(f.ButtonReference->Enabled());   // no folder shown
            EXPECT_FALSE(f.EditDirectory->Enabled());
            if (!c.typed.empty()) {
                // An empty name disables OK, and typing enables it again.
                f.EditCdName->SetText("");
                EXPECT_FALSE(f.ButtonOk->Enabled());
                f.EditCdName->Type(c.typed);
            }
            EXPECT_TRUE(f.ButtonOk->Enabled());
            (c.ok ? f.ButtonOk : f.ButtonCancel)->Click();
        });
        std::string name = "Alpha";
        // The name goes in as the starting text and comes back through the same variable. It
        // changes only on OK: "Beta" replaces "Alpha", while the cancelled "Gamma" leaves "Alpha".
        EXPECT_EQ(form.Execute(name), c.ok) << c.typed;
        EXPECT_EQ(name, c.result);
    }
}

TEST_F(Dialogs_, OnRackBrowsesForAFolderWhenOneIsShown)
{
    std::filesystem::create_directories(HostOf("C:\\Discs\\Alpha"));
    TFormOnRack form(nullptr);
    // Giving the directory a text before Execute is what enables the browse button; the previous
    // test leaves it empty and finds the button disabled.
    form.EditDirectory->SetText("C:\\Discs");
    t.AnswerFolder("C:\\Discs\\Alpha");
    t.OnModal<TFormOnRack>([&](TFormOnRack& f) {
        EXPECT_TRUE(f.ButtonReference->Enabled());
        f.ButtonReference->Click();
        EXPECT_EQ(f.EditDirectory->Text(), "C:\\Discs\\Alpha");
        EXPECT_TRUE(t.Grab(&f, GrabPath("mirel-onrack")));
        f.ButtonOk->Click();
    });
    std::string name = "Alpha";
    EXPECT_TRUE(form.Execute(name));
    ASSERT_EQ(t.FolderDialogs().size(), 1u);
    EXPECT_EQ(t.FolderDialogs()[0].title, "#973");
}

// A folder of this computer is shown as its host path, and read back in the Windows
// form the rack keeps; the suite's own drives keep their letters.
TEST_F(Dialogs_, OnRackShowsAHostFolderAsTheUserKnowsIt)
{
    const std::string host = roots_.scratch() + "/Ελληνικά";
    std::filesystem::create_directories(host);
    std::string win;
    ASSERT_TRUE(platform::HostToWinPath(host, win));
    for (const auto& [given, shown] : {std::pair{win, host}, std::pair{std::string("C:\\Discs"), std::string("C:\\Discs")}}) {
        TFormOnRack form(nullptr);
        form.EditDirectory->SetText(given);
        t.OnModal<TFormOnRack>([&](TFormOnRack& f) {
            // The lower-case text() is Qt's own and gives what the user sees; Text() gives the
            // Windows path. The Greek folder name differs between the two, while C:\Discs reads
            // the same in both.
            EXPECT_EQ(f.EditDirectory->text().toStdString(), shown);
            EXPECT_EQ(f.EditDirectory->Text(), given);
            f.ButtonOk->Click();
        });
        std::string name = "Alpha";
        EXPECT_TRUE(form.Execute(name));
    }
}

// The header of a closed disc of two sessions, the second written at once, as text;
// an entry count past the table lists the table only.
TEST_F(Dialogs_, DiscInformationListsTheHeaderAndEveryTrackEntry)
{
    RVQuarn disc;
    disc.SetDiscName("Two Sessions");
    disc.Status = 0x0001 | 0x0004 | 0x0008;
    disc.SessionCount = 2;
    disc.TrackCount = 2;
    const int starts[] = {0, 11400};
    for (int i = 0; i < 2; ++i) {
        MirelTrack& track = disc.Tracks[static_cast<std::size_t>(i)];
        // The index counts from zero, session and number from one, so the first entry prints as
        // Idx=00, Ssn=01, Trk=01.
        track.Index = static_cast<std::uint8_t>(i);
        track.Session = static_cast<std::uint8_t>(i + 1);
        track.Number = static_cast<std::uint8_t>(i + 1);
        track.Mode = 0x04;
        track.BlockSize = 2048;
        track.Start = starts[i];
        track.Count = 1000;
    }
    EXPECT_EQ(TFormDiscInfo::DumpText(disc),
              "Path         = \n"
              "Name         = Two Sessions\n"
              "SessionCount = 2\n"
              "TrackCount   = 2\n"
              "SessionType  = Session At Once\n"
              "DiscStatus   = ClosedDisc MultiSession\n"
              "Idx=00, Ssn=01, Trk=01, Addr=000000, Cnt=001000, Mod=04, bSiz=2048\n"
              "Idx=01, Ssn=02, Trk=02, Addr=011400, Cnt=001000, Mod=04, bSiz=2048\n");
    disc.Status = 0x0002;
    disc.TrackCount = 255;
    const std::string text = TFormDiscInfo::DumpText(disc);
    EXPECT_NE(text.find("SessionType  = Track At Once\nDiscStatus   = OpenSession\n"), std::string::npos);
    // Six header lines plus 99 entries: a count of 255 is cut to the table's size instead of
    // reading past its end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6 + 99);
}

TEST_F(Dialogs_, DiscInformationShowsABlankDiscFromItsFolder)
{
    RVQuarn disc;
    ASSERT_TRUE(disc.Create(roots_.scratch(), "Empty", 0));
    t.OnModal<TFormDiscInfo>([&](TFormDiscInfo& f) {
        EXPECT_EQ(f.ButtonClose->Caption(), "#47");
        EXPECT_NE(f.Memo->Text().find("Name         = Empty"), std::string::npos) << f.Memo->Text();
        EXPECT_NE(f.Memo->Text().find("SessionType  = Track At Once"), std::string::npos) << f.Memo->Text();
        EXPECT_TRUE(t.Grab(&f, GrabPath("mirel-discinfo")));
        f.ButtonClose->Click();
    });
    EXPECT_EQ(ShowDiscInfo(nullptr, &disc), vcl::mrOk);
}

TEST_F(Dialogs_, PropertiesShowARackDiscsKindSizeCompressionAndFolder)
{
    RVQuarn disc;
    ASSERT_TRUE(disc.Create(roots_.scratch(), "Blank One", 0));
    t.OnModal<TFormDProperties>([&](TFormDProperties& f) {
        EXPECT_EQ(f.Caption(), "Halverd");
        EXPECT_EQ(f.LabelTitle->Caption(), "#556");
        EXPECT_EQ(f.EditName->Text(), "Blank One");
        EXPECT_EQ(f.PanelType->Caption(), "#501");
        EXPECT_EQ(f.PanelImageType->Caption(), "#504");
        EXPECT_EQ(f.PanelImageLocation->Caption(), disc.Folder());
        // The typed name must not reach the disc: even after OK its name is still "Blank One".
        f.EditName->SetText("Typed");
        EXPECT_TRUE(t.Grab(&f, GrabPath("mirel-properties")));
        f.ButtonOk->Click();
    });
    EXPECT_EQ(ShowDiscProperties(nullptr, &disc), vcl::mrOk);
    EXPECT_EQ(disc.DiscName(), "Blank One");
    const struct {
        std::int64_t bytes;
        const char* text;
    } sizes[] = {{0, "0MB"}, {700 * 1024, "1MB"}, {3 * 512 * 1024, "2MB"}, {650ll << 20, "650MB"}};
    // Sizes are given in whole megabytes of 1024 * 1024 bytes. 700 KB is about 0.68 and shows as
    // 1MB, 1.5 shows as 2MB, and only zero bytes gives 0MB here.
    for (const auto& s : sizes) EXPECT_EQ(TFormDProperties::SizeText(s.bytes), s.text) << s.bytes;
}
