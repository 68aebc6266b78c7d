// Publishing discs of the rack in a media information folder of this computer: the
// catalogue's entry (read back with Python's INI reader), the disc's share, the
// anonymous list on NT, and every step taken back.
#include "dialog_fixture.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "mediainfo/mediainfo.h"
#include "mirel/mediafolder.h"
#include "mirel/mmdconfig.h"
#include "mirel/netpublish.h"
#include "mirel/password.h"
#include "platform/msgbox.h"
#include "platform/shares.h"
#include "rvl/rvregistry.h"
#include "support/run_capture.h"
#include "support/scoped_9x.h"
#include "virtual/Vdcls.h"

#include <filesystem>

namespace {

using halverd::test::HostOf;

constexpr const char* kLanman = "System\\CurrentControlSet\\Services\\LanmanServer\\Parameters";

std::vector<std::string> Anonymous()
{
    RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, nullptr);
    RVStrs list;
    std::vector<std::string> out;
    if (key.OpenKey(platform::HKEY_LOCAL_MACHINE, kLanman) && key.ReadStrings("NullSessionShares", list))
        for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

std::vector<std::string> Shares()
{
    std::vector<platform::ShareEntry> shares;
    platform::NetShareEnum("", shares);
    std::vector<std::string> names;
    for (const auto& share : shares) names.push_back(share.name);
    return names;
}

bool Has(const std::vector<std::string>& list, const std::string& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

class Publish_ : public mireltest::MirelDialogTest {
protected:
    void SetUp() override
    {
        MirelDialogTest::SetUp();
        if (HasFatalFailure()) return;
        CreateKey(22);
        std::filesystem::create_directories(HostOf("C:\\MI"));
        ASSERT_TRUE(WriteFirstCatalogue("C:\\MI", "TESTPC", "MI", "Shared"));
        ASSERT_EQ(platform::NetShareAdd({"MI", "C:\\MI", "", 0}), 0u);
        ASSERT_TRUE(catalogue.SetPath("C:\\MI"));
        RVRegistry2 lanman(platform::HKEY_LOCAL_MACHINE, nullptr);
        ASSERT_TRUE(lanman.OpenKey(platform::HKEY_LOCAL_MACHINE, kLanman, true));
        RVStrs list;
        list.Add("OTHER");
        ASSERT_TRUE(lanman.WriteStrings("NullSessionShares", list));
    }
    void TearDown() override
    {
        CustomMode = false;
        MirelDialogTest::TearDown();
    }
    // A blank disc in a new folder of C:.
    void Make(RVQuarn& disc, const std::string& parent, const std::string& name)
    {
        std::filesystem::create_directories(HostOf(parent));
        ASSERT_TRUE(disc.Create(parent, name, 0)) << name;
    }
    void AcceptSettings()
    {
        t.OnModal<TFormMmdConfig>([](TFormMmdConfig& f) { f.ButtonOk->Click(); });
    }
    // The catalogue's section of the disc, as Python's INI reader sees it.
    std::string Section(const std::string& id)
    {
        return halverd::test::RunCapture(
            "python3 -c " +
            halverd::test::Quote("import configparser,sys\nc=configparser.ConfigParser(interpolation=None)\n"
                                 "c.optionxform=str\nc.read(sys.argv[1])\ns=sys.argv[2]\n"
                                 "print(c[s]['Name'],c[s]['Owner'],c[s]['Path'],sep='|') if s in c else print('-')") +
            " " + halverd::test::Quote(HostOf("C:\\MI\\MEDIAINF.INI")) + " " + halverd::test::Quote(id));
    }
    RVMediaInfo catalogue;
};

} // namespace

TEST_F(Publish_, AFolderSharedAloneIsOpenedAndClosedAgainOnNt)
{
    RVQuarn disc;
    Make(disc, "C:\\Own", "Alpha");
    ASSERT_EQ(platform::NetShareAdd({"Alpha", "C:\\Own\\Alpha", "", 0}), 0u);   // the user's share
    AcceptSettings();
    RVMediaItem* entry = PublishDisc(catalogue, disc);
    ASSERT_NE(entry, nullptr) << std::hex << catalogue.LastError();
    EXPECT_EQ(Section("Alpha@TESTPC"), "Alpha|TESTPC|\\\\TESTPC\\Alpha\n");
    EXPECT_EQ(Anonymous(), (std::vector<std::string>{"OTHER", "Alpha"}));
    EXPECT_EQ(disc.ShareName(), "Alpha");

    // Twice: refused, nothing changes.
    t.AnswerBox(platform::IDOK);
    EXPECT_EQ(PublishDisc(catalogue, disc), nullptr);
    EXPECT_EQ(catalogue.LastError(), 0x8008);
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].text, "#853");

    // Unpublished: the anonymous entry goes, the user's share stays.
    ASSERT_TRUE(UnpublishDisc(catalogue, disc));
    EXPECT_EQ(Section("Alpha@TESTPC"), "-\n");
    EXPECT_EQ(Anonymous(), std::vector<std::string>{"OTHER"});
    EXPECT_TRUE(Has(Shares(), "Alpha"));
    EXPECT_EQ(disc.ShareName(), "");
    EXPECT_FALSE(UnpublishDisc(catalogue, disc));
    EXPECT_EQ(catalogue.LastError(), 0x8010);
}

