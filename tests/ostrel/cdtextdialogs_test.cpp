// The CD-TEXT dialogs on their own: one track at a time in the input dialog
// (stepping round, the all-or-none rule, Cancel, the Japanese block's width and
// limit), and the list dialog's checks before it closes.
#include "ostrel/formcdtextinput.h"
#include "ostrel/formcdtextlist.h"
#include "ostrel_fixture.h"

#include "common/modes.h"
#include "disc/aitem.h"
#include "platform/codepage.h"
#include "rvl/rvsys.h"

#include <cstdlib>
#include <cstring>

namespace {

using halverd::test::OstrelTest;

class CdTextDialogs : public OstrelTest {
protected:
    void SetUp() override
    {
        OstrelTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            AITEM item;
            item.Kind = AITEM_WAVE_FILE;
            std::snprintf(item.TitleE, sizeof item.TitleE, "Title %d", i + 1);
            std::snprintf(item.ArtistE, sizeof item.ArtistE, "Artist %d", i + 1);
            items_.AddItemCopy(item);
        }
        std::strcpy(items_.AlbumTitleE, "Album");
        std::strcpy(items_.AlbumArtistE, "Band");
    }
    void TearDown() override
    {
        unsetenv("HALVERD_LANGUAGE");
        RVResetSystemCaches();
        platform::SetSystemCodePage(0);
        OstrelTest::TearDown();
    }
    static void Japanese()
    {
        setenv("HALVERD_LANGUAGE", "1041", 1);
        RVResetSystemCaches();
        platform::SetSystemCodePage(platform::CP_JAPANESE);
    }

    AITEMS items_;
};

