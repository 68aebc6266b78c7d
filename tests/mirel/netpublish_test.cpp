// Publishing discs of the rack in a media information folder of this computer: the
// catalogue's entry (read back with Python's INI reader), the disc's share, the
// anonymous list on NT, and every step taken back; withdrawing and restoring entries
// as another computer of the network sees them, the owner's check of a password, the
// access limit, and the share of the media information folder.
#include "dialog_fixture.h"

#include "common/langtext.h"
#include "common/modes.h"
#include "mediainfo/mediainfo.h"
#include "mediainfo/misserver.h"
#include "mirel/mediafolder.h"
#include "mirel/mmdconfig.h"
#include "mirel/netpublish.h"
#include "mirel/password.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/shares.h"
#include "rvl/rvnetwork.h"
#include "rvl/rvregistry.h"
#include "support/child_process.h"
#include "support/run_capture.h"
#include "support/scoped_9x.h"
#include "support/sim_network.h"
#include "support/win_path.h"
#include "virtual/Vdcls.h"
#include "virtual/quarns.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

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

TEST_F(Publish_, AWithdrawalClosesWhatPublishingOpenedAndItsUndoOpensItAgain)
{
    RVQuarn disc;
    Make(disc, "C:\\Own", "Delta");
    ASSERT_EQ(platform::NetShareAdd({"Delta", "C:\\Own\\Delta", "", 0}), 0u);   // the user's share
    RVQuarns rack;
    RVQuarn* held = rack.AddCopy(disc);
    ASSERT_NE(held, nullptr);
    AcceptSettings();
    RVMediaItem* entry = PublishDisc(catalogue, *held);
    ASSERT_NE(entry, nullptr) << std::hex << catalogue.LastError();
    held->MediaInfo().push_back(catalogue.GetPath());   // as the disc window does
    EXPECT_EQ(held->ShareName(), "Delta");
    EXPECT_EQ(Anonymous(), (std::vector<std::string>{"OTHER", "Delta"}));

    ASSERT_TRUE(WithdrawMediaItem(catalogue, &rack, *entry, 1));
    EXPECT_TRUE(entry->IsWithdrawn());
    EXPECT_EQ(Section("Delta@TESTPC"), "-\n");
    EXPECT_EQ(Anonymous(), std::vector<std::string>{"OTHER"});
    EXPECT_TRUE(Has(Shares(), "Delta"));   // not publishing's to close
    EXPECT_EQ(held->ShareName(), "");
    EXPECT_TRUE(held->MediaInfo().empty());

    ASSERT_TRUE(catalogue.Lock(true));
    ASSERT_TRUE(RestoreMediaItem(catalogue, &rack, *entry));
    ASSERT_TRUE(catalogue.Lock(false));   // the release writes it
    EXPECT_EQ(Section("Delta@TESTPC"), "Delta|TESTPC|\\\\TESTPC\\Delta\n");
    EXPECT_EQ(Anonymous(), (std::vector<std::string>{"OTHER", "Delta"}));
    EXPECT_EQ(held->MediaInfo(), std::vector<std::string>{catalogue.GetPath()});
    EXPECT_EQ(held->ShareName(), "Delta");
    EXPECT_TRUE(t.Boxes().empty());
}

TEST_F(Publish_, TheMediaInformationFolderIsSharedAloneAndOnlyThatShareIsTakenBack)
{
    // On NT the share request fails: nothing is opened.
    ASSERT_EQ(platform::NetShareDel("MI"), 0u);
    ASSERT_TRUE(catalogue.Load("C:\\MI"));
    EXPECT_FALSE(ShareMediaInfoFolder(catalogue));
    EXPECT_EQ(catalogue.LastError(), 0x8005);

    halverd::test::Scoped9x windows98;
    std::filesystem::create_directories(HostOf("C:\\Other"));
    // The catalogue's name is taken already, and the user shares the folder as well.
    ASSERT_EQ(catalogue.GetPath(), "C:\\MI");   // a folder the network does not reach
    ASSERT_EQ(platform::NetShareAdd({"MI", "C:\\Other", "", 0}), 0u);
    ASSERT_TRUE(ShareMediaInfoFolder(catalogue));
    ASSERT_EQ(platform::NetShareAdd({"MINE", "C:\\MI", "", 0}), 0u);
    std::vector<platform::ShareEntry> shares;
    platform::NetShareEnum("", shares);
    const auto made = std::find_if(shares.begin(), shares.end(),
                                   [](const platform::ShareEntry& e) { return e.name == "MEDIAINFO00"; });
    ASSERT_NE(made, shares.end());
    EXPECT_EQ(made->path, "C:\\MI");
    EXPECT_EQ(made->remark, "Shared");   // the catalogue's comment

    // Another folder's shares are not this folder's; this one's only the one made here.
    EXPECT_FALSE(UnshareMediaInfoFolder("C:\\Other"));
    EXPECT_TRUE(UnshareMediaInfoFolder("c:\\mi\\"));
    EXPECT_EQ(Shares(), (std::vector<std::string>{"MI", "MINE"}));
    EXPECT_FALSE(UnshareMediaInfoFolder("C:\\MI"));
}

