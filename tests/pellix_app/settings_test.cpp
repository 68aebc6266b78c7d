// What the main window keeps between runs, and how it closes.
#include "main_window_fixture.h"

#include "rvl/rvregistry.h"

using namespace pellixtest;
using Texts = std::vector<std::string>;

namespace {


// An expectation of "" cannot tell an absent value from an empty one, since text starts out empty.
std::string Value(const char* name)
{
    RVRegistry2 key(platform::HKEY_CURRENT_USER, kPellixKey);
    std::string text;
    key.ReadString(name, text);
    return text;
}

// Creates the key first, because a test may call this before any window has stored its settings. A
// failed ASSERT leaves only this helper, not the calling test.
void Put(const char* name, const std::string& text)
{
    RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
    ASSERT_TRUE(key.CreateKey(kPellixKey));
    key.WriteString(name, text.c_str());
}

TEST_F(MainWindow, TheSavedPasswordIsSealedAndOpensForTheNextRun)
{
    StartServer();
    Register("erin1", "secret");
    Open();
    Login("erin1", "secret", host_);
    ASSERT_TRUE(form_->LoggedIn);
    // Closing is what writes the settings, so the stored values are read only after it.
    CloseWindow();

    const std::string encoded = STRING("secret").ToBase64();
    const std::string stored = Value("Password");
    EXPECT_EQ(stored.rfind("$sealed$", 0), 0u) << stored;
    EXPECT_EQ(stored.find(encoded), std::string::npos);
    EXPECT_EQ(Value("Alias"), "erin1");
    EXPECT_EQ(Value("HostNames"), host_ + "\r\nmyserver\r\n");

    // Without this the user of the first run would still be in memory, and the fields could be
    // filled without opening the sealed value.
    pellix::CurrentUser().Clear();
    TFormMain& f = Open();
    EXPECT_EQ(f.EditAlias->Text(), "erin1");
    EXPECT_EQ(f.EditPassword->Text(), encoded);
    EXPECT_EQ(f.ComboBoxHost->Text(), host_);
    f.PageControl->SetActivePage(f.TabSheetRegist);
    f.ButtonRegist->Click();
    EXPECT_TRUE(f.LoggedIn);
}

TEST_F(MainWindow, APasswordOfTheOlderFormIsReadAndAnUnsavedOneIsEmptied)
{
    Put("Password", STRING("old").ToBase64());
    TFormMain& f = Open();
    EXPECT_EQ(f.EditPassword->Text(), STRING("old").ToBase64());
    f.CheckBoxPassword->SetChecked(false);
    // Gives the program a password it could store, so the empty value after closing comes from the
    // unchecked box and not from having nothing to save.
    pellix::CurrentUser().Password = STRING("old").ToBase64();
    CloseWindow();
    EXPECT_EQ(Value("Password"), "");

    // A sealed value another user's key cannot open gives no password at all.
    Put("Password", "$sealed$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    pellix::CurrentUser().Clear();
    EXPECT_EQ(Open().EditPassword->Text(), "");
}

TEST_F(MainWindow, TheOlderAddresseeListIsReadOnceAndWrittenInTheNewForm)
{
    RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
    ASSERT_TRUE(key.CreateKey(kPellixKey));
    // With a count of 2 the names come from the subkeys SendTo000 and SendTo001, and the SendTos
    // text is passed over. Closing writes the count as 0 and the names into SendTos, one per line.
    key.WriteInt("SendToCount", 2);
    key.WriteString("SendTos", "ignored\r\n");
    for (const char* entry : {"000|frank", "001|gina"}) {
        RVRegistry2 sub(platform::HKEY_CURRENT_USER, "");
        // The first three characters number the subkey and the text after the bar is the name:
        // "001|gina" becomes SendTo001 with Name "gina".
        ASSERT_TRUE(sub.CreateKey((std::string(kPellixKey) + "\\SendTo" + std::string(entry, 3)).c_str()));
        sub.WriteString("Name", entry + 4);
    }
    key.WriteInt("PolingPeliod", 9);
    TFormMain& f = Open();
    EXPECT_EQ(f.SendTos(), (std::vector<std::string>{"frank", "gina"}));
    EXPECT_EQ(f.UpDownPolling->Position(), 9);
    CloseWindow();
    RVRegistry2 after(platform::HKEY_CURRENT_USER, kPellixKey);
    // The default of -1 tells a stored 0 from a missing value.
    EXPECT_EQ(after.ReadInt("SendToCount", -1), 0);
    EXPECT_EQ(Value("SendTos"), "frank\r\ngina\r\n");
}

TEST_F(MainWindow, TheServerHistoryKeepsTenDistinctEntriesTheCurrentFirst)
{
    TFormMain& f = Open();
    f.ComboBoxHost->Items().Clear();
    // Thirteen entries go in. The empty one and the second "b" drop out, "e" moves to the front,
    // and that leaves eleven, so "k" at the end falls off to keep ten.
    for (const char* host : {"a", "b", "", "c", "b", "d", "e", "f", "g", "h", "i", "j", "k"})
        f.ComboBoxHost->Items().Add(host);
    f.ComboBoxHost->SetText("e");
    TFormMain::UpdateComboHistory(f.ComboBoxHost);
    std::vector<std::string> list;
    for (int i = 0; i < f.ComboBoxHost->Items().Count(); ++i)
        list.push_back(f.ComboBoxHost->Items()[i]);
    EXPECT_EQ(list, (std::vector<std::string>{"e", "a", "b", "c", "d", "f", "g", "h", "i", "j"}));
    EXPECT_EQ(f.ComboBoxHost->Text(), "e");
}

TEST_F(MainWindow, ClosingHidesWhileLoggedInAndEndsOtherwise)
{
    StartServer();
    TFormMain& f = Open();
    f.Show();
    // The same variable serves all three queries and holds the opposite of the expected result
    // before each, so a handler that left it alone would fail the test.
    bool canClose = false;
    f.FormCloseQuery(&f, canClose);
    EXPECT_TRUE(canClose);

    Register("hank1", "pw");
    Login("hank1", "pw", host_);
    ASSERT_TRUE(f.LoggedIn);
    f.FormCloseQuery(&f, canClose);
    EXPECT_FALSE(canClose);
    EXPECT_FALSE(f.isVisible());

    // A suspend query: the next close ends without hiding.
    f.WindowProc(TFormMain::WM_POWERBROADCAST, 0, 0);
    f.FormCloseQuery(&f, canClose);
    EXPECT_TRUE(canClose);
}

TEST_F(MainWindow, ExitWhileSendingAsksFirst)
{
    StartServer();
    TFormMain& f = Open();
    Register("ivan1", "pw");
    Login("ivan1", "pw", host_);
    ASSERT_TRUE(f.LoggedIn);
    // Set by hand, so no transfer has to be kept running while the exit is asked for.
    f.Sending = true;
    // Cancel turns the exit down, and the tray icon must still exist afterwards.
    t_.AnswerBox(vcl::IDCANCEL);
    f.MenuFileExit->Click();
    EXPECT_EQ(BoxTexts().back(), J("送信処理を中止しても良いですか?"));
    EXPECT_EQ(t_.Boxes().back().caption, kProductName);   // as every other box of the program
    ASSERT_NE(f.TrayIcon, nullptr);
}

} // namespace
