// Another computer's disc published in the media information folder: mirel mounts it
// only within the use its owner allows, asks for the published password, counts its
// use in the catalogue while a drive holds it and gives the use back on eject or, on
// the main timer, when no drive holds it any more.
#include "mainform_fixture.h"

#include "mediainfo/mediainfo.h"
#include "mirel/mountdisc.h"
#include "mirel/password.h"
#include "platform/roots.h"
#include "rvl/rvini.h"

#include <ctime>

namespace {

using halverd::test::WriteFile;
using mireltest::MainForm_;

constexpr const char* kOwner = "OTHERPC";

class Access_ : public MainForm_ {
protected:
    // The disc Shared of OTHERPC on the rack, published with a use limit of one and a
    // password in a media information folder that mirel has loaded.
    void Publish()
    {
        disc = Disc("Shared");
        ASSERT_NE(disc, nullptr);
        disc->SetOwner(kOwner);
        const std::string media = roots_.scratch() + "/media";
        std::filesystem::create_directories(media);
        ASSERT_TRUE(WriteFile(media + "/" + MEDIAINFO_CATALOGUE, "[CONFIG]\r\nOwner=OTHERPC\r\nName=Shared\r\n"));
        folder = WinForm(media);
        {
            // OTHERPC publishes its disc: each computer writes its own entries.
            halverd::test::ScopedEnv other("HALVERD_COMPUTERNAME", kOwner);
            RVMediaInfo publisher;
            ASSERT_TRUE(publisher.SetPath(folder));
            auto entry = std::make_unique<RVMediaItem>();
            entry->Name = "Shared";
            entry->Owner = kOwner;
            entry->Folder = "\\\\OTHERPC\\DISCS\\Shared";
            entry->Type = "DataCd";
            entry->Stamp = std::time(nullptr);
            entry->AccessLimit = 1;
            entry->SetPassword("Secret7");
            ASSERT_NE(publisher.AddItem(std::move(entry)), nullptr) << std::hex << publisher.LastError();
        }
        ASSERT_TRUE(form->MediaInfo()->SetPath(folder));
        ASSERT_TRUE(form->MediaInfo()->Load());
        item = form->MediaInfo()->FindById("Shared@OTHERPC");
        ASSERT_NE(item, nullptr);
    }
    std::string Value(const char* key)
    {
        char value[128] = {};
        RVIniCtrl(folder + "\\" + MEDIAINFO_CATALOGUE).GetStr(item->Id.c_str(), key, value, sizeof value);
        return value;
    }
    void Set(const char* key, const std::string& value)
    {
        RVIniCtrl(folder + "\\" + MEDIAINFO_CATALOGUE).WriteString(item->Id.c_str(), key, value.c_str());
    }
    void Forget(const char* key)
    {
        RVIniCtrl ini(folder + "\\" + MEDIAINFO_CATALOGUE);
        ini.Select(item->Id.c_str());
        ini.DeleteKey(key);
    }
    std::string Mine() { return "Computer" + platform::ComputerName(); }

    RVQuarn* disc = nullptr;
    RVMediaItem* item = nullptr;
    std::string folder;
};

TEST_F(Access_, APublishedDiscIsMountedWithinItsOwnersLimitAndItsUseGivenBack)
{
    Publish();
    form->ShowWindows(true);   // a user at the disc window hears why a mount is refused
    ASSERT_NE(FormMountDisc, nullptr);

    // Refused: another computer uses the disc's one use; the disc is no longer
    // published; its owner does not permit it.
    for (int i = 0; i < 3; ++i) t->AnswerBox(vcl::IDOK);
    Set("ComputerPC3", std::to_string(std::time(nullptr)));
    Set("AccessCount", "1");
    EXPECT_FALSE(form->MountDisc(disc, Drive(0)));
    Forget("ComputerPC3");
    Set("AccessCount", "0");
    Set("Stamp", "0");
    EXPECT_FALSE(form->MountDisc(disc, Drive(0)));
    Set("Stamp", std::to_string(std::time(nullptr)));
    Set("PermitLevel", "100000");
    EXPECT_FALSE(form->MountDisc(disc, Drive(0)));
    Forget("PermitLevel");
    ASSERT_EQ(t->Boxes().size(), 3u);
    EXPECT_EQ(t->Boxes()[0].text, "#880");
    EXPECT_EQ(t->Boxes()[1].text, "#878 Shared");
    EXPECT_EQ(t->Boxes()[2].text, "#873");
    EXPECT_EQ(Drive(0)->MountedDisc(), nullptr);
    EXPECT_EQ(Value("AccessCount"), "0");

    // A cancelled password gives the use back. The published one opens the disc only
    // when its owner says so, and OTHERPC does not answer: this computer never decides
    // by itself from the catalogue, and says the password went unchecked, not wrong.
    t->OnModal<TFormPassword>([](TFormPassword& f) { f.ButtonCancel->Click(); });
    EXPECT_FALSE(form->MountDisc(disc, Drive(0)));
    EXPECT_EQ(Value("AccessCount"), "0");
    EXPECT_EQ(Value(Mine().c_str()), "");
    t->AnswerBox(vcl::IDOK);
    t->OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type("Secret7");
        f.ButtonOk->Click();
        EXPECT_EQ(f.ModalResult(), vcl::mrNone);
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(form->MountDisc(disc, Drive(0)));
    ASSERT_EQ(t->Boxes().size(), 4u);
    EXPECT_EQ(t->Boxes()[3].text, "#2041 Shared");
    EXPECT_EQ(Value("AccessCount"), "0");

    // Published without a password, the disc mounts and its use is counted.
    Forget("Password");
    ASSERT_TRUE(form->MediaInfo()->Load());
    ASSERT_TRUE(form->MountDisc(disc, Drive(0)));
    EXPECT_EQ(Value("AccessCount"), "1");
    EXPECT_NE(Value(Mine().c_str()), "");

    // The timer keeps the use of a disc a drive holds; an eject gives it back.
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(Value("AccessCount"), "1");
    ASSERT_TRUE(form->MountDisc(nullptr, Drive(0)));
    EXPECT_EQ(Value("AccessCount"), "0");
    EXPECT_EQ(Value(Mine().c_str()), "");
    EXPECT_EQ(t->Boxes().size(), 4u);
}

TEST_F(Access_, TheTimerGivesBackTheUseOfADiscNoDriveHolds)
{
    Publish();
    ASSERT_TRUE(form->MediaInfo()->AcquireItem(item)) << std::hex << form->MediaInfo()->LastError();
    EXPECT_EQ(Value("AccessCount"), "1");
    Tick();
    EXPECT_EQ(Value("AccessCount"), "0");
    EXPECT_FALSE(item->InUse());
}

} // namespace
