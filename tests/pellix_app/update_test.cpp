// Self-update: a package the server publishes is installed only when it carries the
// release key's signature, and either all its newer files take their places or none.
#include "main_window_fixture.h"

#include "pellix/arguments.h"
#include "pellix/client/signature.h"
#include "pellix/server/service.h"
#include "pellix/updatefiles.h"
#include "platform/unlha.h"
#include "rvl/rvregistry.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <openssl/evp.h>
#include <thread>

using namespace pellixtest;

namespace {

// Runs a real exchange server inside the test, publishes archives with good, missing or foreign
// signatures, and checks what the client's ReceiveUpdate leaves in the install folder. SetUp must
// run in its order: install folder and registry entry first, then the service, then the login to
// the port it got, and last the test's public key in the form. Publish then writes the archive and
// its signature into the server's folder, and each test compares file contents and folder names
// with the old ones. A box the update is expected to raise needs its answer queued with AnswerBox
// before the call.
std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the bytes are written out when
// the function returns; a file already there is replaced.
void WriteHost(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An Ed25519 key made for the test, as the release key's holder signs with his.
struct TestKey {
    TestKey()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        // Goes in as the room in the array and comes back as the number of bytes written, 32 for
        // an Ed25519 public key.
        std::size_t n = publicKey.size();
        EVP_PKEY_get_raw_public_key(key, publicKey.data(), &n);
    }
    // The struct owns the raw key pointer, and a copy would free the same key a second time; pass
    // it by reference.
    ~TestKey() { EVP_PKEY_free(key); }
    std::string Sign(const std::string& data) const
    {
        // An Ed25519 signature has a fixed length of 64 bytes, so the buffer can be sized before
        // signing.
        std::string signature(64, '\0');
        std::size_t n = signature.size();
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 does its own hashing; OpenSSL takes such
        // a key only through the one-shot EVP_DigestSign, not through update and final calls.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &n,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(context);
        return signature;
    }
    EVP_PKEY* key = nullptr;
    pellix::PublicKey publicKey{};
};

class SelfUpdate : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        std::filesystem::create_directories(install_);
        RVRegistry2 key(platform::HKEY_LOCAL_MACHINE, "");
        ASSERT_TRUE(key.CreateKey("\\Software\\KAVRIN\\Halverd"));
        // The registry holds the folder in the suite's own path form, while the tests go on using
        // the host path in install_.
        key.WriteString("InstallDirectory", pellix::SuitePath(install_).c_str());
        WriteHost(install_ + "/OSTREL.HLP", "old ostrel help");
        WriteHost(install_ + "/MIREL.HLP", "old mirel help");
        // The installed files are older than anything the package brings.
        for (const char* name : {"OSTREL.HLP", "MIREL.HLP"})
            std::filesystem::last_write_time(install_ + "/" + name,
                                             std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));

        settings_.SetOwnServer(dir_.path().c_str(), "localhost", "");
        // Port 0 lets the system pick a free port, so test runs do not collide; the real number is
        // read back from ListeningPort below.
        settings_.Port = 0;
        settings_.NewBinaryFile = "update.lzh";
        settings_.NewBinaryNumber = 0;   // no offer at the login: the tests start the update
        service_ = std::make_unique<PELLIXPSD>();
        service_->Configure(settings_);
        ASSERT_TRUE(service_->Start());
        // ListeningPort gives 0 until the service listens, so this waits up to 200 × 25 ms = 5
        // seconds before the address is put together.
        for (int i = 0; i < 200 && service_->ListeningPort() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        host_ = "127.0.0.1:" + std::to_string(service_->ListeningPort());
        Register("upd01", "pw");
        TFormMain& f = Open();
        Login("upd01", "pw", host_);
        ASSERT_TRUE(f.LoggedIn);
        // Makes the form check packages against the test's key instead of its own; without it no
        // package signed by Publish would be accepted.
        f.UpdateKey = key_.publicKey;
    }
    void TearDown() override
    {
        service_->Stop();
        MainWindow::TearDown();
    }
    // Publishes an archive of the files, with a signature of its bytes (or none).
    void Publish(const std::vector<std::pair<std::string, std::string>>& files, const std::string* signature = nullptr)
    {
        const std::string source = dir_ / "package";
        std::filesystem::create_directories(source);
        // The finished command reads: a "archive" "source folder\" "MIREL.HLP" "OSTREL.HLP". The
        // names stand relative to the source folder.
        std::string command = "a \"" + pellix::SuitePath(dir_ / "update.lzh") + "\" \"" + pellix::SuitePath(source) + "\\\"";
        for (const auto& [name, bytes] : files) {
            WriteHost(source + "/" + name, bytes);
            command += " \"" + name + "\"";
        }
        // A test may publish more than once, and the "a" command adds to an archive that exists,
        // so the old one goes first.
        std::filesystem::remove(dir_ / "update.lzh");
        ASSERT_EQ(platform::Unlha(nullptr, command.c_str(), nullptr, 0), 0);
        const std::string archive = ReadHost(dir_ / "update.lzh");
        // An earlier signature must go too: when an empty one is asked for, nothing is written
        // below and the old file would still lie beside the new archive.
        std::filesystem::remove(dir_ / "update.lzh.sig");
        // Three cases: a null pointer signs the archive with the test key, an empty string leaves
        // the signature file out, and other text is written as it stands.
        if (!signature)
            WriteHost(dir_ / "update.lzh.sig", key_.Sign(archive));
        else if (!signature->empty())
            WriteHost(dir_ / "update.lzh.sig", *signature);
    }
    std::vector<std::string> InstallFolder()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(install_))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order; sorting lets the tests compare the
        // whole list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TestKey key_;
    PELLIXS settings_;
    std::unique_ptr<PELLIXPSD> service_;
    // dir_ belongs to the base fixture and is therefore built before this member uses it.
    std::string install_ = dir_ / "install";
};

