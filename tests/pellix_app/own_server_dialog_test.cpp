// The own-server dialog: the name it registers with the name service, the password the
// user gives for it, and the own server the main window runs from its settings.
#include "main_window_fixture.h"
#include "own_server_port.h"
#include "pellix_client/name_service_stub.h"

#include "pellix/arguments.h"
#include "pellix/client/message.h"
#include "pellix/client/myserver.h"
#include "pellix/client/nameservice.h"
#include "pellix/formmyserver.h"
#include "pellix/savedpassword.h"
#include "pellix/server/service.h"
#include "pellix/process.h"
#include "pellix/updatefiles.h"
#include "platform/netbios.h"
#include "platform/roots.h"
#include "rvl/rvregistry.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace pellixtest;

namespace {


// Adds a fixed network adapter to the main window's fixture, and helpers that read and write the
// settings in the registry. The tests prepare the settings before the dialog opens and read them
// back after it closes.
class OwnServerDialog : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        // The registration request contains the adapter's address, so a fixed one lets the test
        // look for 02-00-5E-10-20-30 on any machine.
        platform::SetNetworkAdapterSource([] { return std::vector<platform::MacAddress>{{0x02, 0x00, 0x5E, 0x10, 0x20, 0x30}}; });
    }
    void TearDown() override
    {
        // The source is set for the whole process, not for this object, so it must be taken back
        // or later tests would see the made-up adapter.
        platform::SetNetworkAdapterSource(nullptr);
        MainWindow::TearDown();
    }
    static void UseNameServer(const std::string& host)
    {
        RVRegistry2 machine(platform::HKEY_LOCAL_MACHINE, "");
        ASSERT_TRUE(machine.CreateKey(kPellixKey));
        machine.WriteString("NameServer1", host.c_str());
        machine.WriteString("NameServiceDomain", "names.test");
    }
    static std::string Setting(const char* name)
    {
        std::string value;
        RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).ReadString(name, value);
        return value;
    }
    // The default of -1 tells a setting that was never written from a stored 0, which means the
    // server is off.
    static int RunSetting() { return RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).ReadInt("MyServerRun", -1); }
    static void Store(const char* name, const std::string& value)
    {
        // The key is opened at the root and then created, so that a setting can be stored before
        // the program has saved any.
        RVRegistry2 key(platform::HKEY_CURRENT_USER, "");
        ASSERT_TRUE(key.CreateKey(kPellixKey));
        key.WriteString(name, value.c_str());
    }
    // A request to the name service as another computer makes it.
    static void AskNames(const std::string& server, const std::string& request)
    {
        // The service speaks first: its greeting is read, then the request is sent, then the
        // answer is read. Waiting for that answer ensures the request has been handled when the
        // caller goes on.
        STRING host;
        std::uint16_t port = 0;
        pellix::SplitHostPort(server.c_str(), 0, host, port);
        RVSocket socket;
        ASSERT_TRUE(socket.Connect(host.c_str(), port));
        STRING text;
        ASSERT_EQ(pellix::ReceiveMessage(socket, text, 260), pellix::Received::Text);
        ASSERT_TRUE(socket.Put(request.c_str()));
        ASSERT_EQ(pellix::ReceiveMessage(socket, text, 260), pellix::Received::Text);
    }
    // Polls up to 400 times with 25 milliseconds between, about ten seconds in all. The condition
    // is asked once more at the end, so one that comes true during the last sleep still counts.
    template <class Done>
    static bool WaitFor(Done done)
    {
        for (int i = 0; i < 400 && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return done();
    }
};

