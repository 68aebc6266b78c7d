// The registration and password dialogs against the exchange server.
#include "main_window_fixture.h"

#include "pellix/formregist.h"

using namespace pellixtest;
using Texts = std::vector<std::string>;

namespace {

TEST_F(MainWindow, ANewUserRegistersInTheDialogAndIsLoggedIn)
{
    StartServer();
    TFormMain& f = Open();
    f.ComboBoxHost->SetText(host_);
    // The handler is set before the menu click that opens the dialog, and the expectations after
    // that click read what it left behind. Nothing here closes the dialog: a successful
    // registration ends it by itself, while the refused one below needs its Cancel.
    t_.OnModal<TFormRegist>([this](TFormRegist& d) {
        EXPECT_EQ(d.ComboBoxHost->Text(), host_);
        d.EditAlias->SetText("newbie");
        d.EditPassword->SetText("");
        d.EditPassword->Type("pw");
        t_.AnswerBox(vcl::IDOK);
        t_.AnswerBox(vcl::IDOK);
        d.ButtonRegist->Click();
    });
    f.MenuFileRegist->Click();
    ASSERT_EQ(t_.Boxes().size(), 2u);
    EXPECT_EQ(BoxTexts()[0].rfind(J("新規にユーザーID が発行されました。\n\nユーザーID: "), 0), 0u);
    EXPECT_EQ(BoxTexts()[1], J("Nolvaro サーバーへの登録が完了しました。\n次回からのログインは「LOGIN」画面で行ってください。"));
    EXPECT_TRUE(f.LoggedIn);
    EXPECT_EQ(pellix::CurrentUser().Alias, "newbie");
    EXPECT_EQ(pellix::CurrentUser().Password, STRING("pw").ToBase64());

    // Registering the same account again only points to the login.
    t_.OnModal<TFormRegist>([this](TFormRegist& d) {
        // Nothing is typed this time, so the request goes out with what the dialog already holds.
        // One answer is enough, as the refusal shows a single box.
        t_.AnswerBox(vcl::IDOK);
        d.ButtonRegist->Click();
        d.ButtonCancel->Click();
    });
    f.MenuFileRegist->Click();
    EXPECT_EQ(BoxTexts().back(), J("登録済みのユーザーは、「LOGIN」画面から「ログイン」してください。"));
}

TEST_F(MainWindow, TheRegistrationRefusesAliasesBeforeConnecting)
{
    TFormMain& f = Open();
    // Each alias breaks one rule: "abc" is one character under the minimum, the long one has 26 +
    // 6 = 32, one over the maximum, and "ab cd" has a valid length, so its space is what gets
    // refused.
    const struct {
        const char* alias;
        const char* text;
    } cases[] = {
        {"", "ユーザ名を入力してください。"},
        {"abc", "ユーザー名の文字数が少なすぎるか多すぎます。\n文字数は 4 文字以上 31 文字以下にしてください。"},
        {"abcdefghijklmnopqrstuvwxyz012345", "ユーザー名の文字数が少なすぎるか多すぎます。\n文字数は 4 文字以上 31 文字以下にしてください。"},
        {"ABC12345", "このフォーマットのユーザ名は指定できません。"},
        {"ab cd", "ユーザ名に使用できない文字が含まれています。"},
    };
    t_.OnModal<TFormRegist>([&](TFormRegist& d) {
        d.EditPassword->SetText("pw");
        for (const auto& c : cases) {
            d.EditAlias->SetText(c.alias);
            t_.AnswerBox(vcl::IDOK);
            d.ButtonRegist->Click();
            EXPECT_EQ(BoxTexts().back(), J(c.text)) << c.alias;
        }
        // Four characters are just enough, so the alias passes and the empty password is what the
        // box reports.
        d.EditAlias->SetText("abcd");
        d.EditPassword->SetText("");
        t_.AnswerBox(vcl::IDOK);
        d.ButtonRegist->Click();
        EXPECT_EQ(BoxTexts().back(), J("パスワードは省略できません。"));
        d.ButtonCancel->Click();
    });
    f.MenuFileRegist->Click();
    EXPECT_FALSE(f.LoggedIn);
}

TEST_F(MainWindow, APasswordIsChangedOnlyWithTheCurrentOne)
{
    StartServer();
    Register("pwuser", "old");
    TFormMain& f = Open();
    Login("pwuser", "old", host_);
    ASSERT_TRUE(f.LoggedIn);
    t_.OnModal<TFormChangePassword>([this](TFormChangePassword& d) {
        EXPECT_FALSE(d.Button1->Enabled());
        d.Edit1->SetText("wrong");
        d.Edit2->SetText("new");
        // Both faults are present at the first click, a wrong current password and an unequal
        // pair; the pair is compared first, so its message comes before the other.
        d.Edit3->SetText("neu");
        EXPECT_TRUE(d.Button1->Enabled());
        t_.AnswerBox(vcl::IDOK);
        d.Button1->Click();
        EXPECT_EQ(BoxTexts().back(), J("「新しいパスワード」と「新しいパス\nワードの再入力」が相違しています。"));
        d.Edit3->SetText("new");
        t_.AnswerBox(vcl::IDOK);
        d.Button1->Click();
        EXPECT_EQ(BoxTexts().back(), J("「現在のパスワード」が異なります。"));
        d.Edit1->SetText("old");
        d.Button1->Click();
    });
    f.ButtonPassword->Click();
    EXPECT_EQ(pellix::CurrentUser().Password, STRING("new").ToBase64());
    // The field now holds the Base64 form and does not count as typed, so the login below goes out
    // with the field as the change left it.
    EXPECT_EQ(f.EditPassword->Text(), STRING("new").ToBase64());
    EXPECT_FALSE(f.PasswordTyped());
    f.ButtonRegist->Click();
    EXPECT_TRUE(f.LoggedIn);
}

} // namespace
