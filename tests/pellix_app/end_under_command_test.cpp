// The exchange program's end asked for while each kind of its commands waits, with the
// real boxes and dialogs, by the session's end message or by a signal: the box or
// dialog closes unanswered, a wait for a server (one stopped with SIGSTOP) or a
// transfer in progress stops, and the program ends once the command is over, its
// settings kept as its end keeps them and nothing sent, received or set on the way.
#include "exchange_road.h"
#include "name_service_process.h"
#include "stopped_peer.h"

#include "common/signal.h"
#include "forms/formdummy.h"
#include "forms/versiondialog.h"
#include "pellix/formconfigpwin.h"
#include "pellix/formforward.h"
#include "pellix/formmyserver.h"
#include "pellix/formregist.h"
#include "rvl/rvregistry.h"
#include "support/end_while_waiting.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>

using namespace pellixtest;
using halverd::test::EndRow;
using halverd::test::EndWhileWaiting;
using halverd::test::IsBox;
using halverd::test::PressLater;

namespace {

// The polling step the window holds when the end comes, which only its end saves.
constexpr int kPolling = 12;

// The test parameter is an index into this list, and the same index picks the command from the
// rows in the test body, which need the fixture and so cannot be read when the tests are
// instantiated. Names and rows must therefore keep the same order: index 2 is "SendInProgress"
// here and has to be so there. The test body compares both the count and the name before it uses a
// row.
const char* const kKinds[] = {
    "SendFileDialog",      "SendRefusal",          "SendInProgress",       "SendInProgressSignal",
    "SendDone",            "ExitQuestionInSend",   "ReceiveSaveDialog",    "ReceiveOverwrite",
    "ReceiveInProgress",   "ReceiveDone",          "Comment",              "ForwardDialog",
    "ForwardWaits",        "ForwardDone",          "ListWaits",            "DeleteWaits",
    "DeleteDone",          "RegistrationDialog",   "RegistrationWaits",    "LoginRefusal",
    "LoginWaits",          "PasswordDialog",       "PasswordWaits",        "NoticeSettings",
    "OwnServerDialog",     "OwnServerWaits",       "OwnServerWaitsSignal", "About",
};

// Read from the registry anew at each call, so it shows what has been stored and not what the
// window holds. The default of -1 cannot be mistaken for kPolling. The value's name has to stay
// spelled as it is, since the stored setting is looked up by it.
int Polling() { return RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).ReadInt("PolingPeliod", -1); }

// A message box whose text begins with that program text.
bool Says(QWidget* box, const char* utf8)
{
    // The cast gives null for a null box as well as for a widget of another class, so the answer
    // is simply no until a message box is up.
    auto* m = qobject_cast<QMessageBox*>(box);
    // Only the beginning is compared, so a text that goes on with something variable can be
    // matched too, as the overwrite question is by its first word and opening quote.
    return m && m->text().startsWith(QString::fromUtf8(utf8));
}

// Each test starts with a running server, the users quinn and rosie, and two items for rosie, then
// plays the one row its parameter names. The helpers serve a row's steps: some prepare a page or
// hold a peer, others are asked again and again whether the command has come to its waiting point.
class PellixEnd : public ExchangeRoad, public ::testing::WithParamInterface<std::size_t> {
protected:
    // One kind of command: its end row (prepare runs in rosie's window, logged in), what
    // the row needs before that, and what must be kept once the program has ended.
    struct Row {
        // Its ready step may be called many times with whatever box is up, so one that also acts
        // has to guard itself with acted_.
        EndRow end;
        // Runs while gate_ is still empty and before rosie logs in, so it may open windows of
        // other users and move large files without being held.
        std::function<void()> before = nullptr;
        // Runs after the window is closed and a stopped process has been let go, so it may ask the
        // server again.
        std::function<void()> kept = nullptr;
    };

