// Items go from user to user through the main window and the exchange server: sent,
// announced, listed, received, forwarded, deleted, and stopped half-way.
#include "exchange_road.h"

#include "forms/formdummy.h"
#include "common/signal.h"
#include "pellix/formforward.h"
#include "pellix/popupwindow.h"
#include "platform/clock.h"
#include "platform/hostfs.h"
#include "rvl/rvregistry.h"
#include "support/file_size_limit.h"
#include "virtual/format/image_disc.h"

#include <algorithm>
#include <regex>

using namespace pellixtest;
using Texts = std::vector<std::string>;

namespace {

TEST_F(ExchangeRoad, AnItemGoesToTwoUsersIsReceivedForwardedAndDeleted)
{
    StartServer();
    for (const char* alias : {"alice", "bobby", "carla", "dolly"})
        Register(alias, "pw");
    const std::string disc = Bytes(300000, 'a');
    const std::string file = WriteFile("disc.qmu", disc);

    TFormMain& a = LoginAs("alice");
    t_.AnswerBox(vcl::IDOK);
    SendFile(a, "bobby,carla", file, "for you");
    EXPECT_EQ(BoxTexts().back(), J("送信が完了しました。"));
    EXPECT_EQ(a.ComboBoxSendTo->Items()[0], "bobby,carla");
    EXPECT_EQ(a.LabelProgress->Caption(), "");
    EXPECT_EQ(a.ButtonSend->Caption(), J("送信"));
    PELLIXDS listed = ListedFor("carla", 1);
    ASSERT_EQ(listed.Count(), 1u);
    EXPECT_EQ(listed[0].FileName, "disc.qmu");
    EXPECT_EQ(listed[0].FileSize, disc.size());
    EXPECT_EQ(listed[0].Comment, "for you");
    // The sender's own item is listed for him and never announced.
    ListAndSelect(a, 0);
    EXPECT_TRUE(a.PopupWindow()->Notices().empty());
    EXPECT_TRUE(a.ButtonDelete->Enabled());

    TFormMain& b = LoginAs("bobby");
    ListAndSelect(b, 0);
    EXPECT_EQ(Row(b, 0), "alice|bobby,carla|<time>|disc.qmu|300");
    EXPECT_EQ(b.PopupWindow()->Notices(), std::deque<std::string>{"for you"});
    EXPECT_EQ(b.StatusBar->SimpleText(), "for you");
    EXPECT_TRUE(b.ButtonComment->Enabled());
    EXPECT_TRUE(b.ButtonDelete->Enabled());
    EXPECT_TRUE(b.ButtonRecv->Enabled());
    // The notice shows at the notification window's next tick.
    b.PopupWindow()->Timer->Fire();
    EXPECT_EQ(b.PopupWindow()->LabelComment->Caption(), "for you");
    EXPECT_TRUE(b.PopupWindow()->Notices().empty());
    EXPECT_TRUE(b.PopupWindow()->isVisible());

    const std::string received = dir_ / "received.qmu";
    t_.AnswerFile(pellix::SuitePath(received));
    t_.AnswerBox(vcl::IDOK);
    b.ButtonRecv->Click();
    EXPECT_EQ(BoxTexts().back(), J("受信が完了しました。"));
    EXPECT_EQ(ReadHostFile(received), disc);
    EXPECT_EQ(b.PopupWindow()->LabelRecv->Caption(), J("待機中"));
    EXPECT_EQ(b.ButtonRecv->Caption(), J("受信"));
    // The row stays selected: its buttons work without another click.
    EXPECT_TRUE(b.ButtonComment->Enabled());
    EXPECT_TRUE(b.ButtonDelete->Enabled());
    // A row selected without a left click (a right click) enables them as well.
    b.ListView1->ClearSelection();
    EXPECT_FALSE(b.ButtonDelete->Enabled());
    b.ListView1->Items()[0]->SetSelected(true);
    EXPECT_TRUE(b.ButtonComment->Enabled());
    EXPECT_TRUE(b.ButtonDelete->Enabled());

    t_.OnModal<TFormForward>([this](TFormForward& d) {
        EXPECT_EQ(d.EditMessage->Text(), "for you");
        d.ComboBoxSendTo->SetText("dolly");
        d.EditMessage->SetText("have a look");
        t_.AnswerBox(vcl::IDOK);
        d.ButtonOk->Click();
    });
    b.MenuCommForwardClick(nullptr);
    EXPECT_EQ(BoxTexts().back(), J("転送が完了しました。"));
    EXPECT_EQ(b.ComboBoxSendTo->Text(), "dolly");
    EXPECT_EQ(b.LastListTime, 0);
    PELLIXDS forwarded = ListedFor("dolly", 1);
    ASSERT_EQ(forwarded.Count(), 1u);
    EXPECT_EQ(forwarded[0].Comment, "have a look");
    EXPECT_TRUE(forwarded[0].Flags & PELLIXD::FlagForwarded);

    TFormMain& d = LoginAs("dolly");
    ListAndSelect(d, 0);
    EXPECT_EQ(Row(d, 0), "bobby|dolly|<time>|FW:disc.qmu|300");

    TFormMain& a2 = LoginAs("alice");
    ListAndSelect(a2, 0);
    t_.AnswerBox(vcl::IDOK);
    a2.ButtonDelete->Click();
    EXPECT_EQ(BoxTexts().back(), J("削除が完了しました。"));
    EXPECT_EQ(a2.ListView1->Items().Count(), 0);
    // What stays is the forwarded copy, which bobby sent and dolly has.
    EXPECT_EQ(ListFor("carla").Count(), 0u);
    PELLIXDS left = ListFor("bobby");
    ASSERT_EQ(left.Count(), 1u);
    EXPECT_TRUE(left[0].Flags & PELLIXD::FlagForwarded);
    EXPECT_EQ(ListFor("dolly").Count(), 1u);
}

TEST_F(ExchangeRoad, ALargeItemStoppedOnEitherSideLeavesNoHalfItem)
{
    StartServer();
    Register("erika", "pw");
    Register("frank", "pw");
    const std::string large = Bytes(30 * 1000 * 1000, 'L');
    const std::string file = WriteFile("large.qmu", large);

    // Each transfer passes through a gate that holds it after its first megabyte
    // until the stop is pressed, so the stop lands in the middle on any machine.
    halverd::test::GatedProxy sendGate(tool_->port, 1000 * 1000);
    TFormMain& e = LoginAs("erika", sendGate.Host());
    PressWhenMoving(e, e.ButtonSend, sendGate);
    t_.AnswerBox(vcl::IDOK);
    SendFile(e, "frank", file, "");
    EXPECT_EQ(BoxTexts().back(), J("送信は中止されました。"));
    EXPECT_EQ(e.ButtonSend->Caption(), J("送信"));
    EXPECT_FALSE(e.Sending);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ListFor("frank").Count(), 0u);
    EXPECT_EQ(DataFiles(), 0u);

