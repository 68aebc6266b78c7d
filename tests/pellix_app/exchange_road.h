#pragma once
// Several users of one exchange server, one main window at a time: files, lists as
// another client sees them, and the window's send and list steps.
#include "main_window_fixture.h"

#include "pellix/arguments.h"
#include "support/gated_proxy.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

namespace pellixtest {


inline std::string Bytes(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

inline std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ExchangeRoad : public MainWindow {
protected:
    // A file of the test folder: its host path.
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The items the server lists for a user, asked as another client would.
    PELLIXDS ListFor(const std::string& alias)
    {
        PELLIXU user;
        user.Alias = alias;
        user.Password = STRING("pw").ToBase64();
        PELLIXP client(user);
        PELLIXDS list;
        EXPECT_TRUE(client.Connect(host_.c_str()));
        EXPECT_TRUE(client.List(list));
        return list;
    }
    // The server stores an item once the body is in: waits for the count a user sees.
    PELLIXDS ListedFor(const std::string& alias, std::size_t count)
    {
        PELLIXDS list;
        for (int i = 0; i < 200; ++i) {
            list = ListFor(alias);
            if (list.Count() == count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return list;
    }
    TFormMain& LoginAs(const std::string& alias) { return LoginAs(alias, host_); }
    TFormMain& LoginAs(const std::string& alias, const std::string& host)
    {
        CloseWindow();
        pellix::CurrentUser().Clear();
        TFormMain& f = Open();
        Login(alias, "pw", host);
        EXPECT_TRUE(f.LoggedIn) << alias;
        return f;
    }
    void SendFile(TFormMain& f, const std::string& to, const std::string& hostPath, const std::string& comment)
    {
        f.PageControl->SetActivePage(f.TabSheetSend);
        f.ComboBoxSendTo->SetText(to);
        f.EditExportFile->SetText(pellix::SuitePath(hostPath));
        f.EditComment->SetText(comment);
        ASSERT_TRUE(f.ButtonSend->Enabled());
        f.ButtonSend->Click();
    }
    // A server with two users, and an item of those bytes sent from one to the other
    // through the window.
    void SendBetween(const std::string& from, const std::string& to, const std::string& name,
                     const std::string& bytes)
    {
        StartServer();
        Register(from, "pw");
        Register(to, "pw");
        TFormMain& f = LoginAs(from);
        t_.AnswerBox(vcl::IDOK);
        SendFile(f, to, WriteFile(name, bytes), "");
        ASSERT_EQ(ListedFor(to, 1).Count(), 1u);
    }
    void ListAndSelect(TFormMain& f, int row)
    {
        f.PageControl->SetActivePage(f.TabSheetRecv);
        f.LastListTime = 0;
        f.ButtonList->Click();
        ASSERT_GT(f.ListView1->Items().Count(), row);
        f.ListView1->ClickItem(f.ListView1->Items()[row]);
    }
    std::string Row(TFormMain& f, int row)
    {
        vcl::TListItem* item = f.ListView1->Items()[row];
        std::string text = item->Caption();
        for (int i = 0; i < item->SubItems().Count(); ++i)
            text += (i == 1 ? "|<time>" : "|" + item->SubItems()[i]);
        return text;
    }
    // Runs once the transfer of the window has moved some bytes: presses a button,
    // then lets the transfer that the gate held go on.
    void PressWhenMoving(TFormMain& f, vcl::TButton* button, halverd::test::GatedProxy& gate)
    {
        WhenMoving(f, gate, [button] { button->Click(); });
    }
    // The same with any action of the user; the gate left shut when told.
    void WhenMoving(TFormMain& f, halverd::test::GatedProxy& gate, std::function<void()> action, bool open = true)
    {
        QMetaObject::invokeMethod(qApp, [this, form = QPointer<TFormMain>(&f), &gate, action, open] {
            if (!form) return;   // the window went before its transfer moved
            // A transfer runs (its button holds it) and has moved bytes; the label alone
            // may still show the end of the login's own transfer.
            const std::string shown = form->LabelProgress->Caption();
            const bool running = form->ButtonSend->Tag() != 0 || form->ButtonRecv->Tag() != 0;
            if (!running || shown.empty() || shown.rfind("0/", 0) == 0)
                return WhenMoving(*form, gate, action, open);
            action();
            if (open)
                gate.Open();
        }, Qt::QueuedConnection);
    }
    // ginny and holly on a server, a large file for holly, and ginny logged in through
    // a gate that holds her transfers after their first megabyte.
    TFormMain& GinnyBehindAGate(std::optional<halverd::test::GatedProxy>& gate, std::string& file)
    {
        StartServer();
        Register("ginny", "pw");
        Register("holly", "pw");
        file = WriteFile("large.qmu", Bytes(16 * 1000 * 1000, 'C'));
        gate.emplace(tool_->port, 1000 * 1000);
        return LoginAs("ginny", gate->Host());
    }
    // A stopped send leaves the addressee nothing: no item listed, and its data file
    // gone once the server has seen the connection end.
    void ExpectNothingDelivered(const std::string& alias)
    {
        EXPECT_EQ(ListFor(alias).Count(), 0u);
        for (int i = 0; i < 400 && DataFiles() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(DataFiles(), 0u);
        EXPECT_EQ(ListFor(alias).Count(), 0u);
    }
    // A file of the test folder of that size that takes no room: its host path.
    std::string SparseFile(const std::string& name, std::uint64_t size)
    {
        const std::string path = WriteFile(name, "");
        std::filesystem::resize_file(path, size);
        return path;
    }
    // The host path of the server's one data file.
    std::string DataFile()
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
            if (entry.is_regular_file() && entry.path().filename().string().rfind("IDX", 0) == 0)
                return entry.path().string();
        return "";
    }
    std::size_t DataFiles()
    {
        std::size_t n = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
            if (entry.is_regular_file() && entry.path().filename().string().rfind("IDX", 0) == 0)
                ++n;
        return n;
    }
};

} // namespace pellixtest