    // Users have to exist before anything is sent between them. Afterwards rosie has note.txt,
    // which carries a comment, and old.txt, which has none; the window left open is quinn's, and
    // the test body's login replaces it.
    void SetUp() override
    {
        ExchangeRoad::SetUp();
        StartServer();
        Register("quinn", "pw");
        Register("rosie", "pw");
        Deliver("note.txt", Bytes(3000, 'n'), "a note");
        Deliver("old.txt", Bytes(2000, 'o'), "");
    }
    // The order follows who uses whom. opener_ calls into gate_, so it goes before it, and
    // stopped_ may refer to the process that names_ owns, so it goes before names_. The test body
    // resets the first two itself; here they matter when a failed assertion left the body early,
    // and resetting an empty optional does nothing.
    void TearDown() override
    {
        opener_.reset();
        stopped_.reset();
        ExchangeRoad::TearDown();
        gate_.reset();
        names_.reset();
    }
    TFormMain& W() { return *form_; }
    // quinn sends rosie an item through the window.
    void Deliver(const std::string& name, const std::string& bytes, const std::string& comment)
    {
        // Counted before the send, so the wait below is for one item more than rosie had: the
        // second delivery of SetUp finds 1 and waits for 2.
        const std::size_t count = ListFor("rosie").Count();
        TFormMain& q = LoginAs("quinn");
        // The answer is set up before the send, because the click does not return until the box
        // that reports the result has been answered.
        t_.AnswerBox(vcl::IDOK);
        SendFile(q, "rosie", WriteFile(name, bytes), comment);
        // A failure here leaves only this helper; the caller carries on with its next step.
        ASSERT_EQ(ListedFor("rosie", count + 1).Count(), count + 1);
    }
    // rosie's item of that name, the only row selected on the receive page.
    void Select(const std::string& name)
    {
        W().PageControl->SetActivePage(W().TabSheetRecv);
        W().LastListTime = 0;
        W().ButtonList->Click();
        for (int i = 0; i < W().ListView1->Items().Count(); ++i) {
            vcl::TListItem* row = W().ListView1->Items()[i];
            // The match goes by the item the row's Data points to, so it does not depend on how
            // the columns show the name.
            if (static_cast<PELLIXD*>(row->Data())->FileName == name) {
                W().ListView1->ClickItem(row);
                return;
            }
        }
        // The failure is recorded but does not stop the test, which goes on with nothing selected
        // by this call.
        ADD_FAILURE() << "no item " << name;
    }
    // Fills the page without pressing the send button: the click belongs to the row's open step,
    // as it is the command the end has to interrupt.
    void FillSendPage(const std::string& to, const std::string& file)
    {
        W().PageControl->SetActivePage(W().TabSheetSend);
        W().ComboBoxSendTo->SetText(to);
        W().EditExportFile->SetText(pellix::SuitePath(file));
    }
    // 16000000 bytes against the 1000000 the gate is set up with, so most of the file is still to
    // come when the transfer is held.
    std::string BigFile() { return WriteFile("big.qmu", Bytes(16 * 1000 * 1000, 'b')); }
    // The server stops answering; the connections standing then are not the command's.
    void StopServer()
    {
        // The process is stopped before the connections are counted, so the count is the base from
        // which Waits tells a new one. gatePort_ must already be set, which the test body does
        // before any prepare step.
        stopped_.emplace(tool_->child.pid());
        standing_ = ConnectionsTo(gatePort_);
    }
    // The gate holds a transfer until the command is over (or, should the end not stop
    // the transfer, until a long while has passed).
    void HoldTransfers()
    {
        opener_.emplace([this] { gate_->Open(); });
    }
    // The own server's name service, stopped.
    void StopNameService()
    {
        names_.emplace(StartNameService());
        // Returns before anything is stopped, so a service that did not start leaves stopped_
        // empty.
        ASSERT_FALSE(names_->host.empty());
        UseNameService(names_->host);
        stopped_.emplace(names_->child.pid());
        // From here on Waits looks at the name service's port instead of the gate's, since that is
        // where the own server dialog connects.
        gatePort_ = names_->Port();
        standing_ = ConnectionsTo(gatePort_);
    }
    // The command waits for the stopped peer: its connection stands, and no box has
    // told of a failure (a box that did fails the row, which ends under it).
    bool Waits(QWidget* box)
    {
        if (auto* m = qobject_cast<QMessageBox*>(box)) {
            ADD_FAILURE() << "told before the end: " << m->text().toStdString();
            return true;
        }
        // The comparison has to be strict: with 1 connection standing when the peer was stopped, 1
        // still means that the command has not connected, and 2 means that it has.
        return ConnectionsTo(gatePort_) > standing_;
    }
    // A transfer of the window runs and has moved bytes.
    bool Moving() const
    {
        // A caption beginning with "0/" is a transfer that has moved nothing yet. The flags are
        // needed as well, because the caption of an earlier transfer may still be showing.
        const std::string shown = form_->LabelProgress->Caption();
        return (form_->Sending || form_->Receiving) && !shown.empty() && shown.rfind("0/", 0) != 0;
    }
    // In a save dialog: chooses the file once, from a pass of the dialog's own.
    bool SaveAs(QWidget* box, const std::string& path)
    {
        auto* d = qobject_cast<QFileDialog*>(box);
        if (d && !acted_) {
            // Set before anything else, so later passes that find the same dialog still open do
            // not choose again.
            acted_ = true;
            d->selectFile(QString::fromStdString(path));
            // Accepting is put off until this pass has returned, and is dropped if the dialog is
            // destroyed first. It goes by name because QFileDialog's accept is protected and
            // cannot be called from here.
            QTimer::singleShot(0, d, [d] { QMetaObject::invokeMethod(d, "accept"); });
        }
        // Always false, so in "SaveAs(...) || ..." the decision rests with the second condition,
        // which looks for what follows the dialog.
        return false;
    }
    // In a dialog of that kind: fills it once and presses its button.
    template <class Dialog, class Fill>
    bool Press(QWidget* box, Fill fill)
    {
        // A plain C++ cast, so the form classes need no Qt meta-object of their own to be told
        // apart.
        auto* d = dynamic_cast<Dialog*>(box);
        if (d && !acted_) {
            acted_ = true;
            // fill runs at once and returns the button; only the press comes later. The result is
            // false, as in SaveAs: pressing is a step on the way and not the state waited for.
            PressLater(d, fill(*d));
        }
        return false;
    }
    // Asks over the server's direct address, so a shut gate does not hold it up; a stopped server
    // would. The int lets -1 stand for "not counted yet".
    int QuinnsItems() { return static_cast<int>(ListFor("quinn").Count()); }
    static std::string Setting(const char* name)
    {
        std::string value;
        RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).ReadString(name, value);
        return value;
    }

    // Empty until the test body sets it up, after the row's before step.
    std::optional<halverd::test::GatedProxy> gate_;
    std::uint16_t gatePort_ = 0;   // the port the command's connections go to
    std::optional<RunningNameService> names_;
    // Either the exchange server or the name service, never both: a row stops one peer at most.
    std::optional<StoppedProcess> stopped_;
    std::optional<LetGoAtLatest> opener_;
    int standing_ = 0;
    // One flag for the whole test: each gtest case gets a new fixture object, and no row here has
    // more than one step to take by itself.
    bool acted_ = false;
};