    t_.AnswerBox(vcl::IDOK);
    SendFile(e, "frank", file, "");
    ASSERT_EQ(ListedFor("frank", 1).Count(), 1u);

    halverd::test::GatedProxy recvGate(tool_->port, 1000 * 1000);
    TFormMain& f = LoginAs("frank", recvGate.Host());
    ListAndSelect(f, 0);
    const std::string partial = dir_ / "partial.qmu";
    t_.AnswerFile(pellix::SuitePath(partial));
    PressWhenMoving(f, f.ButtonRecv, recvGate);
    t_.AnswerBox(vcl::IDOK);
    f.ButtonRecv->Click();
    EXPECT_EQ(BoxTexts().back(), J("受信は中止されました。"));
    EXPECT_FALSE(std::filesystem::exists(partial));
    // The item on the server is whole: a second receive gets every byte.
    const std::string whole = dir_ / "whole.qmu";
    t_.AnswerFile(pellix::SuitePath(whole));
    t_.AnswerBox(vcl::IDOK);
    f.ButtonRecv->Click();
    EXPECT_EQ(ReadHostFile(whole), large);
}

// A receive over an existing file replaces it only when the whole item is in: a
// stopped receive, and one whose server goes in the middle, leave the earlier file as
// it was and nothing beside it. The server announces its data file's size, so a
// sparse data file makes the item 2 GiB + 1 or near the largest size without the
// gigabytes: the receive takes the size, and is ended after its first megabyte.
TEST_F(ExchangeRoad, AStoppedOrFailedReceiveLeavesTheEarlierFileAsItWas)
{
    const std::string item = Bytes(100000, 'k');
    SendBetween("kevin", "laura", "item.txt", item);

    // A whole receive keeps the target's mode and writes through a link to the file it
    // names; it clears what a killed receive left in the folder, never a file of such a
    // name that the program did not make.
    const std::string through = dir_ / "through";
    std::filesystem::create_directories(through);
    const std::string target = through + "/keep.txt";
    std::ofstream(target, std::ios::binary) << "earlier contents\n";
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink("keep.txt", through + "/link.txt");
    std::ofstream(through + "/~pellix0001.tmp") << "left by a killed receive";
    {
        platform::hostfs::FolderHold killed;
        ASSERT_TRUE(platform::hostfs::HoldAsMade(through + "/~pellix0001.tmp", killed));
    }
    std::ofstream(through + "/~pellix0002.tmp") << "the user's";
    TFormMain& r = LoginAs("laura");
    ListAndSelect(r, 0);
    t_.AnswerFile(pellix::SuitePath(through + "/link.txt"));
    t_.AnswerBox(vcl::IDOK);   // the overwrite question
    t_.AnswerBox(vcl::IDOK);
    r.ButtonRecv->Click();
    EXPECT_EQ(BoxTexts().back(), J("受信が完了しました。"));
    EXPECT_TRUE(std::filesystem::is_symlink(through + "/link.txt"));
    EXPECT_TRUE(ReadHostFile(target) == item);
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Texts left;
    for (const auto& entry : std::filesystem::directory_iterator(through))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (Texts{"keep.txt", "link.txt", "~pellix0002.tmp"}));
    EXPECT_EQ(ReadHostFile(through + "/~pellix0002.tmp"), "the user's");

    const std::string folder = dir_ / "keep";
    std::filesystem::create_directories(folder);
    const std::string keep = folder + "/keep.txt";
    const std::string earlier = "earlier contents\n";
    enum class End { Whole, Stop, ServerGone };
    struct Case { End end; std::uint64_t size; } cases[] = {
        {End::Whole, item.size()},
        {End::Stop, 2147483649ull},
        {End::ServerGone, 3999999999ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::ofstream(keep, std::ios::binary | std::ios::trunc) << earlier;
        std::filesystem::resize_file(DataFile(), c.size);
        auto names = [&folder] {
            std::vector<std::string> found;
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                found.push_back(entry.path().filename().string());
            std::sort(found.begin(), found.end());
            return found;
        };
        halverd::test::GatedProxy gate(tool_->port, 1000 * 1000);
        TFormMain& l = LoginAs("laura", gate.Host());
        ListAndSelect(l, 0);
        std::string shown;
        std::vector<std::string> meanwhile;
        if (c.end == End::Whole)
            gate.Open();
        else
            WhenMoving(l, gate, [&] {
                shown = l.LabelProgress->Caption();
                meanwhile = names();
                if (c.end == End::Stop) {
                    l.ButtonRecv->Click();
                } else {
                    tool_->child.Kill();
                    tool_->child.Wait();
                }
            });
        t_.AnswerFile(pellix::SuitePath(keep));
        t_.AnswerBox(vcl::IDOK);   // the overwrite question
        t_.AnswerBox(vcl::IDOK);
        l.ButtonRecv->Click();
        const std::string told = BoxTexts().back();
        // Once the box is gone the window still says how the receive ended.
        EXPECT_EQ(l.StatusBar->SimpleText(), c.end == End::Whole ? "" : told);
        // Sizes first: a fragment of the item is too long to be shown.
        const std::string& expected = c.end == End::Whole ? item : earlier;
        EXPECT_EQ(std::filesystem::file_size(keep), expected.size());
        EXPECT_TRUE(ReadHostFile(keep) == expected);
        if (c.end == End::Whole) {
            EXPECT_EQ(told, J("受信が完了しました。"));
            // The overwrite question names the file as the user knows it.
            const std::vector<std::string> boxes = BoxTexts();
            ASSERT_GE(boxes.size(), 2u);
            EXPECT_NE(boxes[boxes.size() - 2].find("\"" + keep + "\""), std::string::npos) << boxes[boxes.size() - 2];
        } else {
            EXPECT_EQ(told.rfind(J(c.end == End::Stop ? "受信は中止されました。" : "受信は失敗しました。"), 0), 0u)
                << told;
            EXPECT_EQ(shown.substr(shown.find('/') + 1), std::to_string(c.size));
            // The item went into a file of the program's own beside the target.
            ASSERT_EQ(meanwhile.size(), 2u);
            EXPECT_EQ(meanwhile[0], "keep.txt");
            EXPECT_TRUE(std::regex_match(meanwhile[1], std::regex("~pellix[0-9A-F]{4}\\.tmp"))) << meanwhile[1];
        }
        EXPECT_EQ(names(), Texts{"keep.txt"});
    }
}

