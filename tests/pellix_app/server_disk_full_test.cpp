// A server whose disk has no room left refuses a send before its body goes: the box
// names the file that was not sent and says why.
#include "exchange_road.h"

using namespace pellixtest;

namespace {

TEST_F(ExchangeRoad, ASendRefusedForTheServersFullDiskNamesTheFile)
{
    if (!CanMountPrivately())
        GTEST_SKIP() << "no user and mount namespaces here";
    const std::string folder = dir_ / "server";
    std::filesystem::create_directories(folder);
    tool_.emplace(StartToolOnASmallDisk(folder, 4 * 1024 * 1024));
    ASSERT_NE(tool_->port, 0);
    host_ = "127.0.0.1:" + std::to_string(tool_->port);
    Register("sally", "pw");
    Register("tommy", "pw");
    TFormMain& s = LoginAs("sally");
    const std::string file = WriteFile("disc.qmu", Bytes(3000, 's'));
    t_.AnswerBox(vcl::IDOK);
    SendFile(s, "tommy", file, "");
    EXPECT_EQ(BoxTexts().back(), J("サーバの容量が不足しているため、\"") + file + J("\" を送信できませんでした。"));
    EXPECT_EQ(s.StatusBar->SimpleText(), "");
    EXPECT_EQ(ListFor("tommy").Count(), 0u);
}

} // namespace
