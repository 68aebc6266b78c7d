/*
 * Keeps the program's log as a bounded queue of lines and mirrors it in a read-only memo. AddText
 * cuts the text at line feeds, and AddPiece stores each part, joining it to the last line if that
 * was unfinished. The memo follows only while the window is visible; each showing refills it from
 * the queue. Placement, visibility and save path are restored by the constructor and written back
 * by the destructor.
 */
#include "forms/logwindow.h"

#include "forms/formplacement.h"
#include "common/langtext.h"
#include "common/msgbox.h"
#include "common/settings.h"
#include "platform/vcl/text.h"
#include "rvl/rvfile.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

TFormLog* FormLog = nullptr;

TFormLog::TFormLog(QWidget* owner) : TForm(owner)
{
    FormLog = this;
    SetName("FormLog");
    SetBorderStyle(vcl::bsSizeToolWin);
    SetClientSize(560, 300);
    auto* column = new QVBoxLayout(ClientArea());
    column->setContentsMargins(0, 0, 0, 0);
    Memo = new vcl::TMemo(this, "Memo");
    Memo->SetReadOnly(true);
    Memo->SetWordWrap(false);
    Memo->SetScrollBars(vcl::ssBoth);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(Memo, 1);
    PanelBottom = new vcl::TPanel(this, "PanelBottom");
    auto* row = new QHBoxLayout(PanelBottom);
    row->setContentsMargins(4, 4, 4, 4);
    ButtonSave = new vcl::TButton(PanelBottom, "ButtonSave", "Save");
    ButtonSave->OnClick = vcl::Bind(this, &TFormLog::ButtonSaveClick);
    row->addStretch(1);
    row->addWidget(ButtonSave);
    column->addWidget(PanelBottom);
    saveDialog_ = std::make_unique<vcl::TSaveDialog>();
    SaveDialog = saveDialog_.get();
    OnShow = vcl::Bind(this, &TFormLog::FormShow);
    Memo->Clear();
    RestoreFormPlacement(this);
    RVStr logShot;
    ReadSettingString("LogShotFile", logShot);
    logShotPath_ = logShot.Str();
    DoCreate();
    // Comes last, because showing the window runs FormShow, which needs the memo and the handler
    // in place.
    if (ReadSettingInt("LogWindowVisible", 0) != 0) Show();
}

TFormLog::~TFormLog()
{
    DoDestroy();
    WriteSettingInt("LogWindowVisible", isVisible() ? 1 : 0);
    SaveFormPlacement(this);
    WriteSettingString("LogShotFile", logShotPath_);
    // Code that logs later then finds null instead of a deleted window.
    if (FormLog == this) FormLog = nullptr;
}

void TFormLog::AddText(const char* text)
{
    if (!text) return;
    // A text holds one or more lines; only its last part can be unfinished.
    std::string rest = text;
    std::size_t feed;
    // "a\nb" gives a finished "a" and an unfinished "b"; a following "c\n" turns the last line
    // into "bc".
    while ((feed = rest.find('\n')) != std::string::npos) {
        AddPiece(rest.substr(0, feed), true);
        rest.erase(0, feed + 1);
    }
    // Text that ends in a line feed leaves nothing here, so the next text starts a new line.
    if (!rest.empty()) AddPiece(rest, false);
}

void TFormLog::AddPiece(const std::string& text, bool completes)
{
    // An empty queue has no line to extend, so a new one is started whatever lineComplete_ says.
    const bool newLine = lineComplete_ || lines_.empty();
    if (newLine) {
        while (lines_.size() >= static_cast<std::size_t>(LineLimit)) lines_.pop_front();
        lines_.push_back(text);
    } else {
        lines_.back() += text;
    }
    lineComplete_ = completes;
    // The queue is already up to date here, so a hidden window loses nothing.
    if (!isVisible()) return;
    vcl::TStrings& memo = Memo->Lines();
    Memo->setUpdatesEnabled(false);
    // The memo drops its oldest lines under the same limit as the queue, which keeps the two
    // alike.
    if (newLine) {
        while (memo.Count() >= LineLimit) memo.Delete(0);
        memo.Add(text);
    } else if (memo.Count() > 0) {
        // Puts the whole joined line from the queue, since the piece alone would replace the part
        // already shown.
        memo.Put(memo.Count() - 1, lines_.back());
    } else {
        memo.Add(lines_.back());
    }
    Memo->setUpdatesEnabled(true);
    Memo->moveCursor(QTextCursor::End);
    Memo->ensureCursorVisible();
}

void TFormLog::FillMemo()
{
    Memo->setUpdatesEnabled(false);
    Memo->Clear();
    for (const std::string& line : lines_) Memo->Lines().Add(line);
    Memo->setUpdatesEnabled(true);
    Memo->moveCursor(QTextCursor::End);
    Memo->ensureCursorVisible();
}

void TFormLog::FormShow(vcl::TObject*) { FillMemo(); }

void TFormLog::ButtonSaveClick(vcl::TObject*)
{
    SaveDialog->FileName = logShotPath_;
    QTextCursor cursor = Memo->textCursor();
    if (!cursor.hasSelection()) {
        Memo->selectAll();
        // textCursor returns a copy, so it has to be fetched again to see the new selection. With
        // nothing selected the whole log is saved.
        cursor = Memo->textCursor();
    }
    if (!SaveDialog->Execute()) return;
    // Kept even if writing fails, so the next save proposes the same path.
    logShotPath_ = SaveDialog->FileName;
    // The memo's paragraph separators are the VCL's line breaks.
    QString selected = cursor.selectedText();
    selected.replace(QChar(0x2029), QStringLiteral("\r\n"));
    const std::string bytes = vcl::FromQ(selected);
    RVFile file;
    // Opened for appending, so saving twice to one file keeps both texts. A failed open and a
    // failed write end in the same message.
    if (!file.Open(logShotPath_.c_str(), "a") ||
        !file.Write(bytes.data(), static_cast<platform::DWORD>(bytes.size()))) {
        ErrorBox(LangTextF(106, logShotPath_.c_str()));
    }
}
