#pragma once
// What the copy dialog shows while one of its worker threads runs.
#include "ostrel/formcopyrecord.h"
#include "recording/threadwait.h"

#include <cstdio>
#include <functional>
#include <string>

// The dialog's side of a worker thread: its message or the dialog's own line, the
// bar, and Cancel.
class CopyView : public DiscThreadView {
public:
    CopyView(TFormCopyRecord& form, std::function<void(std::int32_t)> progress, std::function<std::string()> line,
             std::function<bool()> cancel)
        : form_(form), progress_(std::move(progress)), line_(std::move(line)), cancel_(std::move(cancel))
    {
    }
    void Progress(std::int32_t done) override { progress_(done); }
    void ShowMessage(const char* text) override
    {
        form_.LabelPosition->SetCaption(text && text[0] ? std::string(text) : line_());
    }
    bool CancelRequested() override
    {
        if (form_.ModalResult() != mrCancel)
            return false;
        if (cancel_())
            return true;
        form_.SetModalResult(mrNone);
        return false;
    }
    void Cancelling() override
    {
        form_.ButtonCancel->SetEnabled(false);
        form_.SetModalResult(mrNone);
    }

private:
    TFormCopyRecord& form_;
    std::function<void(std::int32_t)> progress_;
    std::function<std::string()> line_;
    std::function<bool()> cancel_;
};

inline std::string TrackLine(int track, int tracks, int done, int total)
{
    char line[96];
    std::snprintf(line, sizeof line, "Track=%d/%d, Sector=%d/%d", track, tracks, done, total);
    return line;
}