const std::vector<std::pair<std::string, std::string>> kPackage{{"MIREL.HLP", "new mirel help"},
                                                                 {"OSTREL.HLP", "new ostrel help"}};

TEST_F(SelfUpdate, ASignedPackageReplacesTheNewerFiles)
{
    Publish(kPackage);
    EXPECT_TRUE(form_->ReceiveUpdate("update.lzh"));
    EXPECT_EQ(ReadHost(install_ + "/MIREL.HLP"), "new mirel help");
    EXPECT_EQ(ReadHost(install_ + "/OSTREL.HLP"), "new ostrel help");
    // The exact list also shows that no set-aside copy or unpacked leftover remains in the folder.
    EXPECT_EQ(InstallFolder(), (std::vector<std::string>{"MIREL.HLP", "OSTREL.HLP"}));
    EXPECT_TRUE(t_.Boxes().empty());
}

TEST_F(SelfUpdate, AnUnsignedOrForeignSignedPackageChangesNothing)
{
    const std::string none;
    // Well formed, but made by another key over other bytes than the archive's.
    const std::string foreign = TestKey().Sign("whatever");
    for (const std::string* signature : {&none, &foreign}) {
        Publish(kPackage, signature);
        t_.AnswerBox(vcl::IDOK);
        EXPECT_FALSE(form_->ReceiveUpdate("update.lzh"));
        EXPECT_EQ(BoxTexts().back(), J("アップデートの署名を確認できません。アップデートは行いません。"));
        EXPECT_EQ(ReadHost(install_ + "/MIREL.HLP"), "old mirel help");
        EXPECT_EQ(ReadHost(install_ + "/OSTREL.HLP"), "old ostrel help");
    }
    // The release key does not take the test key's signature.
    Publish(kPackage);
    // This package is rightly signed by the test key; only the key the form checks with has
    // changed.
    form_->UpdateKey = pellix::ReleaseKey();
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(form_->ReceiveUpdate("update.lzh"));
    EXPECT_EQ(ReadHost(install_ + "/MIREL.HLP"), "old mirel help");
}

TEST_F(SelfUpdate, AFileThatCannotTakeItsPlacePutsBackTheOthers)
{
    Publish(kPackage);
    // MIREL.HLP comes after OSTREL.HLP; its old copy cannot be set aside.
    std::filesystem::create_directories(install_ + "/MIREL.HLP.old/in-use");
    t_.AnswerBox(vcl::IDOK);
    EXPECT_FALSE(form_->ReceiveUpdate("update.lzh"));
    EXPECT_EQ(BoxTexts().back(), J("アップデート処理に失敗しました。"));
    EXPECT_EQ(ReadHost(install_ + "/MIREL.HLP"), "old mirel help");
    EXPECT_EQ(ReadHost(install_ + "/OSTREL.HLP"), "old ostrel help");
    // The one ".old" entry is the folder planted above; OSTREL.HLP.old must not remain once the
    // old file is back.
    EXPECT_EQ(InstallFolder(), (std::vector<std::string>{"MIREL.HLP", "MIREL.HLP.old", "OSTREL.HLP"}));
}

TEST_F(SelfUpdate, ANameWithAFolderIsNotDownloaded)
{
    // Covers a parent folder, a subfolder, a drive prefix, the bare parent name and no name at
    // all.
    for (const char* name : {"..\\update.lzh", "sub\\update.lzh", "c:update.lzh", "..", ""}) {
        t_.AnswerBox(vcl::IDOK);
        EXPECT_FALSE(form_->ReceiveUpdate(name)) << name;
    }
    EXPECT_EQ(InstallFolder(), (std::vector<std::string>{"MIREL.HLP", "OSTREL.HLP"}));
}

} // namespace