// The save dialog's choice asks the disc rule, as in every program: a receive is not
// saved over a file a disc is made of, and the box says why in the program's words.
TEST_F(ExchangeRoad, AReceiveIsNotSavedOverAFileOfADisc)
{
    SendBetween("kevin", "laura", "item.txt", Bytes(1000, 'k'));
    const std::string disc = dir_ / "Disc";
    const std::string image = dir_ / "disc.iso";
    std::ofstream(image, std::ios::binary) << Bytes(2048 * 20, 'i');
    DiscError error;
    ASSERT_TRUE(MakeImageDisc(disc, image, error));
    const std::string header = ReadHostFile(disc + "/DISCINFO.QMR");
    TFormMain& r = LoginAs("laura");
    ListAndSelect(r, 0);
    const std::size_t before = BoxTexts().size();
    t_.AnswerFile(pellix::SuitePath(disc + "/DISCINFO.QMR"));
    t_.AnswerBox(vcl::IDOK);
    r.ButtonRecv->Click();
    ASSERT_EQ(BoxTexts().size(), before + 1);
    const std::string told = BoxTexts().back();
    EXPECT_NE(told.find(J("仮想ディスクの外の場所を選んでください。")), std::string::npos) << told;
    EXPECT_NE(told.find(disc + "/DISCINFO.QMR"), std::string::npos) << told;
    EXPECT_TRUE(ReadHostFile(disc + "/DISCINFO.QMR") == header);
}