// The dialog is opened three times on the same window: to register and start, to turn off, and to
// turn on again. Each step relies on the settings, the name and the visitor left by the one
// before.
TEST_F(OwnServerDialog, ItRegistersTheNameUnderTheUsersSealedPasswordAndStartsTheServerAnotherPellixReaches)
{
    OwnServerPort port;
    NameServiceStub names;
    UseNameServer(names.host());
    PELLIXPSD service;
    PELLIXNSC registration;
    // The program is handed pointers to the two objects on this stack, which lets the test watch
    // the server and the registration directly. They have to be withdrawn before the objects go.
    pellix::SetOwnServer(&service, &registration);
    const std::string folder = dir_ / "own";
    const std::string encoded = STRING("s3cret").ToBase64();
    const std::string name = "alice-srv.ms1.names.test";
    TFormMain& f = Open();

    // The handler is set before the menu click, because the click runs the dialog and returns only
    // when it has closed.
    t_.OnModal<TFormMyServer>([&](TFormMyServer& d) {
        EXPECT_TRUE(d.EditPassword->isVisibleTo(&d));
        EXPECT_FALSE(d.EditLoginMessage->isVisibleTo(&d));
        EXPECT_EQ(d.EditPassword->Text(), "");
        d.EditDomain->Type("alice-srv");
        d.EditPassword->Type("s3cret");
        // The folder as a Linux user types it.
        d.EditDirectory->Clear();
        d.EditDirectory->Type(folder);
        d.CheckBoxRun->SetChecked(true);
        std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
        EXPECT_TRUE(t_.Grab(&d, halverd::test::BinaryDir() + "/grabs/pellix-myserver.png"));
        t_.AnswerBox(vcl::IDOK);
        d.ButtonOk->Click();
    });
    f.MenuOptiConfigMysvr->Click();
    // Only "alice-srv" was typed; the rest of the name is added in registering. Later steps use
    // the full name.
    ASSERT_EQ(BoxTexts(), std::vector<std::string>{J("登録できました。\n\nName: ") + name});
    const std::vector<std::string> requests = names.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].rfind(std::string("REG ") + kProductName + "/", 0), 0u) << requests[0];
    // After the adapter's address come the short name and the password in Base64, not as it was
    // typed.
    EXPECT_NE(requests[0].find(",02-00-5E-10-20-30 alice-srv " + encoded), std::string::npos) << requests[0];

    // The settings keep the full name, and the password sealed: neither as typed nor
    // as it goes to the name service.
    EXPECT_EQ(RunSetting(), 1);
    EXPECT_EQ(Setting("MyServerDomain"), name);
    EXPECT_EQ(Setting("MyServerDirectory"), pellix::SuitePath(folder));
    const std::string stored = Setting("MyServerPassword");
    EXPECT_EQ(stored.rfind("$sealed$", 0), 0u);
    EXPECT_EQ(stored.find(encoded), std::string::npos);
    EXPECT_EQ(stored.find("s3cret"), std::string::npos);
    RVRegistry2 key(platform::HKEY_CURRENT_USER, kPellixKey);
    // Opening the seal gives the Base64 form, the same text the name service receives, so nothing
    // has to be encoded again before use.
    EXPECT_EQ(pellix::LoadPassword(key, "MyServerPassword"), encoded);
    EXPECT_EQ(f.ComboBoxHost->Text(), name);

    // The server runs and the name points at this computer, so another pellix reaches
    // it by the name.
    ASSERT_TRUE(WaitFor([&] { return service.ListeningPort() != 0; }));
    ASSERT_TRUE(WaitFor([&] { return names.Record(name).has_value(); }));
    EXPECT_EQ(names.Count("SET " + name + " " + encoded), 1u);
    // StartServer is not used in this test. Register connects to host_, so putting the name there
    // sends the registration through the name service to the own server.
    host_ = name;
    PELLIXU visitor;
    // Register returns the issued ID, and the visitor is kept because the clients further down
    // have to identify themselves with it.
    visitor.Name = Register("visitor", "pw");
    visitor.Alias = "visitor";
    visitor.Password = STRING("pw").ToBase64();
    Login("visitor", "pw", name);
    EXPECT_TRUE(f.LoggedIn);
    EXPECT_TRUE(f.RefreshItemList());
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/data"));

    // Turned off, the server refuses requests and the name is withdrawn.
    t_.OnModal<TFormMyServer>([&](TFormMyServer& d) {
        EXPECT_EQ(d.EditDomain->Text(), name);
        EXPECT_TRUE(d.CheckBoxRun->Checked());
        d.CheckBoxRun->SetChecked(false);
        d.ButtonOk->Click();
    });
    f.MenuOptiConfigMysvr->Click();
    EXPECT_EQ(RunSetting(), 0);
    // The service object is still there after being turned off, so the test can ask it for its
    // state and later start it again through the dialog.
    EXPECT_TRUE(service.IsStopping());
    EXPECT_FALSE(registration.Running());
    STRINGS status;
    {
        PELLIXP client(visitor);
        // Connecting still succeeds; it is the status request that fails. A check of the
        // connection alone would not notice that the server is off.
        ASSERT_TRUE(client.Connect("myserver"));
        EXPECT_FALSE(client.Status(status));
    }

    // Turned on again, the registered name is confirmed with its password, not made anew.
    t_.OnModal<TFormMyServer>([&](TFormMyServer& d) {
        d.CheckBoxRun->SetChecked(true);
        // Earlier steps have sent the same request, so the count is taken just before the click
        // and compared right after it, while the dialog's handler is still running.
        const std::size_t sets = names.Count("SET " + name + " " + encoded);
        d.ButtonOk->Click();
        EXPECT_EQ(names.Count("SET " + name + " " + encoded), sets + 1);
    });
    f.MenuOptiConfigMysvr->Click();
    EXPECT_EQ(names.Count("REG "), 1u);
    // The one box is still that of the first registration: confirming a known name shows none.
    EXPECT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(RunSetting(), 1);
    // A port alone is not enough, since it may still be that of the server being stopped; the
    // stopping state must be over too.
    ASSERT_TRUE(WaitFor([&] { return service.ListeningPort() != 0 && !service.IsStopping(); }));
    {
        PELLIXP client(visitor);
        ASSERT_TRUE(client.Connect(name.c_str()));
        EXPECT_TRUE(client.Status(status)) << client.GetError();
    }
    // The registration ends before the server it points to, and the pointers are cleared last,
    // while both objects still exist.
    registration.Stop();
    service.Stop();
    pellix::SetOwnServer(nullptr, nullptr);
}