namespace {

// Another computer of the network reads this computer's media information folder and
// does one thing: "list" the published entries, "acquire" or "release" the use of an
// entry, present a "password" for it to its owner, or tell the "owner" of a disc at a
// path.
HALVERD_CHILD(Borrower)
{
    setenv("HALVERD_COMPUTERNAME", args.at(0).c_str(), 1);
    setenv("HALVERD_MACHINE", args.at(1).c_str(), 1);
    SetProgramPath(args.at(2));
    RVMediaInfo catalogue;
    if (!catalogue.SetPath(args.at(3)) || !catalogue.Load()) {
        std::printf("unreadable %x\n", catalogue.LastError());
        return 1;
    }
    const std::string action = args.at(4);
    // Questions to other computers go through this computer's own server.
    std::unique_ptr<TThreadMediainfoServer> server;
    if (action == "owner" || action == "password") {
        server = std::make_unique<TThreadMediainfoServer>();
        server->SlotWaitMs = 2000;
        server->Resume();
        server->Start();
    }
    RVMediaItem* item = action == "list" || action == "owner" ? nullptr : catalogue.FindById(args.at(5));
    std::string said;
    if (action == "list") {
        for (int i = 0; i < catalogue.Count(); ++i)
            if (!catalogue.GetItem(i)->IsWithdrawn()) said += catalogue.GetItem(i)->Id + " ";
    } else if (action == "owner") {
        said = DiscOwnerAt(&catalogue, args.at(5));
    } else if (!item || item->IsWithdrawn()) {
        said = "absent";
    } else if (action == "acquire") {
        char refused[32];
        const bool admitted = catalogue.AcquireItem(item);
        std::snprintf(refused, sizeof refused, "refused %x", catalogue.LastError());
        said = admitted ? "admitted" : refused;
        if (admitted) {
            // The computer goes on holding the disc: its use stays in the catalogue.
            std::printf("%s\n", said.c_str());
            std::fflush(stdout);
            std::_Exit(0);
        }
    } else if (action == "release") {
        said = catalogue.AcquireItem(item) && catalogue.ReleaseItem(item) ? "released" : "kept";
    } else if (action == "password") {
        said = OwnerAdmits(*item, args.at(6)) ? "admitted" : "refused";
    }
    if (server) server->Stop();
    std::printf("%s\n", said.c_str());
    std::fflush(stdout);
    return 0;
}

// This computer, TESTPC, beside PC2 and PC3: its media information folder and its
// discs lie where the network reaches them, below the network's folder of TESTPC.
class NetPublish_ : public Publish_ {
protected:
    void SetUp() override
    {
        Publish_::SetUp();
        if (HasFatalFailure()) return;
        windows98_ = std::make_unique<halverd::test::Scoped9x>();
        net_ = std::make_unique<halverd::test::SimNetwork>(roots_, std::vector<std::string>{"TESTPC", "PC2", "PC3"});
        server_ = std::make_unique<TThreadMediainfoServer>();
        // The protocol waits for replies in real time.
        platform::SetClockSource(nullptr);
        own_ = net_->net() + "/TESTPC";
        const std::string media = halverd::test::Win(own_ + "/MI");
        std::filesystem::create_directories(own_ + "/MI");
        ASSERT_TRUE(WriteFirstCatalogue(media, "TESTPC", "MI", "Shared"));
        ASSERT_EQ(platform::NetShareDel("MI"), 0u);
        ASSERT_EQ(platform::NetShareAdd({"MI", media, "", 0}), 0u);
        ASSERT_TRUE(catalogue.SetPath("\\\\TESTPC\\MI"));
        program_ = "Z:" + HostOf(kProgram);
        std::replace(program_.begin(), program_.end(), '/', '\\');
    }
    void TearDown() override
    {
        TheMediainfoHost().Discs = nullptr;
        server_.reset();
        net_.reset();
        windows98_.reset();
        Publish_::TearDown();
    }
    // What the other computer says after doing one thing.
    std::string On(const std::string& computer, std::vector<std::string> args)
    {
        args.insert(args.begin(), {computer, net_->machine(computer), program_, "\\\\TESTPC\\MI"});
        halverd::test::Child child = halverd::test::Child::Start("Borrower", args);
        std::string line;
        EXPECT_TRUE(child.ReadLine(line, 30000)) << args[4];
        EXPECT_EQ(child.Wait(), 0);
        return line;
    }
    // The disc Alpha of TESTPC on the rack, published through a share that publishing
    // makes, with the given password and access limit.
    RVMediaItem* PublishAlpha(const std::string& password, std::int32_t limit)
    {
        RVQuarn made;
        EXPECT_TRUE(made.Create(halverd::test::Win(own_), "Alpha", 0));
        disc = rack.AddCopy(made);
        if (!disc) return nullptr;
        disc->SetPassword(password);
        disc->SetAccessLimit(limit);
        CustomMode = true;
        t.AnswerBox(platform::IDYES);   // share the folder
        t.AnswerBox(platform::IDOK);    // it is shared
        if (!password.empty())
            t.OnModal<TFormPassword>([password](TFormPassword& f) {
                f.MaskEdit->Type(password);
                f.ButtonOk->Click();
            });
        AcceptSettings();
        RVMediaItem* entry = PublishDisc(catalogue, *disc);
        EXPECT_NE(entry, nullptr) << std::hex << catalogue.LastError();
        return entry;
    }
    bool Serve()
    {
        server_->SlotWaitMs = 2000;
        server_->Resume();
        return server_->Start();
    }