// The row's before step runs first, then the gate is put up, rosie logs in through it and prepare
// sets the scene. The end is then asked for under the waiting command, and what is left is checked
// twice: at once, and again after the held peers are let go and the window is closed.
TEST_P(PellixEnd, TheEndClosesTheCommandAndPellixEndsWhole)
{
    const std::string got = dir_ / "got";
    std::filesystem::create_directories(got);
    const std::string kept = got + "/kept.txt";
    int quinns = -1;
    // quinn's items are counted before the send starts, which gives nothingSent its base.
    auto stopsTheSend = [&] {
        quinns = QuinnsItems();
        FillSendPage("quinn", BigFile());
        HoldTransfers();
    };
    // Compared only after the gate has been opened, when nothing holds back a send that is still
    // alive.
    auto nothingSent = [&] { EXPECT_EQ(QuinnsItems(), quinns) << "the send went on after the end"; };
    // Meant for a row's before step: Deliver logs quinn in, which closes the window then open, and
    // over the direct address, so the large item is not held at the gate.
    auto bigForRosie = [&] { Deliver("big.qmu", Bytes(16 * 1000 * 1000, 'r'), ""); };
    auto menu = [](vcl::TMenuItem* top, vcl::TMenuItem* item) {
        top->Click();
        item->Click();
    };
    // Reading with the default -1 and getting it back shows that no run setting was stored,
    // neither 0 nor 1.
    auto nameServiceUntouched = [&] {
        EXPECT_EQ(RVRegistry2(platform::HKEY_CURRENT_USER, kPellixKey).ReadInt("MyServerRun", -1), -1);
        EXPECT_EQ(Setting("MyServerDomain"), "");
    };
    auto forwardToQuinn = [&](QWidget* box) {
        Press<TFormForward>(box, [](TFormForward& d) {
            d.ComboBoxSendTo->SetText("quinn");
            return d.ButtonOk;
        });
    };
    auto ownServerWaits = [&](QWidget* box) {
        Press<TFormMyServer>(box, [](TFormMyServer& d) {
            d.EditDomain->Type("alice-srv");
            d.EditPassword->Type("s3cret");
            d.CheckBoxRun->SetChecked(true);
            return d.ButtonOk;
        });
        // acted_ is tested first, so connections and boxes count only once the dialog has been
        // filled and its press arranged.
        return acted_ && Waits(box);
    };
    // All rows are built in each test but only one is played. Their lambdas hold references to the
    // locals above, so the table cannot outlive this function. A nullptr in second place means
    // that there is nothing to do before the login.
    const Row rows[] = {
        {{.kind = "SendFileDialog",
          .open = [&] { W().ButtonBrowes->Click(); },
          .ready = [](QWidget* box) { return IsBox<QFileDialog>(box); },
          .prepare = [&] { W().PageControl->SetActivePage(W().TabSheetSend); }}},
        {{.kind = "SendRefusal",
          .open = [&] { W().ButtonSend->Click(); },
          .ready = [](QWidget* box) { return Says(box, "宛先にユーザー名に使用できない文字が含まれています。"); },
          .prepare = [&] { FillSendPage("not/a/name", WriteFile("small.txt", "small")); }}},
        {{.kind = "SendInProgress",
          .open = [&] { W().ButtonSend->Click(); },
          .ready = [&](QWidget*) { return Moving(); },
          .prepare = stopsTheSend},
         nullptr,
         nothingSent},
        {{.kind = "SendInProgressSignal",
          .open = [&] { W().ButtonSend->Click(); },
          .ready = [&](QWidget*) { return Moving(); },
          .prepare = stopsTheSend,
          .signal = true},
         nullptr,
         nothingSent},
        {{.kind = "SendDone",
          .open = [&] { W().ButtonSend->Click(); },
          .ready = [](QWidget* box) { return Says(box, "送信が完了しました。"); },
          .prepare = [&] { FillSendPage("quinn", WriteFile("small.txt", "small")); }}},
        {{.kind = "ExitQuestionInSend",
          .open = [&] { W().ButtonSend->Click(); },
          .ready =
              [&](QWidget* box) {
                  // The exit is asked for once and only while bytes are moving, as the question is
                  // about breaking off a running send. It comes from a timer because the question
                  // waits for its answer, and this check has to return first.
                  if (!acted_ && Moving()) {
                      acted_ = true;
                      QTimer::singleShot(0, form_.get(), [this] { W().MenuFileExitClick(nullptr); });
                  }
                  return Says(box, "送信処理を中止しても良いですか?");
              },
          .prepare = stopsTheSend},
         nullptr,
         nothingSent},
        {{.kind = "ReceiveSaveDialog",
          .open = [&] { W().ButtonRecv->Click(); },
          .ready = [](QWidget* box) { return IsBox<QFileDialog>(box); },
          .prepare = [&] { Select("note.txt"); }}},
        {{.kind = "ReceiveOverwrite",
          .open = [&] { W().ButtonRecv->Click(); },
          .ready = [&](QWidget* box) { return SaveAs(box, kept) || Says(box, "ファイル \""); },
          .prepare =
              [&] {
                  // The file must be there before the dialog accepts its name, or no overwrite
                  // question would come. The temporary stream closes at the end of the statement,
                  // so the text is on disk by then, and kept compares exactly that text.
                  std::ofstream(kept) << "kept\n";
                  Select("note.txt");
              }},
         nullptr,
         [&] { EXPECT_EQ(ReadHostFile(kept), "kept\n"); }},
        {{.kind = "ReceiveInProgress",
          .open = [&] { W().ButtonRecv->Click(); },
          .ready = [&](QWidget* box) { return SaveAs(box, got + "/big.qmu") || Moving(); },
          .prepare =
              [&] {
                  Select("big.qmu");
                  HoldTransfers();
              }},
         bigForRosie,
         [&] {
             // Neither the item nor a part of it stays in the folder.
             EXPECT_TRUE(std::filesystem::is_empty(got));
         }},
        {{.kind = "ReceiveDone",
          .open = [&] { W().ButtonRecv->Click(); },
          .ready = [&](QWidget* box) { return SaveAs(box, got + "/note.txt") || Says(box, "受信が完了しました。"); },
          .prepare = [&] { Select("note.txt"); }}},
        {{.kind = "Comment",
          .open = [&] { W().ButtonComment->Click(); },
          .ready = [](QWidget* box) { return Says(box, "a note"); },
          .prepare = [&] { Select("note.txt"); }}},
        {{.kind = "ForwardDialog",
          .open = [&] { menu(W().MenuComm, W().MenuCommForward); },
          .ready = [](QWidget* box) { return IsBox<TFormForward>(box); },
          .prepare = [&] { Select("note.txt"); }}},
        {{.kind = "ForwardWaits",
          .open = [&] { menu(W().MenuComm, W().MenuCommForward); },
          .ready =
              [&](QWidget* box) {
                  forwardToQuinn(box);
                  return acted_ && Waits(box);
              },
          .prepare =
              [&] {
                  // Selecting fetches the list from the server, so it has to be done before the
                  // server is stopped.
                  Select("note.txt");
                  StopServer();
              }}},
        {{.kind = "ForwardDone",
          .open = [&] { menu(W().MenuComm, W().MenuCommForward); },
          .ready =
              [&](QWidget* box) {
                  forwardToQuinn(box);
                  // Either text will do: the row needs the box that ends a forward, whichever
                  // result the server gave for an item that came from quinn in the first place.
                  return Says(box, "転送が完了しました。") || Says(box, "データーは転送先に送信済みです。");
              },
          .prepare = [&] { Select("note.txt"); }}},
        {{.kind = "ListWaits",
          .open =
              [&] {
                  W().LastListTime = 0;
                  W().ButtonList->Click();
              },
          .ready = [&](QWidget* box) { return Waits(box); },
          .prepare =
              [&] {
                  W().PageControl->SetActivePage(W().TabSheetRecv);
                  StopServer();
              }}},
        {{.kind = "DeleteWaits",
          .open = [&] { W().ButtonDelete->Click(); },
          .ready = [&](QWidget* box) { return Waits(box); },
          .prepare =
              [&] {
                  Select("old.txt");
                  StopServer();
              }}},
        {{.kind = "DeleteDone",
          .open = [&] { W().ButtonDelete->Click(); },
          .ready = [](QWidget* box) { return Says(box, "削除が完了しました。"); },
          .prepare = [&] { Select("old.txt"); }}},
        {{.kind = "RegistrationDialog",
          .open = [&] { menu(W().MenuFile, W().MenuFileRegist); },
          .ready = [](QWidget* box) { return IsBox<TFormRegist>(box); }}},
        {{.kind = "RegistrationWaits",
          .open = [&] { menu(W().MenuFile, W().MenuFileRegist); },
          .ready =
              [&](QWidget* box) {
                  Press<TFormRegist>(box, [this](TFormRegist& d) {
                      d.EditAlias->SetText("newbie");
                      d.EditPassword->SetText("");
                      d.EditPassword->Type("pw");
                      // The gate's address, so the new connection arrives at the port that Waits
                      // counts.
                      d.ComboBoxHost->SetText(gate_->Host());
                      return d.ButtonRegist;
                  });
                  return acted_ && Waits(box);
              },
          .prepare = [&] { StopServer(); }}},
        {{.kind = "LoginRefusal",
          .open = [&] { W().ButtonRegist->Click(); },
          .ready = [](QWidget* box) { return Says(box, "ユーザ名を入力してください。"); },
          .prepare =
              [&] {
                  W().PageControl->SetActivePage(W().TabSheetRegist);
                  W().EditAlias->SetText("");
              }}},
        {{.kind = "LoginWaits",
          .open = [&] { W().ButtonRegist->Click(); },
          .ready = [&](QWidget* box) { return Waits(box); },
          .prepare =
              [&] {
                  // No field is filled in: the click uses what rosie's login through the gate has
                  // left on the page.
                  W().PageControl->SetActivePage(W().TabSheetRegist);
                  StopServer();
              }}},
        {{.kind = "PasswordDialog",
          .open = [&] { menu(W().MenuOption, W().MenuOptiPassword); },
          .ready = [](QWidget* box) { return IsBox<TFormChangePassword>(box); }}},
        {{.kind = "PasswordWaits",
          .open = [&] { menu(W().MenuOption, W().MenuOptiPassword); },
          .ready =
              [&](QWidget* box) {
                  Press<TFormChangePassword>(box, [](TFormChangePassword& d) {
                      // The password rosie was registered with. ListFor logs in with the same
                      // "pw", so its own expectations fail in the kept step if the change to "new"
                      // got through.
                      d.Edit1->SetText("pw");
                      d.Edit2->SetText("new");
                      d.Edit3->SetText("new");
                      return d.Button1;
                  });
                  return acted_ && Waits(box);
              },
          .prepare = [&] { StopServer(); }},
         nullptr,
         [&] {
             // The old password still lets rosie in.
             ListFor("rosie");
         }},
        {{.kind = "NoticeSettings",
          .open = [&] { menu(W().MenuOption, W().MenuOptiConfigPwin); },
          .ready = [](QWidget* box) { return IsBox<TFormConfigPwin>(box); }}},
        {{.kind = "OwnServerDialog",
          .open = [&] { menu(W().MenuOption, W().MenuOptiConfigMysvr); },
          .ready = [](QWidget* box) { return IsBox<TFormMyServer>(box); }},
         nullptr,
         nameServiceUntouched},
        {{.kind = "OwnServerWaits",
          .open = [&] { menu(W().MenuOption, W().MenuOptiConfigMysvr); },
          .ready = ownServerWaits,
          .prepare = [&] { StopNameService(); }},
         nullptr,
         nameServiceUntouched},
        {{.kind = "OwnServerWaitsSignal",
          .open = [&] { menu(W().MenuOption, W().MenuOptiConfigMysvr); },
          .ready = ownServerWaits,
          .prepare = [&] { StopNameService(); },
          .signal = true},
         nullptr,
         nameServiceUntouched},
        {{.kind = "About",
          .open = [&] { menu(W().MenuHelp, W().MenuHelpAbout); },
          .ready = [](QWidget* box) { return IsBox<TFormVersion>(box); }}},
    };
    // Without this a missing row would let the index below run past the end of the table.
    ASSERT_EQ(std::size(rows), std::size(kKinds));
    const Row& row = rows[GetParam()];
    // Compares the characters, not the pointers, so a row moved out of order stops here and does
    // not run under another command's name.
    ASSERT_STREQ(row.end.kind, kKinds[GetParam()]);
    if (row.before)
        row.before();
    // Put up only now, so that what SetUp and the before step delivered went straight to the
    // server.
    gate_.emplace(tool_->port, 1000 * 1000);
    gatePort_ = static_cast<std::uint16_t>(std::stoi(gate_->Host().substr(gate_->Host().rfind(':') + 1)));
    LoginAs("rosie", gate_->Host());
    W().UpDownPolling->SetPosition(kPolling);
    if (row.end.prepare)
        row.end.prepare();

    // The lambda hands the end message to the main window's own handler; rows marked signal are
    // ended by a signal instead.
    EndWhileWaiting(row.end, [&] { W().HandleSuiteMessage(platform::WM_QUERYENDSESSION, 0, 0); }).Run(t_);
    if (!row.end.signal) {
        EXPECT_EQ(Polling(), kPolling) << "the end message keeps the settings at once";
    }
    // Looked at while opener_ is still in place, so the transfer has to have been stopped and not
    // just to have run to its end through an opened gate.
    EXPECT_FALSE(W().Sending || W().Receiving);
    // What the program does once its loop has ended.
    opener_.reset();
    // The server has to run again before the kept steps, some of which list items from it.
    stopped_.reset();
    CloseWindow();
    // Checked again, as closing the window must not put another value in place of the one kept.
    // For the signal rows this is the first look.
    EXPECT_EQ(Polling(), kPolling);
    if (row.kept)
        row.kept();
}