// The dialog tells of the button it has, proposes a folder in the user's data rather
// than the program's own, and keeps what was set for a server left off.
TEST_F(OwnServerDialog, ItNamesItsOwnButtonAndKeepsTheSettingsOfAServerLeftOff)
{
    TFormMain& f = Open();
    const std::string folder = dir_ / "served";
    t_.OnModal<TFormMyServer>([&](TFormMyServer& d) {
        // The explanation has to name the button as it is labelled here, OK, and must not mention
        // one for registering.
        EXPECT_NE(d.LabelComment->Caption().find(J("「OK」")), std::string::npos);
        EXPECT_EQ(d.LabelComment->Caption().find(J("「登録」")), std::string::npos);
        EXPECT_EQ(d.EditDirectory->Text(), pellix::SuitePath(platform::HomeRoot() + "/MyServer"));
        EXPECT_NE(d.EditDirectory->Text(), pellix::ProgramFolder());
        d.EditDomain->SetText("alice-srv");
        d.EditDirectory->SetText(pellix::SuitePath(folder));
        // With the server off OK only stores the fields, so no name service has to be set up and
        // the short name is kept without a domain.
        d.CheckBoxRun->SetChecked(false);
        d.ButtonOk->Click();
    });
    f.MenuOptiConfigMysvr->Click();
    EXPECT_EQ(RunSetting(), 0);
    EXPECT_EQ(Setting("MyServerDomain"), "alice-srv");
    EXPECT_EQ(Setting("MyServerDirectory"), pellix::SuitePath(folder));
}