    std::unique_ptr<halverd::test::Scoped9x> windows98_;   // whose share library makes shares
    std::unique_ptr<halverd::test::SimNetwork> net_;
    std::unique_ptr<TThreadMediainfoServer> server_;
    std::string own_, program_;
    RVQuarns rack;
    RVQuarn* disc = nullptr;
};

} // namespace

TEST_F(NetPublish_, WithdrawAndRestoreChangeWhatAnotherComputerSees)
{
    RVMediaItem* entry = PublishAlpha("", RVQuarn::NoAccessLimit);
    ASSERT_NE(entry, nullptr);
    RVQuarn* held = disc;
    EXPECT_EQ(held->ShareName(), "Alpha");
    EXPECT_EQ(On("PC2", {"list"}), "Alpha@TESTPC ");

    // While PC2 uses the disc the withdrawal is refused and nothing changes.
    EXPECT_EQ(On("PC2", {"acquire", "Alpha@TESTPC"}), "admitted");
    t.AnswerBox(platform::IDOK);
    EXPECT_FALSE(WithdrawMediaItem(catalogue, &rack, *entry, 1));
    ASSERT_EQ(t.Boxes().size(), 3u);
    EXPECT_EQ(t.Boxes()[2].text, "#877");
    EXPECT_TRUE(Has(Shares(), "Alpha"));
    EXPECT_EQ(held->ShareName(), "Alpha");
    EXPECT_EQ(On("PC2", {"release", "Alpha@TESTPC"}), "released");

    // Withdrawn at undo level 1: PC2 no longer finds it, and the share publishing made
    // is gone.
    ASSERT_TRUE(WithdrawMediaItem(catalogue, &rack, *entry, 1));
    EXPECT_EQ(On("PC2", {"list"}), "");
    EXPECT_FALSE(Has(Shares(), "Alpha"));
    EXPECT_EQ(held->ShareName(), "");

    // Restored as the window's undo does it, under the folder lock.
    ASSERT_TRUE(catalogue.Lock(true));
    ASSERT_TRUE(RestoreMediaItem(catalogue, &rack, *entry));
    ASSERT_TRUE(catalogue.Lock(false));
    EXPECT_EQ(On("PC2", {"list"}), "Alpha@TESTPC ");
    EXPECT_TRUE(Has(Shares(), "Alpha"));
    EXPECT_EQ(held->ShareName(), "Alpha");

    // Withdrawn for good; then unpublishing finds nothing and the share stays gone.
    ASSERT_TRUE(WithdrawMediaItem(catalogue, &rack, *entry, 0));
    EXPECT_EQ(catalogue.FindDisc(*held), nullptr);
    EXPECT_EQ(On("PC2", {"list"}), "");
    EXPECT_FALSE(Has(Shares(), "Alpha"));
}

