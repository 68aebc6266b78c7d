#pragma once
// The main window, headless, with fresh roots and the exchange server running as a
// process on 127.0.0.1.
#include "pellix/client/client.h"
#include "pellix/exchange_tool.h"
#include "pellix/formmain.h"
#include "pellix/process.h"
#include "platform/codepage.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellixtest {

// A fixed text of the program as the windows show it.
inline std::string J(const char* utf8) { return pellix::JText(utf8); }

// The program's texts are Japanese: the tests run on a Japanese system's code page.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { platform::SetSystemCodePage(platform::CP_JAPANESE); }
    void TearDown() override
    {
        platform::SetSystemCodePage(0);
        form_.reset();
        pellix::CurrentUser().Clear();
        pellix::CurrentHost().clear();
    }
    void StartServer()
    {
        tool_.emplace(StartTool(dir_.path()));
        ASSERT_NE(tool_->port, 0);
        host_ = "127.0.0.1:" + std::to_string(tool_->port);
    }
    // A user made on the server as the registration does it; the issued user ID.
    std::string Register(const std::string& alias, const std::string& password)
    {
        PELLIXU user;
        user.Alias = alias;
        user.Password = STRING(password).ToBase64();
        PELLIXP client(user);
        EXPECT_TRUE(client.Connect(host_.c_str()));
        EXPECT_TRUE(client.Regist(user, nullptr));
        return user.Name;
    }
    TFormMain& Open(const std::vector<std::string>& args = {"-Multi"})
    {
        form_ = std::make_unique<TFormMain>(nullptr, args);
        return *form_;
    }
    // Closes the window as the program's end does (its settings are saved).
    void CloseWindow() { form_.reset(); }
    // Types the login page as a user would and presses the login button.
    void Login(const std::string& alias, const std::string& password, const std::string& host)
    {
        form_->PageControl->SetActivePage(form_->TabSheetRegist);
        form_->EditAlias->SetText(alias);
        if (!password.empty()) {
            form_->EditPassword->SetText("");
            form_->EditPassword->Type(password);
        }
        form_->ComboBoxHost->SetText(host);
        form_->ButtonRegist->Click();
    }
    std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& box : t_.Boxes())
            texts.push_back(box.text);
        return texts;
    }

    halverd::test::TestRoots roots_;
    halverd::test::FormTest t_;
    halverd::test::TempDir dir_{"pellix-window"};
    std::optional<RunningTool> tool_;
    std::string host_;
    std::unique_ptr<TFormMain> form_;
};

} // namespace pellixtest