// Five failures run through one window, each from a fresh dialog. Whatever the cause, the stored
// name, folder and password must stay as they were and only the run setting goes to 0.
TEST_F(OwnServerDialog, AFailureIsShownKeepsTheDialogOpenAndStoresTheServerAsOff)
{
    NameServiceStub names;
    // A name another computer holds under its own password.
    AskNames(names.host(), "SET taken.ms1.names.test b3RoZXI=");
    TFormMain& f = Open();
    // These stand for settings from an earlier use. They differ from what each case types, so
    // storing too early would show.
    Store("MyServerDomain", "mine.ms1.names.test");
    Store("MyServerDirectory", "C:\\own");
    // The last two rows fail along different paths: the short "taken" is sent as a new
    // registration, the full name as a confirmation with a password. That is why one REG and one
    // SET with this password are counted at the end.
    const struct {
        const char* greeting;   // nullptr: no name server configured
        const char* domain;
        const char* password;
        const char* error;
    } cases[] = {
        {nullptr, "alice-srv", "pw", "ネームサービスに接続できません。"},
        {"PELLIXNS BUSY", "alice-srv", "pw", "ネームサービスが利用できません。"},
        {"PELLIXNS READY", "alice-srv", "", "パスワードは省略できません。"},
        {"PELLIXNS READY", "taken", "pw", "名前が既に登録されているか名前の\n形式が正しくない可能性が有ります。"},
        {"PELLIXNS READY", "taken.ms1.names.test", "pw", "登録されていないかパスワードの間違いです。"},
    };
    for (const auto& c : cases) {
        Store("MyServerPassword", "");
        // Set to 1 again for each case, so that the 0 found afterwards was written by that case
        // and not left by the one before.
        RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).WriteInt("MyServerRun", 1);
        // An empty host stands for a machine with no name server configured.
        UseNameServer(c.greeting ? names.host() : "");
        if (c.greeting)
            names.SetGreeting(c.greeting);
        t_.OnModal<TFormMyServer>([&](TFormMyServer& d) {
            d.EditDomain->SetText(c.domain);
            d.EditPassword->Type(c.password);
            d.CheckBoxRun->SetChecked(true);
            t_.AnswerBox(vcl::IDOK);
            d.ButtonOk->Click();
            // The checks run inside the handler, after OK has failed and its box was answered. The
            // dialog is still open at that point and is closed only by Cancel.
            ASSERT_FALSE(BoxTexts().empty());
            EXPECT_EQ(BoxTexts().back(), J(c.error)) << c.domain;
            EXPECT_EQ(t_.Boxes().back().flags & platform::MB_ICONERROR, platform::MB_ICONERROR);
            // The progress text must be gone once the attempt has failed.
            EXPECT_EQ(d.LabelStatus->Caption(), "");
            d.ButtonCancel->Click();
        });
        f.MenuOptiConfigMysvr->Click();
        EXPECT_EQ(RunSetting(), 0) << c.domain;
        EXPECT_EQ(Setting("MyServerDomain"), "mine.ms1.names.test");
        EXPECT_EQ(Setting("MyServerDirectory"), "C:\\own");
        EXPECT_EQ(Setting("MyServerPassword"), "");
    }
    // Nothing went out without a password, and a refusal changed nothing there.
    EXPECT_EQ(names.Count("REG "), 1u);
    EXPECT_EQ(names.Count("SET taken.ms1.names.test " + STRING("pw").ToBase64()), 1u);
    EXPECT_EQ(names.Record("taken.ms1.names.test"), "203.0.113.7");
}

TEST_F(OwnServerDialog, TheNameTakesOnlyLettersDigitsAndHyphensAndOkNeedsFourOfThem)
{
    NameServiceStub names;
    UseNameServer(names.host());
    Store("MyServerPassword", "");
    TFormMain& f = Open();
    t_.OnModal<TFormMyServer>([&](TFormMyServer& d) {
        EXPECT_FALSE(d.ButtonOk->Enabled());
        EXPECT_EQ(d.EditDirectory->Text(), pellix::DefaultServerFolder());
        EXPECT_FALSE(d.CheckBoxRun->Checked());
        // Characters that are not allowed are dropped one by one, not the whole input: "a.b"
        // leaves "ab". With "c" there are three and OK stays off; "d" makes four and turns it on.
        d.EditDomain->Type("a.b");
        EXPECT_EQ(d.EditDomain->Text(), "ab");
        d.EditDomain->Type("c");
        EXPECT_FALSE(d.ButtonOk->Enabled());
        d.EditDomain->Type("d");
        EXPECT_TRUE(d.ButtonOk->Enabled());
        d.EditDomain->Type(" !\xe3\x81\x82/_-9");
        // The underscore is kept along with the hyphen and the digit, while the space, the
        // exclamation mark, the non-ASCII character and the slash are dropped.
        EXPECT_EQ(d.EditDomain->Text(), "abcd_-9");
        d.EditPassword->Type("pw");
        // Off, OK stores that the server is off, and what was set; nothing is asked.
        d.ButtonOk->Click();
    });
    f.MenuOptiConfigMysvr->Click();
    EXPECT_EQ(RunSetting(), 0);
    EXPECT_EQ(Setting("MyServerDomain"), "abcd_-9");
    // The password is sealed even for a server that stays off, so it never lies in the settings as
    // typed.
    EXPECT_EQ(Setting("MyServerPassword").rfind("$sealed$", 0), 0u);
    EXPECT_TRUE(names.Requests().empty());
    EXPECT_TRUE(t_.Boxes().empty());
}

} // namespace
