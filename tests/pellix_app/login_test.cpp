// The login page against the exchange server, and the refusals made before any connection.
#include "main_window_fixture.h"

#include "pellix/popupwindow.h"
#include "pellix/server/protocol.h"

#include "pellix_client/script_server.h"

using namespace pellixtest;
using Texts = std::vector<std::string>;

namespace {

// Both logins use the same window, so the second one shows what a refusal undoes and what it
// leaves from the first.
TEST_F(MainWindow, ARegisteredUserLogsInAndAnUnknownOneIsSentToRegister)
{
    StartServer();
    const std::string id = Register("alice", "secret");
    TFormMain& f = Open();
    EXPECT_FALSE(f.TabSheetSend->TabVisible());
    Login("alice", "secret", host_);

    EXPECT_EQ(t_.Boxes().size(), 0u);
    const PELLIXU& user = pellix::CurrentUser();
    EXPECT_EQ(user.Name, id);
    EXPECT_TRUE(f.LoggedIn);
    EXPECT_TRUE(f.TabSheetSend->TabVisible());
    EXPECT_TRUE(f.TabSheetRecv->TabVisible());
    EXPECT_TRUE(f.ButtonPassword->Enabled());
    ASSERT_NE(f.TrayIcon, nullptr);
    EXPECT_TRUE(f.TrayIcon->Visible());
    EXPECT_EQ(f.TrayIcon->Hint(), "Nolvaro");
    EXPECT_EQ(f.StatusBar->SimpleText(), J("ログインできました。"));
    EXPECT_EQ(pellix::CurrentHost(), host_);
    // The typed password is kept as Base64, and the edit box is given the same encoded text. The
    // next login therefore has to tell a stored text from a typed one, or it would encode it
    // twice.
    EXPECT_EQ(user.Password, STRING("secret").ToBase64());
    EXPECT_EQ(f.EditPassword->Text(), user.Password);
    EXPECT_EQ(f.ComboBoxHost->Items()[0], host_);
    // The notification mode is "always" unless the user changed it.
    EXPECT_EQ(f.ComboBoxPWMode->ItemIndex(), 0);
    EXPECT_TRUE(f.PopupWindow()->isVisible());
    EXPECT_TRUE(f.isVisible());

    // Again without typing: the stored encoded password goes out unchanged.
    f.ButtonRegist->Click();
    // Had the text in the box been encoded a second time, it would no longer match the password
    // registered for alice.
    EXPECT_TRUE(f.LoggedIn);

    t_.AnswerBox(vcl::IDOK);
    Login("nobody", "pw", host_);
    EXPECT_EQ(BoxTexts(), Texts{J("ユーザー名とパスワードが未登録です。\n登録画面で、ユーザー名とパスワードを登録してください。")});
    // After an unknown name the timer is off, whereas after an unreachable server it stays on.
    EXPECT_FALSE(f.Timer->Enabled());
    // The refused name does not replace the current user: the ID issued to alice is still there.
    EXPECT_EQ(pellix::CurrentUser().Name, id);
}

// A server that answers the status and takes the login with the given reply.
ScriptServer::Script AcceptingLogin(const std::string& reply)
{
    // The reply is captured by value, because the script runs after this function's argument may
    // be gone. Status and login are expected on one connection, which is why the second request is
    // read inside the same call.
    return [reply](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        if (c.Get().rfind("PELLIXP 0.04 STATUS", 0) == 0) {
            // The announced number is one more than the eight characters of the text sent next,
            // just as RefusingLogin announces 3 for two characters. Change the text and the number
            // together.
            c.SendText("READY 9");
            if (c.Get() == "READY")
                c.SendText("Name=x\n\n");
        }
        if (c.Get().rfind("PELLIXP 0.04 REGIST", 0) == 0)
            c.SendText(reply);
    };
}

TEST_F(MainWindow, ANewUserIdAndTheServersMessageAreShown)
{
    // A server that knows the user by the status and makes it new by the login.
    ScriptServer server(AcceptingLogin("SUCCESS NEWUSER Name=ZED00042 Alias=zed1\nName=ZED00042\nAlias=zed1\nMessage=Welcome\n"));
    TFormMain& f = Open();
    // Two boxes come one after the other, first the issued ID and then the server's message, and
    // each takes one answer.
    t_.AnswerBox(vcl::IDOK);
    t_.AnswerBox(vcl::IDOK);
    Login("zed1", "pw", server.host());
    EXPECT_EQ(BoxTexts(), (Texts{J("新規にユーザーID が発行されました。\n\nユーザーID: ") + "ZED00042", "Welcome"}));
    EXPECT_EQ(f.StatusBar->SimpleText(), "Welcome");
    // The user is now known by the ID in the reply, not by the alias zed1 that was typed.
    EXPECT_EQ(pellix::CurrentUser().Name, "ZED00042");
}

// The reply names a NewBinaryFile but has no Message line, so the login must end without a box and
// with the usual status text.
TEST_F(MainWindow, AnUpdateIsOfferedOnlyAlongWithTheServersMessage)
{
    ScriptServer server(AcceptingLogin("SUCCESS OK Name=ZED00043 Alias=zed2\nName=ZED00043\nAlias=zed2\nNewBinaryFile=update.lzh\n"));
    TFormMain& f = Open();
    f.ComboBoxPWMode->SetItemIndex(1);
    Login("zed2", "pw", server.host());
    EXPECT_TRUE(f.LoggedIn);
    EXPECT_TRUE(t_.Boxes().empty());
    // One accepted connection shows that status and login shared it and that no further one was
    // opened for the named update file.
    EXPECT_EQ(server.accepted(), 1);
    EXPECT_EQ(f.StatusBar->SimpleText(), J("ログインできました。"));
    // Only the mode "always" shows the notification window at a login.
    EXPECT_FALSE(f.PopupWindow()->isVisible());
}

TEST_F(MainWindow, AWrongPasswordIsRefusedByTheStatusAndTheLoginKeepsTheUser)
{
    StartServer();
    Register("bobby", "secret");
    TFormMain& f = Open();
    Login("bobby", "secret", host_);
    ASSERT_TRUE(f.LoggedIn);

    t_.AnswerBox(vcl::IDOK);
    // Only the password differs from the login before. The text shown is the same as for an
    // unknown name, and the tabs go away, but the stored password remains the one that worked.
    Login("bobby", "wrong", host_);
    EXPECT_EQ(BoxTexts(), Texts{J("ユーザー名とパスワードが未登録です。\n登録画面で、ユーザー名とパスワードを登録してください。")});
    EXPECT_FALSE(f.TabSheetRecv->TabVisible());
    EXPECT_EQ(pellix::CurrentUser().Password, STRING("secret").ToBase64());
    // The attempt is over: the status line no longer says it is connecting.
    EXPECT_EQ(f.StatusBar->SimpleText(), J("ログインできていません。"));
}

// A server that takes the status and refuses the login with the given reply.
ScriptServer::Script RefusingLogin(const std::string& reply)
{
    // Unlike AcceptingLogin, this script does not look at the requests: it counts on the status
    // coming first and the login second. The status has to succeed, or the client would give up
    // before the reply under test is sent.
    return [reply](ScriptConnection& c) {
        c.SendText("PELLIXP 0.04 READY");
        c.Get();
        c.SendText("READY 3");
        if (c.Get() == "READY")
            c.SendText("x\n");
        c.Get();
        c.SendText(reply);
    };
}

// The same window meets three servers in turn. The first reply is translated into a fixed text,
// the second brings its own Message line, which is shown as it is, and the third gives the text
// about the length of the name.
TEST_F(MainWindow, ARefusedLoginLogsOutWithTheServersWordOrMessage)
{
    TFormMain& f = Open();
    // A logged-in window is set up by hand, with tray icon and notification window, so that the
    // refusal has something to take down.
    f.LoggedIn = true;
    f.SetTrayIcon(f.windowIcon());
    f.PopupWindow()->Show();
    ScriptServer password(RefusingLogin("ERROR PASSWORD"));
    t_.AnswerBox(vcl::IDOK);
    Login("carol", "pw", password.host());
    EXPECT_EQ(BoxTexts(), Texts{J("登録は失敗しました。パスワードが一致しません。")});
    EXPECT_EQ(t_.Boxes().back().flags, static_cast<unsigned>(vcl::MB_ICONERROR));
    EXPECT_FALSE(f.LoggedIn);
    EXPECT_EQ(f.TrayIcon, nullptr);
    EXPECT_FALSE(f.PopupWindow()->isVisible());
    EXPECT_EQ(f.StatusBar->SimpleText(), J("ログインできていません。"));

    ScriptServer locked(RefusingLogin("ERROR REFUSAL\nMessage=Locked for today\n"));
    t_.AnswerBox(vcl::IDOK);
    Login("carol", "pw", locked.host());
    EXPECT_EQ(BoxTexts().back(), "Locked for today");

    ScriptServer shortName(RefusingLogin("ERROR PARAMETER"));
    t_.AnswerBox(vcl::IDOK);
    // The three letters of "abc" fall short of the four the text asks for, though the script would
    // answer ERROR PARAMETER to any name.
    Login("abc", "pw", shortName.host());
    EXPECT_EQ(BoxTexts().back(), J("ユーザー名の文字数が少なすぎるか多すぎます。\n文字数は 4 文字以上 32 文字以下にしてください。"));
}

TEST_F(MainWindow, InputsAreCheckedBeforeAnyConnection)
{
    TFormMain& f = Open();
    // Each row breaks one rule: no name, no password, a reserved form, a space. ABC12345 has three
    // capitals and five digits, the same form as an issued ID such as ZED00042.
    const struct {
        const char* alias;
        const char* password;
        std::string text;
    } cases[] = {
        {"", "pw", J("ユーザ名を入力してください。")},
        {"carol", "", J("パスワードは省略できません。")},
        {"ABC12345", "pw", J("このフォーマットのユーザ名は指定できません。")},
        {"car ol", "pw", J("ユーザ名に使用できない文字が含まれています。")},
    };
    for (const auto& c : cases) {
        t_.AnswerBox(vcl::IDOK);
        // Login leaves the password box alone when it is given an empty password. Without this
        // line the "pw" typed for the first row would still be there for the second, which needs
        // an empty box.
        f.EditPassword->SetText("");
        // The address leads nowhere, so a check that let the input through would end in the text
        // for an unreachable server instead.
        Login(c.alias, c.password, "127.0.0.1:1");
        EXPECT_EQ(BoxTexts().back(), c.text) << c.alias;
    }
    EXPECT_EQ(t_.Boxes().size(), 4u);
    // The host typed in the box has not become the current one, as the inputs were turned down
    // before that.
    EXPECT_EQ(pellix::CurrentHost(), "");
}

TEST_F(MainWindow, AnUnreachableServerIsToldOnlyToAUserWhoAsked)
{
    TFormMain& f = Open();
    t_.AnswerBox(vcl::IDOK);
    Login("carol", "pw", "127.0.0.1:1");
    EXPECT_EQ(BoxTexts(), Texts{J("サーバに接続できません。")});
    EXPECT_EQ(f.StatusBar->SimpleText(), J("サーバに接続されていません。"));
    EXPECT_TRUE(f.Timer->Enabled());

    // The argument marks a login nobody asked for by hand: it fails the same way and sets the same
    // status line, but the count of boxes stays at one.
    f.Login(true);
    EXPECT_EQ(t_.Boxes().size(), 1u);
    EXPECT_EQ(f.StatusBar->SimpleText(), J("サーバに接続されていません。"));
}

TEST_F(MainWindow, ARedirectAsksTheUserBeforeTheNameAndPasswordGoThere)
{
    StartServer();
    // The busy server names the real one as its substitute. The script reads host_ when a
    // connection comes in, so StartServer must have set it by then.
    ScriptServer busy([this](ScriptConnection& c) { c.SendText("PELLIXP 0.04 ERROR BUSY Substitute=" + host_); });
    Register("dave1", "pw");
    TFormMain& f = Open();

    // The answers are used in order: the first declines the redirect, the second closes the error
    // that follows from declining.
    t_.AnswerBox(vcl::IDCANCEL);
    t_.AnswerBox(vcl::IDOK);
    Login("dave1", "pw", busy.host());
    ASSERT_EQ(t_.Boxes().size(), 2u);
    // The question has to contain the address the name and password would be sent to.
    EXPECT_NE(t_.Boxes()[0].text.find(host_), std::string::npos);
    EXPECT_EQ(t_.Boxes()[1].text, J("サーバに接続できません。サーバが混雑しています。"));
    EXPECT_FALSE(f.LoggedIn);

    // This time the redirect is accepted, so the question is the only box and the total goes from
    // two to three.
    t_.AnswerBox(vcl::IDOK);
    Login("dave1", "pw", busy.host());
    EXPECT_TRUE(f.LoggedIn);
    EXPECT_EQ(t_.Boxes().size(), 3u);
}

// The README says where pellix finds its server, as the client reads the サーバ box.
TEST(Readme, SaysHowPellixFindsItsServer)
{
    const std::string readme = halverd::test::ReadFile(halverd::test::SourceDir() + "/README.md");
    const std::size_t start = readme.find("- `pellix`");
    ASSERT_NE(start, std::string::npos);
    // The part runs from the pellix entry to the next one. If it is the last entry, find returns
    // npos, the length becomes huge and substr stops at the end of the text.
    const std::string part = readme.substr(start, readme.find("\n- ", start + 1) - start);
    // The port is taken from the constant, so changing the default without the README makes this
    // fail.
    for (const std::string& word : {std::string("サーバ"), std::string("`host:port`"), std::string("\"myserver\""),
                                    std::to_string(pellix::kDefaultPort)})
        EXPECT_NE(part.find(word), std::string::npos) << word << " in:\n" << part;
}

} // namespace