// Every size up to the largest the exchange carries goes through SEND; one above it
// is refused before anything is sent. Sparse files, each send stopped after its first
// megabyte: the server took the request and the window shows the whole size.
TEST_F(ExchangeRoad, FilesUpToTheLargestSizeAreTakenAndALargerOneIsRefusedAtOnce)
{
    StartServer();
    Register("mandy", "pw");
    Register("nigel", "pw");
    const std::uint64_t free = std::filesystem::space(dir_.path()).available;
    const std::uint64_t sizes[] = {2147483649ull, 3999999999ull, 4000000000ull};
    for (const std::uint64_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string file = SparseFile("large-" + std::to_string(size) + ".qmu", size);
        halverd::test::GatedProxy gate(tool_->port, 1000 * 1000);
        TFormMain& m = LoginAs("mandy", gate.Host());
        std::string shown;
        if (size <= 3999999999ull)
            WhenMoving(m, gate, [&] {
                shown = m.LabelProgress->Caption();
                m.ButtonSend->Click();
            });
        t_.AnswerBox(vcl::IDOK);
        SendFile(m, "nigel", file, "");
        const std::string told = BoxTexts().back();
        if (size > 3999999999ull) {
            EXPECT_EQ(told, J("4GB 以上のファイルは送信できません。"));
        } else if (free < 4000000000ull && free < size + 500000000ull) {
            // The server's room for it is this disk's.
            EXPECT_EQ(told, J("サーバの容量が不足しているため、\"") + file + J("\" を送信できませんでした。"));
        } else {
            EXPECT_EQ(told, J("送信は中止されました。"));
            EXPECT_EQ(shown.substr(shown.find('/') + 1), std::to_string(size));
        }
    }
    ExpectNothingDelivered("nigel");
}

