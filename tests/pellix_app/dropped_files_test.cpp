// Files dropped on the main window go to the send page: the first one, a shortcut's
// target in its place, and only while the send tab shows and nothing is being sent.
#include "exchange_road.h"

#include "rvl/rvshlink.h"

using halverd::test::DropOnWindow;
using namespace pellixtest;

namespace {

class DroppedFiles : public ExchangeRoad {
protected:
    // A shortcut in the suite's form, named as the desktop names shortcuts.
    std::string WriteShortcut(const std::string& name, const std::string& targetHostPath)
    {
        RVShellLinkData link;
        link.target = pellix::SuitePath(targetHostPath);
        EXPECT_TRUE(RVWriteShellLinkFile(pellix::SuitePath(dir_ / name).c_str(), link));
        return dir_ / name;
    }
    // Runs check while the window's send is under way, then lets the send go on.
    void WhileSending(TFormMain& f, halverd::test::GatedProxy& gate, std::function<void()> check)
    {
        QMetaObject::invokeMethod(qApp, [this, form = QPointer<TFormMain>(&f), &gate, check] {
            if (!form) return;   // the window went before its send began
            if (!form->Sending)
                return WhileSending(*form, gate, check);
            check();
            gate.Open();
        }, Qt::QueuedConnection);
    }
};

TEST_F(DroppedFiles, TheFirstFileOrAShortcutsTargetGoesToTheSendPageWhileItsTabShows)
{
    StartServer();
    Register("ivana", "pw");
    const std::string disc = WriteFile("disc.qmu", Bytes(12345, 'd'));
    const std::string other = WriteFile("other.qmu", Bytes(2500, 'o'));
    std::filesystem::create_directory(dir_ / "folder");

    TFormMain& f = Open();
    f.Show();
    EXPECT_FALSE(DropOnWindow(&f, {disc}));
    EXPECT_EQ(f.ExportFile(), "");

    Login("ivana", "pw", host_);
    ASSERT_TRUE(f.LoggedIn);
    f.PageControl->SetActivePage(f.TabSheetRecv);
    ASSERT_TRUE(DropOnWindow(&f, {disc, other}));
    EXPECT_EQ(f.ExportFile(), pellix::SuitePath(disc));
    EXPECT_EQ(f.PanelFileSize->Caption(), "12");
    EXPECT_EQ(f.PageControl->ActivePage(), f.TabSheetSend);
    // Without addressees there is nobody to send to yet.
    EXPECT_FALSE(f.ButtonSend->Enabled());

    f.ComboBoxSendTo->SetText("ivana");
    ASSERT_TRUE(DropOnWindow(&f, {WriteShortcut("Other.Lnk", other)}));
    EXPECT_EQ(f.ExportFile(), pellix::SuitePath(other));
    EXPECT_EQ(f.PanelFileSize->Caption(), "2");
    EXPECT_TRUE(f.ButtonSend->Enabled());
    // The desktop's own shortcuts, as the suite's installer writes them, too.
    ASSERT_TRUE(DropOnWindow(&f, {WriteShortcut("Disc.desktop", disc)}));
    EXPECT_EQ(f.ExportFile(), pellix::SuitePath(disc));
    ASSERT_TRUE(DropOnWindow(&f, {WriteShortcut("Other.Lnk", other)}));
    EXPECT_EQ(f.ExportFile(), pellix::SuitePath(other));

    // Nothing that is not an existing file replaces the chosen one.
    const struct {
        const char* what;
        std::string hostPath;
    } refused[] = {
        {"folder", dir_ / "folder"},
        {"shortcut to a missing file", WriteShortcut("gone.LNK", dir_ / "gone.qmu")},
        {"shortcut that is no shortcut", WriteFile("plain.lnk", "not a shortcut")},
        {"desktop entry that is none", WriteFile("plain.desktop", "not a shortcut")},
        {"desktop entry of a missing file", WriteShortcut("gone.desktop", dir_ / "gone.qmu")},
        {"shortcut to a folder", WriteShortcut("folder.lnk", dir_ / "folder")},
    };
    for (const auto& row : refused) {
        DropOnWindow(&f, {row.hostPath});
        EXPECT_EQ(f.ExportFile(), pellix::SuitePath(other)) << row.what;
    }

    // What was dropped is what goes.
    t_.AnswerBox(vcl::IDOK);
    f.ButtonSend->Click();
    EXPECT_EQ(BoxTexts().back(), J("送信が完了しました。"));
    PELLIXDS listed = ListedFor("ivana", 1);
    ASSERT_EQ(listed.Count(), 1u);
    EXPECT_EQ(listed[0].FileName, "other.qmu");
    EXPECT_EQ(listed[0].FileSize, 2500u);
}

TEST_F(DroppedFiles, DropsAreRefusedWhileASendRunsAndAfterTheTabsHideAtTheEighthTick)
{
    StartServer();
    Register("jonas", "pw");
    // Larger than the sender's own socket buffer, so the send is still under way at
    // the gate.
    const std::string large = WriteFile("large.qmu", Bytes(16 * 1000 * 1000, 'L'));
    const std::string small = WriteFile("small.qmu", Bytes(100, 's'));
    halverd::test::GatedProxy gate(tool_->port, 100 * 1000);
    TFormMain& f = LoginAs("jonas", gate.Host());
    f.Show();
    f.ComboBoxSendTo->SetText("jonas");
    ASSERT_TRUE(DropOnWindow(&f, {large}));

    bool refusedWhileSending = false;
    WhileSending(f, gate, [&] { refusedWhileSending = !DropOnWindow(&f, {small}); });
    t_.AnswerBox(vcl::IDOK);
    f.ButtonSend->Click();
    EXPECT_EQ(BoxTexts().back(), J("送信が完了しました。"));
    EXPECT_TRUE(refusedWhileSending);
    EXPECT_EQ(f.ExportFile(), pellix::SuitePath(large));
    EXPECT_TRUE(DropOnWindow(&f, {small}));
    EXPECT_EQ(f.ExportFile(), pellix::SuitePath(small));

    // A login that cannot connect hides the tabs; a drop then changes nothing, and
    // from the next eighth tick on the window refuses drops.
    t_.AnswerBox(vcl::IDOK);
    Login("jonas", "pw", "127.0.0.1:1");
    EXPECT_FALSE(f.TabSheetSend->TabVisible());
    DropOnWindow(&f, {large});
    EXPECT_EQ(f.ExportFile(), pellix::SuitePath(small));
    t_.Advance(8 * 1000);
    EXPECT_FALSE(DropOnWindow(&f, {large}));
}

} // namespace
