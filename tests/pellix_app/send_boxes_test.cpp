// What the user typed in the send page's boxes is what travels: the addressees he
// typed (never a suggestion from the history he did not pick) and the file's own
// name (never the sender's folders), against the real server.
#include "exchange_road.h"

#include "pellix/server/addressees.h"
#include "platform/roots.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <set>

using namespace pellixtest;

namespace {

// Keys as the keyboard sends them: to the open suggestion list when one shows (it
// takes the keyboard then), else to the box.
void Press(QWidget* box, int key, const QString& text = {})
{
    QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : box;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

void TypeKeys(QWidget* box, const std::string& text)
{
    for (char c : text)
        Press(box, c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : Qt::Key_unknown, QString(QChar(c)));
}

class SendBoxes : public ExchangeRoad {
protected:
    void SetUp() override
    {
        ExchangeRoad::SetUp();
        StartServer();
        for (const char* alias : {"alice", "bobby", "carol-x"})
            Register(alias, "pw");
    }
    STRING ToOf(const std::string& alias)
    {
        PELLIXDS listed = ListedFor(alias, 1);
        return listed.Count() == 1 ? listed[0].To.Join(';') : STRING("(none)");
    }
};

TEST_F(SendBoxes, AnItemGoesOnlyToTheNamesTypedWhateverTheHistorySuggests)
{
    TFormMain& a = LoginAs("alice");
    a.ComboBoxSendTo->Items().Add("bobby,,carol-x");
    a.PageControl->SetActivePage(a.TabSheetSend);
    a.EditExportFile->SetText(pellix::SuitePath(WriteFile("disc.qmu", Bytes(2000, 'd'))));
    QLineEdit* box = a.ComboBoxSendTo->lineEdit();
    box->clear();
    box->setFocus();
    TypeKeys(box, "bobby");
    EXPECT_EQ(a.ComboBoxSendTo->Text(), "bobby");
    // Tab and a click elsewhere leave the box as typed.
    Press(box, Qt::Key_Tab);
    a.EditComment->setFocus();
    EXPECT_EQ(a.ComboBoxSendTo->Text(), "bobby");
    t_.AnswerBox(vcl::IDOK);
    a.ButtonSend->Click();
    EXPECT_EQ(BoxTexts().back(), J("送信が完了しました。"));
    EXPECT_EQ(ToOf("bobby"), "bobby,0;");
    EXPECT_EQ(ListFor("carol-x").Count(), 0u);
}

TEST_F(SendBoxes, OnlyTheFilesOwnNameTravelsAndTheReceiverSavesInHisOwnFolder)
{
    const std::string disc = Bytes(3000, 'p');
    // A host path as typed, with the sender's folders in it.
    std::filesystem::create_directories(dir_ / "alice-discs");
    const std::string typed = WriteFile("alice-discs/Spring.qmu", disc);
    TFormMain& a = LoginAs("alice");
    a.PageControl->SetActivePage(a.TabSheetSend);
    a.ComboBoxSendTo->SetText("bobby");
    a.EditExportFile->SetText(typed);
    ASSERT_TRUE(a.ButtonSend->Enabled());
    t_.AnswerBox(vcl::IDOK);
    a.ButtonSend->Click();
    PELLIXDS listed = ListedFor("bobby", 1);
    ASSERT_EQ(listed.Count(), 1u);
    EXPECT_EQ(listed[0].FileName, "Spring.qmu");

    // An item from a sender that still sends its folders.
    PELLIXU alice;
    alice.Alias = "alice";
    alice.Password = STRING("pw").ToBase64();
    PELLIXP old(alice);
    ASSERT_TRUE(old.Connect(host_.c_str()));
    PELLIXD item;
    item.Sender = "alice";
    item.To.Set("bobby");
    item.FileName = "Z:\\home\\alice/discs\\Summer.qmu";
    item.FileSize = static_cast<std::uint32_t>(disc.size());
    item.Path = pellix::SuitePath(typed);
    ASSERT_TRUE(old.Send(item));
    while (old.GetState() & PELLIXP::StatePending)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    old.Disconnect();
    ASSERT_EQ(ListedFor("bobby", 2).Count(), 2u);

    TFormMain& b = LoginAs("bobby");
    std::set<std::string> offered;
    std::string expectedFolder = pellix::SuitePath(platform::UserHomeFolder());
    for (int row = 0; row < 2; ++row) {
        ListAndSelect(b, row);
        const std::string saved = dir_ / ("got-" + std::to_string(row) + ".qmu");
        t_.AnswerFile(pellix::SuitePath(saved));
        t_.AnswerBox(vcl::IDOK);
        b.ButtonRecv->Click();
        ASSERT_FALSE(t_.FileDialogs().empty());
        const vcl::FileDialogRequest& asked = t_.FileDialogs().back();
        offered.insert(asked.fileName);
        // The first save starts at the receiver's home, the next where he saved last.
        EXPECT_EQ(asked.initialDir, expectedFolder);
        expectedFolder = pellix::SuitePath(saved).substr(0, pellix::SuitePath(saved).rfind('\\'));
        EXPECT_EQ(ReadHostFile(saved), disc);
    }
    EXPECT_EQ(offered, (std::set<std::string>{"Spring.qmu", "Summer.qmu"}));
}

// A server that went away is told in the program's language, under its name, when
// the user sends and when he deletes.
TEST_F(SendBoxes, ADownServerIsToldInJapaneseOnSendAndDelete)
{
    TFormMain& a = LoginAs("alice");
    t_.AnswerBox(vcl::IDOK);
    SendFile(a, "bobby", WriteFile("disc.qmu", Bytes(2000, 'd')), "");
    ListAndSelect(a, 0);
    tool_.reset();   // the server ends
    const std::size_t before = t_.Boxes().size();
    t_.AnswerBox(vcl::IDOK);
    a.PageControl->SetActivePage(a.TabSheetSend);
    a.ButtonSend->Click();
    t_.AnswerBox(vcl::IDOK);
    a.PageControl->SetActivePage(a.TabSheetRecv);
    a.ButtonDelete->Click();
    ASSERT_EQ(t_.Boxes().size(), before + 2);
    for (std::size_t i = before; i < t_.Boxes().size(); ++i) {
        EXPECT_EQ(t_.Boxes()[i].text.rfind(J("サーバに接続できません。"), 0), 0u) << t_.Boxes()[i].text;
        EXPECT_EQ(t_.Boxes()[i].caption, kProductName);
    }
}

} // namespace