// A server whose files may not grow past 200 kB takes the whole body of a larger file
// but cannot keep it: the send is told failed, naming the file, not complete, and
// the status no longer says it runs.
TEST_F(ExchangeRoad, ASendTheServerCouldNotKeepIsToldFailedNamingTheFile)
{
    ASSERT_TRUE(halverd::test::WithFileSizeLimit(200000, [this] { StartServer(); }));
    Register("olive", "pw");
    Register("percy", "pw");
    TFormMain& o = LoginAs("olive");
    std::string status = "(no box)";
    t_.AnswerBoxAfter(vcl::IDOK, [&] { status = o.StatusBar->SimpleText(); });
    const std::string file = WriteFile("large.qmu", Bytes(1000 * 1000, 'o'));
    SendFile(o, "percy", file, "");
    EXPECT_EQ(BoxTexts().back(), J("サーバが保存できなかったため、\"") + file + J("\" を送信できませんでした。"));
    EXPECT_EQ(status, "");
    EXPECT_EQ(o.StatusBar->SimpleText(), BoxTexts().back()) << "said after the box as well";
    EXPECT_EQ(o.LabelProgress->Caption(), "");
    EXPECT_EQ(o.ButtonSend->Caption(), J("送信"));
    EXPECT_FALSE(o.Sending);
    ExpectNothingDelivered("percy");
}

TEST_F(ExchangeRoad, ExitingDuringASendStopsItWithoutTellingOfACompletion)
{
    std::optional<halverd::test::GatedProxy> held;
    std::string file;
    TFormMain& g = GinnyBehindAGate(held, file);
    halverd::test::GatedProxy& gate = *held;
    WhenMoving(g, gate, [this, &g] {
        t_.AnswerBox(vcl::IDOK);
        g.MenuFileExitClick(nullptr);
    });
    SendFile(g, "holly", file, "");
    EXPECT_EQ(BoxTexts(), Texts{J("送信処理を中止しても良いですか?")});
    EXPECT_FALSE(g.Sending);
    EXPECT_EQ(g.ButtonSend->Caption(), J("送信"));
    ExpectNothingDelivered("holly");
}

// The program's end during a send: the desktop's logout ends it with SIGTERM, which
// terminates the loop, and another program (the installer, an update) with WM_QUIT at
// its hidden window, which ends it the same way. A running send stops as a close
// stops it, and nothing is told complete.
struct EndDuringASend {
    const char* kind;
    std::function<void()> end;
};

void PrintTo(const EndDuringASend& end, std::ostream* out) { *out << end.kind; }

class ExchangeRoadEnd : public ExchangeRoad, public ::testing::WithParamInterface<EndDuringASend> {};

