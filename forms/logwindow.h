#pragma once
// The log window: a read-only memo that mirrors the program log line by line (the
// last 500 lines), and a Save button that appends the selected text, or all of it,
// to a file of the user's choice.
#include "platform/vcl/dialogs.h"
#include "platform/vcl/form.h"
#include "platform/vcl/stdctrls.h"

#include <deque>
#include <string>

class TFormLog : public vcl::TForm {
public:
    static constexpr int LineLimit = 500;

    explicit TFormLog(QWidget* owner);
    ~TFormLog() override;

    // Takes one emitted piece of the log: a text that does not end with a line feed
    // is continued by the next one.
    void AddText(const char* text);
    // The lines received, oldest first (at most LineLimit).
    const std::deque<std::string>& Lines() const { return lines_; }
    const std::string& LogShotPath() const { return logShotPath_; }

    vcl::TMemo* Memo;
    vcl::TPanel* PanelBottom;
    vcl::TButton* ButtonSave;
    vcl::TSaveDialog* SaveDialog;

private:
    void FormShow(vcl::TObject* sender);
    void ButtonSaveClick(vcl::TObject* sender);
    void AddPiece(const std::string& text, bool completes);
    void FillMemo();

    std::string logShotPath_;
    std::deque<std::string> lines_;
    bool lineComplete_ = true;
    std::unique_ptr<vcl::TSaveDialog> saveDialog_;
};

// The program's log window; null while there is none.
extern TFormLog* FormLog;