// With no command running, the end message that other programs post to pellix's hidden
// window (an update about to replace its files) ends it as well, its settings kept.
TEST_F(MainWindow, AnIdlePellixEndsOnTheEndMessage)
{
    TFormMain& f = Open();
    // Made with the class and title that FindWindow is given below, so the message reaches it as
    // it would from another program.
    TFormDummy hidden(&f, kPellixWindowTitle);
    f.UpDownPolling->SetPosition(kPolling);
    // Posting only queues the message and returns, so nothing has ended yet at this point.
    ASSERT_TRUE(platform::PostMessage(platform::FindWindow(kDummyClass, kPellixWindowTitle),
                                      platform::WM_QUERYENDSESSION, 0, 0));
    // At most 100 passes, so a message that has no effect fails the test below and does not hang
    // it.
    for (int pass = 0; pass < 100 && !vcl::Application->Terminated(); ++pass)
        t_.Pump();
    EXPECT_TRUE(vcl::Application->Terminated());
    EXPECT_EQ(Polling(), kPolling);
}

// The range leaves out its end, so the parameters are exactly the valid indexes. gtest wants names
// that are unique and made of letters, digits and underscores, which a new entry in kKinds has to
// respect.
INSTANTIATE_TEST_SUITE_P(Command, PellixEnd, ::testing::Range<std::size_t>(0, std::size(kKinds)),
                         [](const ::testing::TestParamInfo<std::size_t>& test) { return std::string(kKinds[test.param]); });

} // namespace
