// The disc window's Start ostrel in custom mode: the argument follows the selected
// drive's disc (the virtual recorder's disc to add to, another drive's disc to copy),
// a closed disc is offered to be opened again, and a disc the writer cannot take is
// refused with a box and starts nothing. ostrel is a stand-in beside mirel that logs
// its arguments and says it has shown itself, as the real one does by its run state.
#include "mountdisc_fixture.h"
#include "started_log.h"

#include "common/runstatus.h"
#include "mirel/programs.h"
#include "platform/msgbox.h"
#include "platform/vcl/paths.h"
#include "scsi/drives.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using halverd::test::Quote;
using halverd::test::RunCapture;
using halverd::test::WriteFile;
using mireltest::MountDisc_;
namespace fs = std::filesystem;

class StartOstrel_ : public MountDisc_ {
protected:
    void SetUp() override
    {
        MountDisc_::SetUp();
        if (HasFatalFailure()) return;
        testProgram_ = ProgramPath();
        const std::string bin = roots_.scratch() + "/bin";
        fs::create_directories(bin);
        WriteFile(bin + "/ostrel", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> " + Quote(started.Path()) +
                                       "; done\necho -- >> " + Quote(started.Path()) + "\nexec " + REGTOOL_PATH +
                                       " set 'HKCU\\Software\\KAVRIN\\Ostrel' RunStatus dword 19\n");
        fs::permissions(bin + "/ostrel", fs::perms::owner_all);
        SetProgramPath(WinForm(bin + "/mirel"));
        for (int i = 0; i < form->Drives().Count(); ++i)
            if (Drive(i)->Drive()->IsVirtualRecorder()) recorder = i;
            else other = i;
        ASSERT_GE(recorder, 0);
        ASSERT_GE(other, 0);
    }
    void TearDown() override
    {
        SetProgramPath(testProgram_);
        MountDisc_::TearDown();
    }
    // Start ostrel pressed in the shown window with the drive (or none) selected; the
    // arguments ostrel got, or none when it was not started.
    std::vector<std::string> Start(int drive, RVQuarn* disc = nullptr, const std::function<void()>& before = {})
    {
        form->ShowWindows(true);
        TFormMountDisc* w = FormMountDisc;
        EXPECT_NE(w, nullptr);
        if (!w) return {};
        w->ListViewDrive->SetSelected(drive < 0 ? nullptr : w->ListViewDrive->Items()[drive]);
        w->ListViewDisc->SetSelected(nullptr);
        vcl::TListItems& items = w->ListViewDisc->Items();
        for (int i = 0; disc && i < items.Count(); ++i)
            if (w->RecordOfItem(items[i]) == disc) w->ListViewDisc->SetSelected(items[i]);
        if (before) before();
        const std::size_t logged = started.Logged(0).size();
        w->SpdBtnWriter->Click();
        if ((GetOstrelRunStatus() & 0xFFFF) != RUNSTATUS_ACTIVE) {
            EXPECT_EQ(FormMountDisc, w);
            EXPECT_TRUE(w->isVisible());
            return {};
        }
        // mirel hides once ostrel has shown itself; ostrel's end is its run state 0.
        for (int i = 0; i < 100 && FormMountDisc; ++i) WaitPumping(20);
        EXPECT_EQ(FormMountDisc, nullptr);
        EXPECT_TRUE(WriteRunStatus(LangText(21), RUNSTATUS_STOPPED));
        std::vector<std::string> seen = started.Logged(logged + 1);
        std::vector<std::string> args(seen.begin() + static_cast<std::ptrdiff_t>(logged), seen.end());
        if (!args.empty() && args.back() == "--") args.pop_back();
        return args;
    }
    // A closed disc of two one-second tones from sox, written in one go or not.
    RVQuarn* AudioDisc(const std::string& name, bool atOnce) { return Built("audio", Tones(name), name, atOnce); }
    // A data disc of more than 330,000 blocks: a small ISO image grown sparse to 700 MB.
    RVQuarn* FullDisc(const std::string& name)
    {
        const std::string source = roots_.scratch() + "/" + name + " image";
        fs::create_directories(source);
        const std::string iso = source + "/full.iso";
        int code = -1;
        const std::string out = RunCapture("xorriso -as mkisofs -quiet -V FULL -o " + Quote(iso) + " " +
                                               Quote(roots_.scratch() + "/bin") + " 2>&1",
                                           &code);
        EXPECT_EQ(code, 0) << out;
        fs::resize_file(iso, 700ll * 1024 * 1024);
        return Built("image", source, name, false);
    }
    RVQuarn* Built(const char* how, const std::string& source, const std::string& name, bool atOnce)
    {
        const std::string folder = BuildDisc(how, source, name);
        // The disc flags (header byte 140): bit 2 for a disc written in one go.
        std::fstream header(folder + "/DISCINFO.QMR", std::ios::in | std::ios::out | std::ios::binary);
        header.seekg(140);
        char flags = 0;
        header.get(flags);
        flags = static_cast<char>(atOnce ? flags | 0x04 : flags & ~0x04);
        header.seekp(140);
        header.put(flags);
        header.close();
        return form->Discs().Add(folder);
    }
    // Mounted, and ready as a drive the user picks a while later.
    bool Load(RVQuarn* disc, int drive)
    {
        return form->MountDisc(disc, Drive(drive)) && Drive(drive)->WaitLoaded(5000) &&
               Drive(drive)->Drive()->IsReady(5);
    }
    std::string Id(int drive)
    {
        char id[8];
        std::snprintf(id, sizeof id, "%04X", Drive(drive)->Drive()->DeviceId);
        return id;
    }