TEST_F(Publish_, AShareHoldingMoreThanTheDiscIsNeverOpened)
{
    RVQuarn disc;
    Make(disc, "C:\\Discs", "Beta");
    ASSERT_EQ(platform::NetShareAdd({"DISCS", "C:\\Discs", "", 0}), 0u);
    // Already listed by the administrator, in another case: kept after unpublishing.
    {
        RVRegistry2 lanman(platform::HKEY_LOCAL_MACHINE, nullptr);
        ASSERT_TRUE(lanman.OpenKey(platform::HKEY_LOCAL_MACHINE, kLanman));
        RVStrs list;
        list.Add("OTHER");
        list.Add("discs");
        ASSERT_TRUE(lanman.WriteStrings("NullSessionShares", list));
    }
    AcceptSettings();
    ASSERT_NE(PublishDisc(catalogue, disc), nullptr) << std::hex << catalogue.LastError();
    EXPECT_EQ(Section("Beta@TESTPC"), "Beta|TESTPC|\\\\TESTPC\\DISCS\\Beta\n");
    EXPECT_EQ(Anonymous(), (std::vector<std::string>{"OTHER", "discs"}));
    ASSERT_TRUE(UnpublishDisc(catalogue, disc));
    EXPECT_EQ(Anonymous(), (std::vector<std::string>{"OTHER", "discs"}));
    EXPECT_TRUE(Has(Shares(), "DISCS"));
}

TEST_F(Publish_, AShareMadeForAPublicationThatFailsIsTakenBack)
{
    halverd::test::Scoped9x windows98;   // whose share library can add shares
    CustomMode = true;
    RVQuarn disc;
    Make(disc, "C:\\Plain", "Gamma");
    std::filesystem::create_directories(HostOf("C:\\Elsewhere"));
    ASSERT_EQ(platform::NetShareAdd({"Gamma", "C:\\Elsewhere", "", 0}), 0u);   // the name is taken
    disc.SetPassword("Old1");
    // Shared as MIREL000, then the settings are cancelled: the share goes again.
    t.AnswerBox(platform::IDYES);
    t.AnswerBox(platform::IDOK);
    t.OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type("Old1");
        f.ButtonOk->Click();
    });
    t.OnModal<TFormMmdConfig>([](TFormMmdConfig& f) {
        EXPECT_TRUE(Has(Shares(), "MIREL000"));
        f.CheckBoxPassword->Click();
        f.ButtonCancel->Click();
    });
    EXPECT_EQ(PublishDisc(catalogue, disc), nullptr);
    ASSERT_GE(t.Boxes().size(), 2u);
    EXPECT_EQ(t.Boxes()[0].text, "#852 C:\\Plain\\Gamma");
    EXPECT_EQ(t.Boxes()[1].text, "#843 C:\\Plain\\Gamma Gamma");
    EXPECT_FALSE(Has(Shares(), "MIREL000"));
    EXPECT_EQ(disc.ShareName(), "");
    EXPECT_EQ(disc.Password(), "Old1");
    EXPECT_EQ(Section("Gamma@TESTPC"), "-\n");

    // Published: the share mirel made is removed when unpublishing; the user's stays.
    t.AnswerBox(platform::IDYES);
    t.AnswerBox(platform::IDOK);
    t.OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type("Old1");
        f.ButtonOk->Click();
    });
    AcceptSettings();
    ASSERT_NE(PublishDisc(catalogue, disc), nullptr) << std::hex << catalogue.LastError();
    EXPECT_EQ(disc.ShareName(), "MIREL000");
    EXPECT_EQ(Section("Gamma@TESTPC"), "Gamma|TESTPC|\\\\TESTPC\\MIREL000\n");
    t.OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type("Old1");
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(UnpublishDisc(catalogue, disc));
    EXPECT_FALSE(Has(Shares(), "MIREL000"));
    EXPECT_TRUE(Has(Shares(), "Gamma"));
}