TEST_F(NetPublish_, ThePasswordIsCheckedByTheOwnerAndTheLimitHoldsForEveryComputer)
{
    RVMediaItem* entry = PublishAlpha("Secret7", 1);
    ASSERT_NE(entry, nullptr);
    // The owner does not answer yet: no password opens the disc.
    EXPECT_EQ(On("PC2", {"password", "Alpha@TESTPC", "Secret7"}), "refused");
    ASSERT_TRUE(Serve());
    EXPECT_EQ(On("PC2", {"password", "Alpha@TESTPC", "Wrong12"}), "refused");
    EXPECT_EQ(On("PC2", {"password", "Alpha@TESTPC", "Secret7"}), "admitted");

    // One computer at a time.
    EXPECT_EQ(On("PC2", {"acquire", "Alpha@TESTPC"}), "admitted");
    EXPECT_EQ(On("PC3", {"acquire", "Alpha@TESTPC"}), "refused 800d");
    EXPECT_EQ(On("PC2", {"acquire", "Alpha@TESTPC"}), "admitted");   // its own use still
    EXPECT_EQ(On("PC2", {"release", "Alpha@TESTPC"}), "released");
    EXPECT_EQ(On("PC3", {"acquire", "Alpha@TESTPC"}), "admitted");
    EXPECT_EQ(On("PC3", {"release", "Alpha@TESTPC"}), "released");

    // The owner withdraws only with the password.
    t.AnswerBox(platform::IDOK);
    t.OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type("Wrong12");
        f.ButtonOk->Click();
        f.ButtonCancel->Click();
    });
    EXPECT_FALSE(WithdrawMediaItem(catalogue, nullptr, *entry, 0));
    EXPECT_EQ(t.Boxes().back().text, "#1026");
    EXPECT_EQ(On("PC2", {"list"}), "Alpha@TESTPC ");
    t.OnModal<TFormPassword>([](TFormPassword& f) {
        f.MaskEdit->Type("Secret7");
        f.ButtonOk->Click();
    });
    ASSERT_TRUE(WithdrawMediaItem(catalogue, nullptr, *entry, 0));
    EXPECT_EQ(On("PC2", {"list"}), "");
}

TEST_F(NetPublish_, ADiscAddedByPathOnAnotherComputerKeepsItsOwner)
{
    ASSERT_NE(PublishAlpha("", RVQuarn::NoAccessLimit), nullptr);
    // Gamma is on this computer's rack and shared by the user, but not published; Beta
    // is a disc folder the network reaches that nobody claims.
    RVQuarn made;
    ASSERT_TRUE(made.Create(halverd::test::Win(own_), "Gamma", 0));
    ASSERT_NE(rack.AddCopy(made), nullptr);
    ASSERT_EQ(platform::NetShareAdd({"Gamma", halverd::test::Win(own_ + "/Gamma"), "", 0}), 0u);
    RVQuarn beta;
    ASSERT_TRUE(beta.Create(halverd::test::Win(own_), "Beta", 0));
    TheMediainfoHost().Discs = &rack;

    // This computer does not answer: the catalogue names the owner of what it lists.
    EXPECT_EQ(On("PC2", {"owner", "\\\\TESTPC\\Alpha"}), "TESTPC");
    EXPECT_EQ(On("PC2", {"owner", "\\\\TESTPC\\Gamma"}), "PC2");
    ASSERT_TRUE(Serve());
    EXPECT_EQ(On("PC2", {"owner", "\\\\TESTPC\\Gamma"}), "TESTPC");
    EXPECT_EQ(On("PC2", {"owner", "\\\\TESTPC\\Beta"}), "PC2");
}
