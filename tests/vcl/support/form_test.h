#pragma once
// Headless form testing. A FormTest object, made at the start of a test, gives:
//  - the one application of the test binary (offscreen platform);
//  - a manual clock that drives the timers (Advance);
//  - the modal runner: a script per form class, run when that form's ShowModal is
//    called; a modal form without a script fails the test;
//  - the message-box service: boxes are recorded and answered from a queue; a box
//    without an answer fails the test;
//  - the dialog service for file, folder and input dialogs, the same way;
//  - driving by control name (Press, SetText, Check, Pick), which fails the test
//    with a clear message for a missing, disabled or hidden control.
// Anything queued and left unused at the end of the test fails it too.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/clock.h"
#include "platform/vcl/vcl.h"

class QAbstractItemView;

namespace halverd::test {

// The test binary's application object, made on first use.
vcl::TApplication& TestApplication();

// Files dropped on a window by the desktop's file manager (host paths); true when
// the window took the drop.
bool DropOnWindow(QWidget* window, const std::vector<std::string>& hostPaths);
// The same drop at a point of the window, delivered as the window system delivers it:
// to the control under the point, and from there to the first one that takes it.
bool DropOnWindowAt(QWidget* window, QPoint at, const std::vector<std::string>& hostPaths);
// A press of the left button at a point of a list or tree view's rows and two moves
// with it held, as a hand makes them (the first readies a drag, the second goes
// distance pixels right), then the release.
void PressAndMove(QAbstractItemView* view, QPoint at, int distance);

class FormTest : public vcl::ModalRunner, public vcl::MessageBoxService, public vcl::DialogService {
public:
    FormTest();
    ~FormTest() override;
    FormTest(const FormTest&) = delete;
    FormTest& operator=(const FormTest&) = delete;

    platform::ManualClock& Clock() { return *clock_; }
    // Moves the clock on by ms, firing each timer when its time comes.
    void Advance(std::uint64_t ms);
    // Handles what is queued without moving the clock.
    void Pump();
    // Pumps until cond holds, for a few seconds of real time at most, so that what
    // other threads and processes post comes in meanwhile; cond's last answer.
    bool PumpUntil(const std::function<bool()>& cond);

    // The script for the next modal showing of a form of class F.
    template <class F>
    void OnModal(std::function<void(F&)> script)
    {
        scripts_.push_back({std::type_index(typeid(F)), [script](vcl::TForm& form) { script(dynamic_cast<F&>(form)); }});
    }
    template <class F, class Script>
    void OnModal(Script script) { OnModal<F>(std::function<void(F&)>(script)); }
    // The classes of the modal forms shown so far, in order.
    const std::vector<std::string>& ModalForms() const { return modalForms_; }

    // Message boxes: answers in order (IDOK, IDYES, ...), and what was shown.
    void AnswerBox(int id) { AnswerBoxAfter(id, nullptr); }
    // The answer, after act has run while the box is up (what the user does meanwhile).
    void AnswerBoxAfter(int id, std::function<void()> act)
    {
        boxAnswers_.push_back(id);
        boxActs_.push_back(std::move(act));
    }
    const std::vector<vcl::MessageBoxRequest>& Boxes() const { return boxes_; }

    // File dialogs: the files chosen, or a cancel.
    void AnswerFile(const std::vector<std::string>& files) { fileAnswers_.push_back(files); }
    void AnswerFile(const std::string& file) { fileAnswers_.push_back(std::vector<std::string>{file}); }
    void AnswerFileCancel() { fileAnswers_.push_back(std::nullopt); }
    const std::vector<vcl::FileDialogRequest>& FileDialogs() const { return fileRequests_; }
    // Folder dialogs: a folder the user tries to choose (the caller's checks may
    // refuse it; the dialog then takes the next answer), a cancel, or a step that
    // acts while the dialog is open and gives one of those.
    using FolderStep = std::function<std::optional<std::string>(const vcl::FolderDialogRequest&)>;
    void AnswerFolder(const std::string& folder);
    void AnswerFolderCancel();
    void AnswerFolderWith(FolderStep step) { folderAnswers_.push_back(std::move(step)); }
    const std::vector<vcl::FolderDialogRequest>& FolderDialogs() const { return folderRequests_; }
    const std::vector<std::string>& RefusedFolders() const { return refusedFolders_; }
    // The open folder dialog as the user sees it, for steps that select folders one
    // after another before giving their answer. An answer that is a folder is selected
    // first; it is taken only while OK is enabled.
    class FolderSession : public vcl::FolderDialogControl {
    public:
        explicit FolderSession(const vcl::FolderDialogRequest& request) : request_(request), windowText_(request.caption) {}
        // The user selects an item; "" for one without a file-system path.
        void Select(const std::string& path);
        bool OkEnabled() const { return okEnabled_; }
        const std::string& Selection() const { return selection_; }
        const std::string& StatusText() const { return statusText_; }
        const std::string& WindowText() const { return windowText_; }

