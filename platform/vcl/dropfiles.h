#pragma once
// Files dropped from the desktop's file manager onto a window (text/uri-list), handed
// over as the shell hands them in WM_DROPFILES: Windows-form paths, and only while
// the window accepts dropped files (DragAcceptFiles).
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vcl {

class TDropFiles : public QObject {
public:
    using Handler = std::function<void(const std::vector<std::string>& paths)>;
    TDropFiles(QWidget* window, Handler onDrop);
    // DragAcceptFiles: a window that does not accept shows the "no drop" cursor.
    void SetAccept(bool accept);
    bool Accepting() const { return accept_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    Handler onDrop_;
    bool accept_ = false;
};

} // namespace vcl
