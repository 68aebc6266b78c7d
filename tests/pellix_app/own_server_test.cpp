// The own exchange server that pellix starts from its settings.
#include "main_window_fixture.h"
#include "own_server_port.h"

#include "pellix/arguments.h"
#include "pellix/server/service.h"
#include "rvl/rvregistry.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace pellixtest;

namespace {

TEST_F(MainWindow, TheOwnServerStartedFromTheSettingsServesAnotherPellix)
{
    OwnServerPort port;
    PELLIXPSD service;
    pellix::SetOwnServer(&service, nullptr);
    const std::string folder = dir_ / "own";
    RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
    ASSERT_TRUE(key.CreateKey(kPellixKey));
    key.WriteInt("MyServerRun", 1);
    key.WriteString("MyServerDirectory", pellix::SuitePath(folder).c_str());
    TFormMain& f = Open();
    for (int i = 0; i < 200 && service.ListeningPort() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_NE(service.ListeningPort(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/data"));

    // Another pellix of this computer registers there and logs in by "myserver".
    host_ = "myserver";
    Register("visitor", "pw");
    Login("visitor", "pw", "myserver");
    EXPECT_TRUE(f.LoggedIn);
    EXPECT_TRUE(f.RefreshItemList());
    // The server keeps its users in its folder.
    EXPECT_TRUE(service.Users().Save(true));
    EXPECT_TRUE(std::filesystem::exists(folder + "/myserver.usr"));
    service.Stop();
    pellix::SetOwnServer(nullptr, nullptr);
}

// A folder another server serves is not taken: the own server does not start, and
// the user learns which folder and why.
TEST_F(MainWindow, TheOwnServerLeavesAFolderAnotherServerServesAndSaysSo)
{
    const std::string folder = dir_ / "own";
    PELLIXS settings;
    ASSERT_TRUE(settings.SetOwnServer(folder.c_str(), "localhost", ""));
    settings.Port = 0;
    PELLIXPSD other;
    other.Configure(settings);
    ASSERT_TRUE(other.Start());

    PELLIXPSD service;
    pellix::SetOwnServer(&service, nullptr);
    RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
    ASSERT_TRUE(key.CreateKey(kPellixKey));
    key.WriteInt("MyServerRun", 1);
    key.WriteString("MyServerDirectory", pellix::SuitePath(folder).c_str());
    t_.AnswerBox(vcl::IDOK);
    Open();
    EXPECT_FALSE(service.IsRunning());
    EXPECT_EQ(service.ListeningPort(), 0);
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), J("フォルダー \"") + folder +
                                     J("\" は実行中の別のサーバが使用しているため、マイサーバを開始できません。"));
    pellix::SetOwnServer(nullptr, nullptr);
}

} // namespace
