// The publishing settings dialog, driven as a user drives it: the access limit and
// the password of a disc record and of a catalogue entry, and grabbed to PNG.
#include "dialog_fixture.h"

#include "mediainfo/mediainfo.h"
#include "mirel/mmdconfig.h"
#include "mirel/password.h"
#include "platform/vcl/dialogs.h"
#include "virtual/Vdcls.h"

namespace {

class MmdConfig_ : public mireltest::MirelDialogTest {
protected:
    void SetUp() override
    {
        MirelDialogTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so it has to be asked
        // for here before going on.
        if (HasFatalFailure()) return;
        disc.SetDiscName("Alpha");
    }
    // The disc's password asked before the dialog, answered with typed.
    void AnswerPassword(const std::string& typed)
    {
        // The text is captured by value: the handler runs later, inside Execute, when the caller's
        // string may be gone. Answers are used in the order they are queued.
        t.OnModal<TFormPassword>([typed](TFormPassword& f) {
            f.MaskEdit->Type(typed);
            f.ButtonOk->Click();
        });
    }
    RVQuarn disc;
};

} // namespace

TEST_F(MmdConfig_, AnUnlimitedDiscStaysUnlimitedAndTheLimitStepsFromThree)
{
    // One form serves all three runs below, so each Execute has to load the disc's values over
    // what the run before left in the controls.
    TFormMmdConfig form(nullptr);
    EXPECT_EQ(form.Caption(), "Halverd");
    EXPECT_TRUE(form.CheckBoxShowNextTime->Checked());   // the default
    t.OnModal<TFormMmdConfig>([&](TFormMmdConfig& f) {
        EXPECT_EQ(f.Caption(), "#1027 Alpha");
        EXPECT_EQ(f.LabelTitle->Caption(), "#1028");
        EXPECT_FALSE(f.CheckBoxAccessLimit->Checked());
        EXPECT_FALSE(f.UpDownAccessLimit->Enabled());
        // The stepper already stands at 3 while it is disabled; ticking the box in the next run
        // brings that number into the edit field.
        EXPECT_EQ(f.UpDownAccessLimit->Position(), 3);
        EXPECT_EQ(f.MaskEditAccessLimit->Text(), "");   // text 152 is empty
        EXPECT_FALSE(f.CheckBoxPassword->Checked());
        EXPECT_FALSE(f.MaskEditPassword->Enabled());
        EXPECT_TRUE(f.ButtonOk->Enabled());
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(form.Execute(disc));
    // 0x7fffffff is how a disc record says that it has no access limit.
    EXPECT_EQ(disc.AccessLimit(), 0x7fffffff);
    EXPECT_FALSE(disc.HasPassword());

    t.OnModal<TFormMmdConfig>([&](TFormMmdConfig& f) {
        f.CheckBoxAccessLimit->Click();
        EXPECT_EQ(f.MaskEditAccessLimit->Text(), "3");
        // From 3 the three presses give 2, 1 and 1 again, and the disc is saved with a limit of 1.
        f.UpDownAccessLimit->Click(vcl::btPrev);
        f.UpDownAccessLimit->Click(vcl::btPrev);
        f.UpDownAccessLimit->Click(vcl::btPrev);   // no wrap below 1
        EXPECT_EQ(f.MaskEditAccessLimit->Text(), "1");
        EXPECT_TRUE(t.Grab(&f, GrabPath("mirel-mmdconfig")));
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(form.Execute(disc));
    EXPECT_EQ(disc.AccessLimit(), 1);

    // Cancel changes nothing; a limit of 1 to 99 opens checked.
    t.OnModal<TFormMmdConfig>([&](TFormMmdConfig& f) {
        EXPECT_TRUE(f.CheckBoxAccessLimit->Checked());
        EXPECT_EQ(f.MaskEditAccessLimit->Text(), "1");
        // Unticking would make the disc unlimited if it were saved, so the limit of 1 afterwards
        // shows that Cancel dropped a real change.
        f.CheckBoxAccessLimit->Click();
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(form.Execute(disc));
    EXPECT_EQ(disc.AccessLimit(), 1);
}

TEST_F(MmdConfig_, AProtectedDiscAsksItsPasswordFirstAndAWrongOneChangesNothing)
{
    disc.SetPassword("Secret7");
    disc.SetAccessLimit(5);
    TFormMmdConfig form(nullptr);
    // For the box that reports the wrong password; it opens during the first press of OK in the
    // handler below.
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormPassword>([](TFormPassword& f) {
        // Differs from Secret7 in the case of one letter, which is enough to be refused.
        f.MaskEdit->Type("secret7");
        f.ButtonOk->Click();   // wrong: the box, then the user gives up
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(form.Execute(disc));
    // The password box is the only form that was opened: the settings stay hidden from a user who
    // cannot give the password.
    EXPECT_EQ(t.ModalForms(), std::vector<std::string>{"TFormPassword"});
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#1026");
    EXPECT_EQ(disc.Password(), "Secret7");
    EXPECT_EQ(disc.AccessLimit(), 5);
}

// The disc has no password yet, so Execute opens the settings at once. Both password boxes queued
// below the settings handler are second entries of the new password, opened by its last two
// presses of OK.
TEST_F(MmdConfig_, ANewPasswordHasTwoToEightLettersAndDigitsAndIsTypedTwice)
{
    TFormMmdConfig form(nullptr);
    t.OnModal<TFormMmdConfig>([&](TFormMmdConfig& f) {
        f.CheckBoxPassword->Click();
        EXPECT_TRUE(f.MaskEditPassword->Enabled());
        EXPECT_FALSE(f.ButtonOk->Enabled());
        f.MaskEditPassword->Type("a");
        EXPECT_FALSE(f.ButtonOk->Enabled());
        f.ButtonOk->SetEnabled(true);   // even if it could be pressed, one letter is no password
        f.ButtonOk->Click();
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        const unsigned beeps = vcl::MessageBeepCount();
        // Four bytes but three characters, as the accented letter takes two in UTF-8; hence three
        // beeps and not four.
        f.MaskEditPassword->Type("-\xC3\xA9 ");   // hyphen, accented letter, blank
        EXPECT_EQ(f.MaskEditPassword->Text(), "a");
        EXPECT_EQ(vcl::MessageBeepCount(), beeps + 3);
        // Typing adds to the "a" already there: seven more letters fill the eight places, and the
        // 9 is dropped.
        f.MaskEditPassword->Type("bcdefgh9");   // the ninth character does not fit
        EXPECT_EQ(f.MaskEditPassword->Text(), "abcdefgh");
        EXPECT_TRUE(f.ButtonOk->Enabled());
        f.ButtonOk->Click();   // typed again wrongly: the dialog stays
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        f.ButtonOk->Click();
    });
    t.AnswerBox(vcl::IDOK);
    t.OnModal<TFormPassword>([](TFormPassword& f) {
        EXPECT_EQ(f.Caption(), "#1024");
        // Wrong in the last letter only. Its OK brings up the message box answered above, and
        // Cancel then leads back to the settings, which are still open.
        f.MaskEdit->Type("abcdefgX");
        f.ButtonOk->Click();
        f.ButtonCancel->Click();
    });
    AnswerPassword("abcdefgh");
    ASSERT_TRUE(form.Execute(disc));
    EXPECT_EQ(disc.Password(), "abcdefgh");
    // The limit box was not touched, so setting a password leaves the disc unlimited.
    EXPECT_EQ(disc.AccessLimit(), 0x7fffffff);
}

TEST_F(MmdConfig_, AnUnchangedPasswordIsNotAskedAgain)
{
    disc.SetPassword("Secret7");
    TFormMmdConfig form(nullptr);
    AnswerPassword("Secret7");
    t.OnModal<TFormMmdConfig>([&](TFormMmdConfig& f) {
        EXPECT_TRUE(f.CheckBoxPassword->Checked());
        EXPECT_EQ(f.MaskEditPassword->Text(), "Secret7");
        // The field is filled by the dialog, not by typing, and so does not count as modified.
        EXPECT_FALSE(f.MaskEditPassword->Modified());
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(form.Execute(disc));
    // The exact list matters: a second TFormPassword after the settings would mean that the
    // unchanged password had been asked for again.
    EXPECT_EQ(t.ModalForms(), (std::vector<std::string>{"TFormPassword", "TFormMmdConfig"}));
    EXPECT_EQ(disc.Password(), "Secret7");
}

TEST_F(MmdConfig_, ACatalogueEntryKeepsOnlyAHashOfItsPassword)
{
    // An empty typed leaves the password alone, "-" stands for unticking the password box, and
    // other text is the new password. Each case gets a fresh entry, so none sees the changes of
    // another.
    struct Case { const char* what; std::string typed; bool keepsOld; std::string newPassword; };
    for (const Case& c : {Case{"unchanged", "", true, ""}, Case{"changed", "Other9", false, "Other9"},
                          Case{"removed", "-", false, ""}}) {
        SCOPED_TRACE(c.what);
        RVMediaItem item;
        item.Name = "Alpha";
        item.Owner = "PC1";
        item.AccessLimit = 2;
        item.SetPassword("Secret7");
        TFormMmdConfig form(nullptr);
        AnswerPassword("Secret7");
        t.OnModal<TFormMmdConfig>([&](TFormMmdConfig& f) {
            EXPECT_EQ(f.MaskEditAccessLimit->Text(), "2");
            // The field shows the password in clear, the same text that was typed into the
            // password box just before.
            EXPECT_EQ(f.MaskEditPassword->Text(), "Secret7");
            f.UpDownAccessLimit->Click(vcl::btNext);
            if (c.typed == "-") {
                f.CheckBoxPassword->Click();
            } else if (!c.typed.empty()) {
                // Typing adds to the text, and with the seven characters of Secret7 still there
                // only one more would fit.
                f.MaskEditPassword->SetText("");
                f.MaskEditPassword->Type(c.typed);
            }
            f.ButtonOk->Click();
        });
        // Queued after the settings handler because it answers the second entry, which is asked
        // for only when the password was changed.
        if (!c.newPassword.empty()) AnswerPassword(c.newPassword);
        ASSERT_TRUE(form.Execute(item));
        EXPECT_EQ(item.AccessLimit, 3);
        // True for unchanged and changed, false for removed. The limit goes from 2 to 3 in all
        // three cases, whatever happens to the password.
        EXPECT_EQ(item.HasPassword(), c.keepsOld || !c.newPassword.empty());
        if (c.keepsOld) {
            EXPECT_TRUE(item.CheckPassword("Secret7"));
        }
        if (!c.newPassword.empty()) {
            EXPECT_FALSE(item.CheckPassword("Secret7"));
            EXPECT_TRUE(item.CheckPassword(c.newPassword));
        }
    }
}

TEST_F(MmdConfig_, TheBoxesAreRememberedForTheNextPublication)
{
    {
        TFormMmdConfig form(nullptr);
        form.CheckBoxShowNextTime->SetChecked(false);
        form.CheckBoxAccessLimit->SetChecked(true);
    }
    TFormMmdConfig again(nullptr);
    EXPECT_FALSE(again.CheckBoxShowNextTime->Checked());
    EXPECT_TRUE(again.CheckBoxAccessLimit->Checked());
    // The password box was left alone in the first form and must not be ticked along with the
    // limit.
    EXPECT_FALSE(again.CheckBoxPassword->Checked());
}