TEST_F(CdTextDialogs, TheInputDialogStepsRoundAndCancelLeavesTheItems)
{
    t_.OnModal<TFormCdTextInput>([](TFormCdTextInput& f) {
        EXPECT_EQ(f.Edit3->Text(), "Title 2");
        f.Edit3->SetText("Changed");
        f.ButtonNext->Click();
        EXPECT_EQ(f.Edit3->Text(), "Title 3");
        f.ButtonNext->Click();
        EXPECT_EQ(f.Track, 0) << "past the last track comes the first";
        EXPECT_EQ(f.Caption(), "#1416 1");
        // On an English system the Japanese strings are not offered.
        EXPECT_FALSE(f.Edit5->isEnabled());
        EXPECT_FALSE(f.CheckBox2->Checked());
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(TFormCdTextInput(nullptr).ExecuteForAudioItems(items_, 1));
    EXPECT_STREQ(items_.Item(1)->TitleE, "Title 2");
}

TEST_F(CdTextDialogs, ABlocksFourStringsAreAllFilledOrAllEmpty)
{
    items_.Clear();
    AITEM item;
    item.Kind = AITEM_WAVE_FILE;
    items_.AddItemCopy(item);
    t_.OnModal<TFormCdTextInput>([](TFormCdTextInput& f) {
        f.CheckBox1->SetChecked(true);
        EXPECT_TRUE(f.ButtonOk->Enabled()) << "all empty";
        f.Edit3->SetText("Only the title");
        EXPECT_FALSE(f.ButtonOk->Enabled());
        f.Edit1->SetText("Album");
        f.Edit2->SetText("Band");
        f.Edit4->SetText("Singer");
        EXPECT_TRUE(f.ButtonOk->Enabled());
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(TFormCdTextInput(nullptr).ExecuteForAudioItems(items_, 0));
    EXPECT_STREQ(items_.Item(0)->TitleE, "Only the title");
    EXPECT_STREQ(items_.AlbumArtistE, "Band");
}

// OK greyed by the all-or-none rule says why in the dialog, above its buttons: the
// block and its texts still empty (here after a title typed in Japanese into the
// English block); the line goes once the block is whole.
TEST_F(CdTextDialogs, TheDialogSaysWhyOkIsOff)
{
    items_.Clear();
    AITEM item;
    item.Kind = AITEM_WAVE_FILE;
    items_.AddItemCopy(item);
    t_.OnModal<TFormCdTextInput>([&](TFormCdTextInput& f) {
        auto* why = t_.Find<TLabel>(&f, "LabelOkHint");
        ASSERT_NE(why, nullptr);
        f.CheckBox1->SetChecked(true);
        EXPECT_TRUE(f.ButtonOk->Enabled());
        EXPECT_EQ(why->Caption(), "");
        f.Edit1->SetText("日本の歌");
        EXPECT_FALSE(f.ButtonOk->Enabled());
        EXPECT_EQ(why->Caption(), "#2111 #1417 #1420, #1421, #1422");
        f.Edit3->SetText("Song");
        EXPECT_EQ(why->Caption(), "#2111 #1417 #1420, #1422");
        t_.Pump();
        const QRect line(why->mapTo(&f, QPoint(0, 0)), why->size());
        const QRect ok(f.ButtonOk->mapTo(&f, QPoint(0, 0)), f.ButtonOk->size());
        EXPECT_TRUE(why->isVisible());
        EXPECT_TRUE(f.rect().contains(line));
        EXPECT_LE(line.bottom(), ok.top());
        EXPECT_GE(line.height(), why->heightForWidth(line.width())) << "the line shows whole";
        f.Edit1->SetText("Album");
        f.Edit2->SetText("Band");
        f.Edit4->SetText("Singer");
        EXPECT_TRUE(f.ButtonOk->Enabled());
        EXPECT_EQ(why->Caption(), "");
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(TFormCdTextInput(nullptr).ExecuteForAudioItems(items_, 0));
    EXPECT_STREQ(items_.AlbumTitleE, "Album");
}

TEST_F(CdTextDialogs, JapaneseTextBecomesFullWidthAndItsLimitIsInBytes)
{
    Japanese();
    const std::string halfKana(100, '\xB1');   // half-width katakana "a" in the Japanese code page
    t_.OnModal<TFormCdTextInput>([&](TFormCdTextInput& f) {
        EXPECT_TRUE(f.Edit5->isEnabled());
        f.CheckBox2->SetChecked(true);
        f.Edit5->SetText(halfKana);
        f.Edit6->SetText("\xB2");
        f.Edit7->SetText("\xB3");
        f.Edit8->SetText("\xB4");
        t_.AnswerBox(vcl::IDOK);
        f.ButtonOk->Click();
        EXPECT_EQ(t_.Boxes().back().text, "#1439");
        EXPECT_EQ(f.Edit5->Text().size(), halfKana.size()) << "nothing was taken";
        f.Edit5->SetText(std::string(80, '\xB1'));
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(TFormCdTextInput(nullptr).ExecuteForAudioItems(items_, 0));
    EXPECT_EQ(std::strlen(items_.AlbumTitleJ), 160u);
    EXPECT_EQ(std::string(items_.Item(0)->ArtistJ), platform::Utf8ToAnsi("エ", platform::CP_JAPANESE));
}

// A character the block's code cannot hold is refused where it is typed, saying so:
// the English block takes ISO 8859-1, the Japanese block Shift-JIS.
TEST_F(CdTextDialogs, ACharacterTheBlocksCodeCannotHoldIsRefused)
{
    setenv("HALVERD_LANGUAGE", "1041", 1);   // both blocks offered, in the UTF-8 code page
    RVResetSystemCaches();
    t_.OnModal<TFormCdTextInput>([&](TFormCdTextInput& f) {
        f.CheckBox1->SetChecked(true);
        f.Edit1->SetText("Ωmega");
        t_.AnswerBox(vcl::IDOK);
        f.ButtonOk->Click();
        EXPECT_EQ(t_.Boxes().back().text, "#1449");
        f.Edit1->SetText("Töne");
        f.CheckBox2->SetChecked(true);
        f.Edit5->SetText("Töne");
        f.Edit6->SetText("楽団");
        f.Edit7->SetText("朝");
        f.Edit8->SetText("花子");
        t_.AnswerBox(vcl::IDOK);
        f.ButtonOk->Click();
        EXPECT_EQ(t_.Boxes().back().text, "#1449") << "ö has no Shift-JIS form";
        f.Edit5->SetText("音の本");
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(TFormCdTextInput(nullptr).ExecuteForAudioItems(items_, 0));
    EXPECT_STREQ(items_.AlbumTitleE, "Töne");
    EXPECT_STREQ(items_.AlbumTitleJ, "音の本");
    EXPECT_EQ(t_.Boxes().size(), 2u);

    t_.OnModal<TFormCdTextList>([&](TFormCdTextList& f) {
        f.Edit1->SetText("日本");
        t_.AnswerBox(vcl::IDOK);
        f.Button4->Click();
        EXPECT_EQ(t_.Boxes().back().text, "#1449");
        f.Button5->Click();
    });
    EXPECT_FALSE(TFormCdTextList(nullptr).ExecuteForAudioItems(items_));
}

// What the list dialog refuses to close on, by the check that fails.
TEST_F(CdTextDialogs, TheListDialogKeepsTheDialogOpenUntilTheTextIsWhole)
{
    struct Case { const char* what; int text; std::function<void(TFormCdTextList&)> spoil; };
    const Case cases[] = {
        {"album performer", 1437, [](TFormCdTextList& f) { f.Edit2->SetText(""); }},
        {"album title", 1436, [](TFormCdTextList& f) { f.Edit1->SetText(""); }},
    };
    for (const Case& c : cases) {
        t_.OnModal<TFormCdTextList>([&](TFormCdTextList& f) {
            EXPECT_FALSE(f.MenuInsert->Visible()) << "only in custom mode";
            EXPECT_EQ(f.ListView1->Items().Count(), 3);
            c.spoil(f);
            t_.AnswerBox(vcl::IDOK);
            f.Button4->Click();
            EXPECT_EQ(t_.Boxes().back().text, "#" + std::to_string(c.text)) << c.what;
            f.Button5->Click();
        });
        EXPECT_FALSE(TFormCdTextList(nullptr).ExecuteForAudioItems(items_)) << c.what;
        EXPECT_STREQ(items_.AlbumTitleE, "Album");
    }
    // Unchanged and OK: the caller's text, raw packs and all, stays as it was.
    CDTEXT text(items_);
    text.RawPacks.reset(new std::uint8_t[18]());
    text.RawLength = 18;
    t_.OnModal<TFormCdTextList>([](TFormCdTextList& f) { f.Button4->Click(); });
    EXPECT_TRUE(TFormCdTextList(nullptr).ExecuteForCdText(text));
    EXPECT_EQ(text.RawLength, 18);
}

} // namespace