        void SetWindowText(const std::string& text) override { windowText_ = text; }
        void SetSelection(const std::string& folder) override { Select(folder); }
        void EnableOk(bool enable) override { okEnabled_ = enable; }
        void SetStatusText(const std::string& text) override { statusText_ = text; }

    private:
        const vcl::FolderDialogRequest& request_;
        std::string windowText_;
        std::string selection_;
        std::string statusText_;
        bool okEnabled_ = true;
    };
    // The open folder dialog; a failure when none is open.
    FolderSession& OpenFolder();
    // Input boxes.
    void AnswerInput(const std::string& text) { inputAnswers_.push_back(text); }
    void AnswerInputCancel() { inputAnswers_.push_back(std::nullopt); }
    const std::vector<std::string>& InputPrompts() const { return inputPrompts_; }

    // Font dialogs: the font chosen (nullopt: Cancel), and the font each was preset with.
    void AnswerFont(const std::string& family) { fontAnswers_.push_back(family); }
    void AnswerFontCancel() { fontAnswers_.push_back(std::nullopt); }
    const std::vector<std::string>& FontPresets() const { return fontPresets_; }

    // Controls by name (Qt object name) below root; nullptr and a failure when missing
    // or of another class.
    template <class T>
    T* Find(QObject* root, const std::string& name)
    {
        QObject* found = FindObject(root, name);
        if (!found) return nullptr;
        T* typed = dynamic_cast<T*>(found);
        if (!typed) ADD_FAILURE() << name << " is not of the class the test expects";
        return typed;
    }
    void Press(QObject* root, const std::string& name);
    void SetText(QObject* root, const std::string& name, const std::string& text);
    void Check(QObject* root, const std::string& name, bool checked);
    void Pick(QObject* root, const std::string& name, int index);
    void Pick(QObject* root, const std::string& name, const std::string& item);

    // Grabs a window to a PNG file, making its folder.
    bool Grab(QWidget* widget, const std::string& hostPath);

    // ModalRunner, MessageBoxService, DialogService.
    bool Drive(vcl::TForm& form) override;
    int Show(const vcl::MessageBoxRequest& request) override;
    bool FileDialog(const vcl::FileDialogRequest& request, std::vector<std::string>& files, int& filterIndex) override;
    bool FolderDialog(const vcl::FolderDialogRequest& request, std::string& folder) override;
    bool InputDialog(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool FontDialog(std::string& family, int& pointSize) override;
    bool CancelFolderDialog() override;

private:
    QObject* FindObject(QObject* root, const std::string& name);
    struct Script {
        std::type_index type;
        std::function<void(vcl::TForm&)> run;
    };
    platform::ScopedManualClock clock_;
    std::deque<Script> scripts_;
    std::vector<std::string> modalForms_;
    std::deque<int> boxAnswers_;
    std::deque<std::function<void()>> boxActs_;
    std::vector<vcl::MessageBoxRequest> boxes_;
    std::deque<std::optional<std::vector<std::string>>> fileAnswers_;
    std::vector<vcl::FileDialogRequest> fileRequests_;
    std::deque<FolderStep> folderAnswers_;
    std::vector<vcl::FolderDialogRequest> folderRequests_;
    std::vector<std::string> refusedFolders_;
    bool folderOpen_ = false;
    FolderSession* folderSession_ = nullptr;
    bool folderCancelled_ = false;
    std::deque<std::optional<std::string>> inputAnswers_;
    std::vector<std::string> inputPrompts_;
    std::deque<std::optional<std::string>> fontAnswers_;
    std::vector<std::string> fontPresets_;
};

} // namespace halverd::test
