#pragma once
// The disc window over mirel's main form and the real adapter: blank discs made on
// the rack, grabs, the columns of the lists, and keys and mouse presses as a user
// gives them.
#include "mainform_fixture.h"

#include "common/modes.h"
#include "mirel/mountdisc.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace mireltest {

class MountDisc_ : public mireltest::MainForm_ {
protected:
    // A blank disc made on the rack in C:\Discs.
    RVQuarn* Blank(const std::string& name)
    {
        std::filesystem::create_directories(HostOf("C:\\Discs"));
        RVQuarn made;
        EXPECT_TRUE(made.Create("C:\\Discs", name, 0)) << name;
        return form->Discs().AddCopy(made);
    }
    // A folder of two one-second tones (1.wav, 2.wav) made by sox.
    std::string Tones(const std::string& name)
    {
        const std::string folder = roots_.scratch() + "/" + name + " waves";
        std::filesystem::create_directories(folder);
        for (const char* wav : {"1.wav", "2.wav"}) {
            int code = -1;
            RunCapture("sox -n -r 44100 -c 2 -b 16 " + Quote(folder + "/" + wav) + " synth 1 sine 440 2>&1", &code);
            EXPECT_EQ(code, 0);
        }
        return folder;
    }
    // The disc folder the disc tool built ("audio", "image") from source, not on the rack.
    std::string BuildDisc(const char* how, const std::string& source, const std::string& name)
    {
        const std::string folder = roots_.scratch() + "/discs/" + name;
        std::filesystem::create_directories(roots_.scratch() + "/discs");
        int code = -1;
        const std::string out = RunCapture(std::string(VDISC_PATH) + " build " + how + " " + Quote(source) + " " +
                                               Quote(folder) + " 2>&1",
                                           &code);
        EXPECT_EQ(code, 0) << out;
        return folder;
    }
    static std::string GrabPath(const std::string& name)
    {
        std::filesystem::create_directories(halverd::test::BinaryDir() + "/grabs");
        return halverd::test::BinaryDir() + "/grabs/" + name + ".png";
    }
    static std::string Column(vcl::TListItem* item, int i) { return item->SubItems()[i]; }
};

// Custom mode for the scope: its commands and the chooser's custom ways.
struct CustomModeOn {
    CustomModeOn() { CustomMode = true; }
    ~CustomModeOn() { CustomMode = false; }
};

// A key pressed while the list has the focus: the window sees it first, then the list.
inline void PressKey(vcl::TListView* list, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(list->CurrentView(), &press);
}

// A press of the left button on the item, in the list's visible area.
inline void PressMouse(vcl::TListView* list, vcl::TListItem* item)
{
    QAbstractItemView* view = list->CurrentView();
    const QPoint at = view->visualRect(view->model()->index(item->Index(), 0)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
}

} // namespace mireltest