    mireltest::StartedLog started{roots_.scratch() + "/ostrel.log"};
    std::string testProgram_;
    int recorder = -1, other = -1;
};

using Args = std::vector<std::string>;

TEST_F(StartOstrel_, TheRecordersClosedAudioDiscIsOpenedAgainAndNamed)
{
    RVQuarn* songs = AudioDisc("Songs", false);
    ASSERT_NE(songs, nullptr);
    ASSERT_TRUE(Load(songs, recorder));
    ASSERT_TRUE(Drive(recorder)->Drive()->IsDiscClosed());

    // Outside custom mode ostrel gets nothing to go by.
    EXPECT_EQ(Start(recorder), Args{"-OnMirel"});
    EXPECT_TRUE(t->Boxes().empty());

    mireltest::CustomModeOn custom;
    t->AnswerBox(platform::IDCANCEL);
    EXPECT_EQ(Start(recorder), (Args{"-OnMirel", "-Custom", "Mode=AudioCd"}));
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#523");
    EXPECT_TRUE(Drive(recorder)->Drive()->IsDiscClosed());

    t->AnswerBox(platform::IDOK);
    EXPECT_EQ(Start(recorder), (Args{"-OnMirel", "-Custom", "Mode=AudioCd"}));
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[1].text, "#523");
    // The adapter answers for the disc opened again.
    Drive(recorder)->Drive()->InvalidateCache();
    EXPECT_FALSE(Drive(recorder)->Drive()->IsDiscClosed());
    EmptyDrives();
}

// Discs ostrel cannot take from the selected drive: a box says why and ostrel does not
// start; a disc of another drive is named as the source of a copy.
TEST_F(StartOstrel_, DiscsTheWriterCannotTakeAreRefusedAndOthersNamedAsSource)
{
    mireltest::CustomModeOn custom;
    RVQuarn* full = FullDisc("Full");
    ASSERT_NE(full, nullptr);
    ASSERT_TRUE(Load(full, recorder));
    t->AnswerBox(platform::IDOK);
    EXPECT_EQ(Start(recorder), Args{});
    ASSERT_EQ(t->Boxes().size(), 1u);
    EXPECT_EQ(t->Boxes()[0].text, "#965");

    RVQuarn* once = AudioDisc("Once", true);
    ASSERT_TRUE(Load(once, recorder));
    t->AnswerBox(platform::IDOK);
    EXPECT_EQ(Start(recorder), Args{});
    ASSERT_EQ(t->Boxes().size(), 2u);
    EXPECT_EQ(t->Boxes()[1].text, "#966");

    // In another drive the data disc is a copy's source; a photo CD is not.
    RVQuarn* data = Disc("Data");
    ASSERT_TRUE(Load(data, other));
    EXPECT_EQ(Start(other), (Args{"-OnMirel", "-Custom", "Mode=DataCd", "SrcDrive=" + Id(other)}));
    t->AnswerBox(platform::IDOK);
    EXPECT_EQ(Start(other, nullptr, [&] { data->GetCdType(0x40); }), Args{});
    ASSERT_EQ(t->Boxes().size(), 3u);
    EXPECT_EQ(t->Boxes()[2].text, "#967");

    // Without a drive's disc the selected disc and drive are named.
    EmptyDrives();
    EXPECT_EQ(Start(other, data, [&] { data->GetCdType(0x40); }),
              (Args{"-OnMirel", "-Custom", "Mode=PhotoCd", "Drive=" + Id(other)}));
    EXPECT_EQ(t->Boxes().size(), 3u);
}

} // namespace