TEST_P(ExchangeRoadEnd, StopsTheSend)
{
    std::optional<halverd::test::GatedProxy> held;
    std::string file;
    TFormMain& g = GinnyBehindAGate(held, file);
    TFormDummy hidden(&g, kPellixWindowTitle);
    halverd::test::GatedProxy& gate = *held;
    // The gate stays shut: only a send that goes on after the end would get past it,
    // and that one is let through after a long while, to be caught delivered.
    WhenMoving(g, gate, GetParam().end, false);
    std::atomic<bool> returned{false};
    std::thread opener([&] {
        for (int i = 0; i < 600 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Open();
    });
    SendFile(g, "holly", file, "");
    returned = true;
    opener.join();
    EXPECT_EQ(BoxTexts(), Texts{});
    EXPECT_FALSE(g.Sending);
    ExpectNothingDelivered("holly");
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ExchangeRoadEnd,
    ::testing::Values(EndDuringASend{"Signal", [] { vcl::Application->Terminate(); }},
                      EndDuringASend{"QuitAtTheHiddenWindow",
                                     [] {
                                         platform::PostMessage(platform::FindWindow("TFormDummy", kPellixWindowTitle),
                                                               platform::WM_QUIT, 0, 0);
                                     }}),
    [](const ::testing::TestParamInfo<EndDuringASend>& row) { return std::string(row.param.kind); });

TEST_F(MainWindow, CancelOnTheExitQuestionOfAHiddenWindowShowsTheNotificationWindow)
{
    StartServer();
    Register("irene", "pw");
    TFormMain& f = Open();
    Login("irene", "pw", host_);
    ASSERT_TRUE(f.LoggedIn);
    f.Sending = true;   // as while a send runs
    f.Hide();
    f.PopupWindow()->Hide();
    t_.AnswerBox(vcl::IDCANCEL);
    f.MenuFileExitClick(nullptr);
    EXPECT_EQ(BoxTexts(), Texts{J("送信処理を中止しても良いですか?")});
    EXPECT_TRUE(f.PopupWindow()->isVisible());
    f.Sending = false;
}

// mirel's hidden window, as the running mirel has it.
struct MirelWindow : vcl::TForm, TSuiteMessageHandler {
    MirelWindow() : dummy(this, "KAVRIN Virtual Disc") {}
    void HandleSuiteMessage(platform::UINT msg, platform::WPARAM, platform::LPARAM lParam) override
    {
        if (msg == WM_MIREL_NEWDISC)
            archives.push_back(TakeAtomText(lParam));
    }
    TFormDummy dummy;
    std::vector<std::string> archives;
};

TEST_F(ExchangeRoad, AnArchiveReceivedWhileMirelRunsGoesToItsImport)
{
    const std::string disc = Bytes(5000, 'm');
    SendBetween("gerda", "harry", "Gamma.QMU", disc);

    const std::string folder = dir_ / "mirel";
    std::filesystem::create_directories(folder);
    RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
    ASSERT_TRUE(key.CreateKey(kPellixKey));
    key.WriteString("DefaultMirelPath", pellix::SuitePath(folder).c_str());
    MirelWindow mirel;
    TFormMain& h = LoginAs("harry");
    ListAndSelect(h, 0);
    h.ButtonRecv->Click();
    for (int i = 0; i < 100 && mirel.archives.empty(); ++i)
        t_.Pump();
    EXPECT_EQ(ReadHostFile(folder + "/$temp$$$.qmu"), disc);
    ASSERT_EQ(mirel.archives.size(), 1u);
    EXPECT_EQ(mirel.archives[0], pellix::SuitePath(folder) + "\\$temp$$$.qmu");
    EXPECT_TRUE(t_.FileDialogs().empty());
    EXPECT_TRUE(t_.Boxes().size() == 1u);   // the sender's completion only
}

// Once a transfer has ended, the window's status line and the notice no longer say it
// runs while a box tells how it ended: a send done, a receive stopped, a receive the
// disk has no room for, whose box also says which file could not be written and why.
TEST_F(ExchangeRoad, WhenATransferEndsTheStatusAndTheNoticeNoLongerSayItRuns)
{
    StartServer();
    Register("mona", "pw");
    Register("nils", "pw");
    struct Seen {
        std::string status, notice;
    };
    auto seen = [](TFormMain& f, Seen& into) {
        return [&f, &into] {
            into.status = f.StatusBar->SimpleText();
            into.notice = f.PopupWindow()->LabelRecv->Caption();
        };
    };

    Seen sent;
    TFormMain& m = LoginAs("mona");
    t_.AnswerBoxAfter(vcl::IDOK, seen(m, sent));
    SendFile(m, "nils", WriteFile("item.bin", Bytes(3 * 1000 * 1000, 'm')), "");
    EXPECT_EQ(BoxTexts().back(), J("送信が完了しました。"));
    EXPECT_EQ(sent.status, "");
    ASSERT_EQ(ListedFor("nils", 1).Count(), 1u);

    Seen stopped;
    halverd::test::GatedProxy gate(tool_->port, 1000 * 1000);
    TFormMain& n = LoginAs("nils", gate.Host());
    ListAndSelect(n, 0);
    t_.AnswerFile(pellix::SuitePath(dir_ / "stopped.bin"));
    PressWhenMoving(n, n.ButtonRecv, gate);
    t_.AnswerBoxAfter(vcl::IDOK, seen(n, stopped));
    n.ButtonRecv->Click();
    EXPECT_EQ(BoxTexts().back(), J("受信は中止されました。"));
    EXPECT_EQ(stopped.status, "");
    EXPECT_EQ(stopped.notice, J("待機中"));

    Seen failed;
    TFormMain& again = LoginAs("nils");
    ListAndSelect(again, 0);
    const std::string target = dir_ / "nospace.bin";
    t_.AnswerFile(pellix::SuitePath(target));
    t_.AnswerBoxAfter(vcl::IDOK, seen(again, failed));
    ASSERT_TRUE(halverd::test::WithFileSizeLimit(100000, [&] { again.ButtonRecv->Click(); }));
    EXPECT_EQ(BoxTexts().back(), J("受信は失敗しました。\"") + target + J("\" は、このディスクに書き込める大きさを超えます。"));
    EXPECT_EQ(failed.status, "");
    EXPECT_EQ(failed.notice, J("待機中"));
}

} // namespace
