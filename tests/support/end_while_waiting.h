#pragma once
// The program's end asked for while one of its commands waits, with the real boxes and
// dialogs: at every pass of the loop the command waits in, the row looks at the box in
// front (null for none) and says when the end is to be asked; the end is then asked, as
// the session's end message or a signal asks it. From then on the row may act at every
// pass (a held write let go once the write took the stop). An end the program did not
// take fails the row and is taken here, so that one failing row does not hold the
// table.
#include "platform/vcl/application.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"
#include "support/run_capture.h"
#include "support/test_roots.h"
#include "vcl/support/form_test.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

namespace halverd::test {

// A row of a program's end table: one kind of command.
struct EndRow {
    using Step = std::function<bool(QWidget* box)>;
    const char* kind;
    // Gives the command as the user gives it; returns once the command is over.
    std::function<void()> open;
    // Is the end to be asked now? It may act in a box on the way and say no.
    Step ready;
    // After the end, until it says it is done.
    Step after = nullptr;
    // What the row needs before its command beyond what every row has (a disc of its
    // own, another kind of project); each table says when it runs.
    std::function<void()> prepare = nullptr;
    // What the row checks once the program has ended, beyond what every row checks;
    // each table says when it runs.
    std::function<void()> ended = nullptr;
    // Ended as SIGTERM ends it (the loop told to end), not by the end message.
    bool signal = false;
    // The recorder's disc comes out, as the command's cancel takes it out.
    bool ejected = false;
};

class EndWhileWaiting {
public:
    // end: asks the end as the row says.
    EndWhileWaiting(const EndRow& row, std::function<void()> end) : row_(row), end_(std::move(end))
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Pass(); });
    }

    // Runs the row's command with the real boxes and dialogs (the test's scripted ones
    // are put back after it), then checks what every end gives: it came while the
    // command waited, no box is left, and the program's loop is told to end.
    void Run(FormTest& t)
    {
        vcl::SetModalRunner(nullptr);
        vcl::SetMessageBoxService(nullptr);
        vcl::SetDialogService(nullptr);
        timer_.start();
        row_.open();
        timer_.stop();
        vcl::SetModalRunner(&t);
        vcl::SetMessageBoxService(&t);
        vcl::SetDialogService(&t);
        EXPECT_TRUE(asked_) << "the command did not wait as the row expects";
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(vcl::Application->Terminated()) << "the end waits for nobody";
    }

private:
    // The end is asked from a pass of its own, so that the passes go on while it runs:
    // an end that waits (for the user, for the command) is seen and taken here.
    void Pass()
    {
        QWidget* box = QApplication::activeModalWidget();
        if (!asked_) {
            if (!row_.ready(box)) return;
            asked_ = true;
            asker_ = box;
            afterDone_ = !row_.after;
            QTimer::singleShot(0, &timer_, [this] {
                if (row_.signal)
                    vcl::Application->Terminate();
                else
                    end_();
                ended_ = true;
            });
            return;
        }
        if (!vcl::Application->Terminated() && (ended_ || box != asker_)) {
            auto* form = dynamic_cast<vcl::TForm*>(box);
            ADD_FAILURE() << "the end was not taken: it waits for "
                          << (form ? form->ClassName() : box ? box->metaObject()->className() : "the command");
            vcl::Application->Terminate();
            return;
        }
        if (!afterDone_) afterDone_ = row_.after(box);
        if (afterDone_ && ended_) timer_.stop();
    }

    const EndRow& row_;
    std::function<void()> end_;
    QTimer timer_;
    QWidget* asker_ = nullptr;   // the box in front when the end was asked
    bool asked_ = false;
    bool ended_ = false;
    bool afterDone_ = false;
};

// The box in front is a T.
template <class T>
bool IsBox(QWidget* box)
{
    return dynamic_cast<T*>(box) != nullptr;
}

// The box is a message box whose text starts with the test language's "#n".
inline bool BoxSays(QWidget* box, int number)
{
    auto* m = qobject_cast<QMessageBox*>(box);
    return m && m->text().startsWith(QString("#%1").arg(number));
}

// Presses a button of a form from a pass of its own loop, as the user would.
inline void PressLater(vcl::TForm* form, vcl::TButton* button)
{
    QTimer::singleShot(0, form, [button] { button->Click(); });
}

// The line of the adapter's drive list (vdrivectl list) of that drive number: "D: 0 200
// loaded FOLDER (recorder)".
inline std::string AdapterDriveLine(const std::string& list, int number)
{
    const std::string key = ": " + std::to_string(number) + " ";
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\n', at);
        const std::string line = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.compare(1, key.size(), key) == 0) return line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    ADD_FAILURE() << "no drive " << number << " in\n" << list;
    return {};
}

// One block of a disc folder as the disc tool reads it (through the file out); empty
// when it cannot be read.
inline std::string DiscBlock(const std::string& vdisc, const std::string& folder, int block, const std::string& out)
{
    std::filesystem::remove(out);
    int code = -1;
    RunCapture(vdisc + " read " + Quote(folder) + " " + std::to_string(block) + " 1 " + Quote(out) + " 2>&1", &code);
    return code == 0 ? ReadFile(out) : std::string();
}

} // namespace halverd::test
