// Text in the system code page reaches Qt as the characters it stands for, and
// comes back as the same bytes: Shift-JIS included, with its 0x5C trail bytes.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/codepage.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

using halverd::test::FormTest;

namespace {

struct JapaneseSystem {
    JapaneseSystem() { platform::SetSystemCodePage(platform::CP_JAPANESE); }
    ~JapaneseSystem() { platform::SetSystemCodePage(0); }
};

// "日本の表示ソフト" in Shift-JIS; 表 and ソ end in 0x5C.
const std::string kJapanese = "\x93\xfa\x96\x7b\x82\xcc\x95\x5c\x8e\xa6\x83\x5c\x83\x74\x83\x67";

TEST(CodePageText, ShiftJisShowsAsItsCharactersAndRoundTrips)
{
    FormTest t;
    JapaneseSystem japanese;
    TForm form;
    auto* label = new TLabel(&form, "LabelTitle");
    label->SetCaption(kJapanese);
    EXPECT_EQ(label->text(), QString::fromUtf8("日本の表示ソフト"));
    EXPECT_EQ(label->Caption(), kJapanese);
    auto* edit = new TEdit(&form, "EditName");
    t.SetText(&form, "EditName", kJapanese);
    EXPECT_EQ(edit->text(), QString::fromUtf8("日本の表示ソフト"));
    EXPECT_EQ(edit->Text(), kJapanese);
    form.SetCaption(kJapanese);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("日本の表示ソフト"));
    auto* combo = new TComboBox(&form, "ComboBoxName");
    combo->Items().Add(kJapanese);
    EXPECT_EQ(combo->Items()[0], kJapanese);
    EXPECT_EQ(combo->Items().IndexOf(kJapanese), 0);
}

TEST(CodePageText, WesternCodePageUsesWindows1252)
{
    FormTest t;
    platform::SetSystemCodePage(platform::CP_WESTERN);
    TForm form;
    auto* label = new TLabel(&form, "LabelPrice");
    label->SetCaption("\x80 5 \xe9t\xe9");   // euro sign and é in 1252
    EXPECT_EQ(label->text(), QString::fromUtf8("€ 5 été"));
    EXPECT_EQ(label->Caption(), "\x80 5 \xe9t\xe9");
    platform::SetSystemCodePage(0);
}

TEST(CodePageText, TypingDropsWholeDoubleByteCharacters)
{
    FormTest t;
    JapaneseSystem japanese;
    TForm form;
    auto* edit = new TEdit(&form, "EditPassword");
    // A password edit that takes single-byte characters only.
    edit->OnKeyPress = [](TObject*, char& key) {
        if (platform::IsLeadByte(static_cast<unsigned char>(key))) key = 0;
    };
    edit->Type("ab" + kJapanese.substr(0, 4) + "c");
    EXPECT_EQ(edit->Text(), "abc");
    edit->OnKeyPress = nullptr;
    edit->SetText("");
    edit->SetMaxLength(3);
    edit->Type("a" + kJapanese.substr(0, 4));   // a and 日 fit in 3 bytes; 本 would be cut in half
    EXPECT_EQ(edit->Text(), "a\x93\xfa");
}

TEST(CodePageText, TypingUnderUtf8KeepsWholeCharacters)
{
    FormTest t;
    TForm form;
    auto* edit = new TEdit(&form, "EditName");
    const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";   // a é 日 😀
    // A handler that drops the character whose first byte it is given.
    edit->OnKeyPress = [](TObject*, char& key) {
        if (static_cast<unsigned char>(key) == 0xE6) key = 0;
    };
    edit->Type(text);
    EXPECT_EQ(edit->Text(), "a\xC3\xA9\xF0\x9F\x98\x80");
    edit->OnKeyPress = nullptr;
    struct Case { int max; const char* kept; } cases[] = {
        {1, "a"}, {2, "a"}, {3, "a\xC3\xA9"}, {5, "a\xC3\xA9"}, {6, "a\xC3\xA9\xE6\x97\xA5"}, {10, nullptr},
    };
    for (const Case& c : cases) {
        edit->SetText("");
        edit->SetMaxLength(c.max);
        edit->Type(text);
        EXPECT_EQ(edit->Text(), c.kept ? c.kept : text) << c.max;
    }
}

TEST(CodePageText, JapaneseFormIsGrabbedWithItsText)
{
    FormTest t;
    JapaneseSystem japanese;
    TForm form;
    form.SetClientSize(240, 60);
    auto* label = new TLabel(&form, "LabelTitle");
    label->SetBounds(8, 8, 220, 40);
    label->SetCaption(kJapanese);
    std::string png = halverd::test::BinaryDir() + "/japanese_label.png";
    ASSERT_TRUE(t.Grab(&form, png));
    QImage image(QString::fromStdString(png));
    int ink = 0;
    for (int y = 8; y < 48; ++y)
        for (int x = 8; x < 228; ++x) ink += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(ink, 100);
}

} // namespace
