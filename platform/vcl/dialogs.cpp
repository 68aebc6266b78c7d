#include "platform/vcl/dialogs.h"
#include "platform/vcl/savecheck.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QFontDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

#include "platform/vcl/application.h"
#include "platform/vcl/heldbox.h"
#include "platform/vcl/paths.h"
#include "platform/vcl/text.h"
#include "platform/vcl/toolkittexts.h"

#include <QGridLayout>
#include <QSpacerItem>

namespace vcl {

void FitCaption(QMessageBox& box)
{
    // The title bar's font is the window manager's: the box's own stands in for it,
    // in bold as title bars mostly are.
    QFont font = box.font();
    font.setBold(true);
    const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth;
    // A message box keeps its own minimum size: a spacer in its grid widens it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

namespace {

QMessageBox::StandardButton QtButton(int id)
{
    switch (id) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

// A program that is ending asks nobody any more: a box or dialog it would open
// closes unanswered at once.
bool Ending() { return Application && Application->Terminated(); }

class QtMessageBoxes : public MessageBoxService {
public:
    int Show(const MessageBoxRequest& r) override
    {
        // A hidden owner (a program in the notification area) would put the box in the
        // corner where that window sits: the box then stands on its own, in the middle.
        QWidget* owner = r.owner ? r.owner->window() : nullptr;
        QMessageBox box(owner && owner->isVisible() ? owner : nullptr);
        box.setWindowTitle(ToQ(r.caption));
        box.setText(ToQ(r.text));
        switch (r.flags & MB_ICONMASK) {
        case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        struct Choice { QMessageBox::StandardButton button; int id; };
        std::vector<Choice> choices;
        for (int id : platform::MessageBoxButtons(r.flags)) choices.push_back({QtButton(id), id});
        for (const Choice& c : choices) box.addButton(c.button);
        box.setDefaultButton(QtButton(platform::MessageBoxDefault(r.flags)));
        FitCaption(box);
        if (r.flags & (MB_TOPMOST | MB_SYSTEMMODAL)) box.setWindowFlag(Qt::WindowStaysOnTopHint);
        if (!Ending()) {
            HeldBox held(&box);
            box.exec();
        }
        auto* clicked = box.clickedButton();
        for (const Choice& c : choices)
            if (box.button(c.button) == clicked) return c.id;
        // Closed without a button: Cancel when there is one, else the only button.
        for (const Choice& c : choices)
            if (c.id == IDCANCEL) return IDCANCEL;
        return choices.size() == 1 ? choices[0].id : IDCANCEL;
    }
};

// "Text files|*.txt|All files|*.*" in Qt's form.
QString QtFilter(const std::string& filter)
{
    QStringList parts = ToQ(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // A name that shows its patterns already, "Projects (*.qmp;*.qmx)", keeps
        // them once, in the form Qt reads them.
        QString name = parts[i].trimmed();
        const qsizetype open = name.lastIndexOf(QLatin1String(" ("));
        if (open > 0 && name.endsWith(QLatin1Char(')'))) name.truncate(open);
        out << name + QLatin1String(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QLatin1String(";;"));
}

// The toolkit writes a file's size and date in the host's locale: the detail view
// writes them in the program's language, as the rest of the dialog is.
class ProgramDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        constexpr int kSizeColumn = 1, kDateColumn = 3;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn)
                return ToolkitLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            if (index.column() == kSizeColumn && !files->isDir(source))
                return ToolkitLocale().formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

void ShowProgramDates(QFileDialog& dialog) { dialog.setProxyModel(new ProgramDates(&dialog)); }

// The toolkit names a save dialog's button "Open" while a folder is selected; a save
// dialog's button says it saves whatever is selected (pressed on a folder, it still
// opens the folder).
void KeepSaveLabel(QFileDialog& dialog)
{
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* button = box ? box->button(QDialogButtonBox::Save) : nullptr;
    if (!button) return;
    const QString save = QFileDialog::tr("&Save");
    auto keep = [button, save] { if (button->text() != save) button->setText(save); };
    // Connected after the dialog's own handlers, so these run last.
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        QObject::connect(edit, &QLineEdit::textChanged, button, keep);
    QObject::connect(&dialog, &QFileDialog::currentChanged, button, keep);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, button, keep);
    if (auto* model = dialog.findChild<QFileSystemModel*>()) {
        QObject::connect(model, &QFileSystemModel::directoryLoaded, button, keep);
        QObject::connect(model, &QFileSystemModel::rootPathChanged, button, keep);
    }
    keep();
}

// The folder dialog refuses OK for a folder the caller's checks refuse, so that the
// user stays in the dialog as with the system's picker.
class FolderPicker : public QFileDialog, public FolderDialogControl {
public:
    FolderPicker(const FolderDialogRequest& request, std::string& chosen) : QFileDialog(request.owner), request_(request), chosen_(chosen)
    {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
        setOption(QFileDialog::DontUseNativeDialog);
        ShowProgramDates(*this);
        if (!request.caption.empty()) setWindowTitle(ToQ(request.caption));
        if (!request.title.empty()) setLabelText(QFileDialog::LookIn, ToQ(request.title));
        // The tree cannot be cut at a root; the root is where browsing starts.
        std::string start = request.folder.empty() ? request.root : request.folder;
        setDirectory(start.empty() ? QDir::homePath() : ToQ(HostPath(start)));
        ShowWholeColumns();
        if (request.selectionChanged)
            QObject::connect(this, &QFileDialog::currentChanged, this, [this](const QString& host) { Changed(host); });
        if (request.initialized) request.initialized(*this);
    }
    // OK or Return takes an acceptable folder, selected or typed. A folder that cannot
    // be taken is entered instead, so that a typed path leads on, and the status line
    // says why it was not taken.
    void accept() override
    {
        QStringList files = selectedFiles();
        if (files.isEmpty()) return;
        const QString host = files.first();
        std::string path = WindowsPath(FromQ(host));
        if (!FolderAcceptable(request_, path)) {
            if (QFileInfo(host).isDir() && QDir(host) != directory()) setDirectory(host);
            if (request_.refusal) SetStatusText(request_.refusal(path));
            return;
        }
        chosen_ = path;
        QFileDialog::accept();
    }
    void SetWindowText(const std::string& text) override { setWindowTitle(ToQ(text)); }
    // The detail view's size, type and date show whole; the name takes the rest.
    void ShowWholeColumns()
    {
        auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!tree || tree->header()->count() == 0) return;
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    void SetSelection(const std::string& folder) override
    {
        QString host = ToQ(HostPath(folder));
        setDirectory(host);
        Changed(host);
    }
    // OK stays pressable: pressed for a folder it cannot take, it says why (accept).
    void EnableOk(bool) override {}
    // The file-type line is unused in a folder picker; it carries the status text.
    void SetStatusText(const std::string& text) override { setLabelText(QFileDialog::FileType, ToQ(text)); }

private:
    void Changed(const QString& host)
    {
        if (!request_.selectionChanged) return;
        request_.selectionChanged(*this, QFileInfo(host).isDir() ? WindowsPath(FromQ(host)) : std::string());
    }
    const FolderDialogRequest& request_;
    std::string& chosen_;
};

class QtDialogs : public DialogService {
public:
    bool FileDialog(const FileDialogRequest& r, std::vector<std::string>& files, int& filterIndex) override
    {
        if (Ending()) return false;
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        ShowProgramDates(dialog);
        dialog.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (!r.title.empty()) dialog.setWindowTitle(ToQ(r.title));
        // Without a folder of its own the dialog opens where the user keeps files.
        dialog.setDirectory(r.initialDir.empty() ? QDir::homePath() : ToQ(HostPath(r.initialDir)));
        if (!r.fileName.empty()) dialog.selectFile(ToQ(HostPath(r.fileName)));
        // An extension added to a typed name is in lower case, as names here are;
        // the filters take either case, as files made before have it.
        if (!r.defaultExt.empty()) dialog.setDefaultSuffix(ToQ(r.defaultExt).toLower());
        dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
        QStringList filters = QtFilter(r.filter).split(QLatin1String(";;"), Qt::SkipEmptyParts);
        if (!filters.isEmpty()) {
            dialog.setNameFilters(filters);
            if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dialog.selectNameFilter(filters[r.filterIndex - 1]);
        }
        if (r.save) {
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !(r.options & ofOverwritePrompt));
            KeepSaveLabel(dialog);
        }
        else if (r.options & ofAllowMultiSelect)
            dialog.setFileMode(QFileDialog::ExistingFiles);
        else
            dialog.setFileMode(r.options & ofFileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        HeldBox held(&dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        files.clear();
        for (const QString& f : dialog.selectedFiles()) files.push_back(WindowsPath(FromQ(f)));
        filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
        return !files.empty();
    }

    bool FolderDialog(const FolderDialogRequest& r, std::string& folder) override
    {
        if (Ending()) return false;
        std::string chosen;
        FolderPicker picker(r, chosen);
        HeldBox held(&picker);
        open_ = &picker;
        bool ok = picker.exec() == QDialog::Accepted;
        open_ = nullptr;
        if (ok) folder = chosen;
        return ok;
    }

    bool InputDialog(const std::string& caption, const std::string& prompt, std::string& value) override
    {
        if (Ending()) return false;
        QInputDialog dialog(QApplication::activeWindow());
        dialog.setWindowTitle(ToQ(caption));
        dialog.setLabelText(ToQ(prompt));
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setTextValue(ToQ(value));
        HeldBox held(&dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        value = FromQ(dialog.textValue());
        return true;
    }

    bool FontDialog(std::string& family, int& pointSize) override
    {
        if (Ending()) return false;
        QFont preset(ToQ(family));
        if (pointSize > 0) preset.setPointSize(pointSize);
        QFontDialog dialog(preset, QApplication::activeWindow());
        dialog.setOption(QFontDialog::DontUseNativeDialog);
        HeldBox held(&dialog);
        if (dialog.exec() != QDialog::Accepted) return false;
        const QFont chosen = dialog.selectedFont();
        family = FromQ(chosen.family());
        pointSize = chosen.pointSize();
        return true;
    }

    bool CancelFolderDialog() override
    {
        if (!open_) return false;
        open_->reject();
        return true;
    }

private:
    QPointer<QFileDialog> open_;
};

MessageBoxService* boxService = nullptr;
DialogService* dialogService = nullptr;
unsigned beeps = 0;
unsigned lastBeep = 0;

} // namespace

bool FolderAcceptable(const FolderDialogRequest& request, const std::string& path)
{
    if (QFileInfo(ToQ(HostPath(path))).isDir()) return !request.acceptSelection || request.acceptSelection(path);
    return request.acceptTyped && request.acceptTyped(path);
}

void SetMessageBoxService(MessageBoxService* service) { boxService = service; }

int MessageBox(QWidget* owner, const std::string& text, const std::string& caption, unsigned flags)
{
    static QtMessageBoxes real;
    MessageBoxRequest request{owner, text, caption, flags};
    return (boxService ? boxService : &real)->Show(request);
}

void MessageBeep(unsigned type)
{
    ++beeps;
    lastBeep = type;
    if (!boxService) QApplication::beep();
}

unsigned MessageBeepCount() { return beeps; }
unsigned LastMessageBeep() { return lastBeep; }

void SetDialogService(DialogService* service) { dialogService = service; }

namespace {
std::function<std::string()> defaultFolderCaption;
} // namespace

void SetDefaultFolderCaption(std::function<std::string()> source) { defaultFolderCaption = std::move(source); }

std::string DefaultFolderCaption() { return defaultFolderCaption ? defaultFolderCaption() : std::string(); }

DialogService& Dialogs()
{
    static QtDialogs real;
    return dialogService ? *dialogService : real;
}

namespace {
// Made on first use: the programs install the check before main, from objects whose
// start-up order against this file's is not fixed.
std::function<bool(const std::string&)>& SaveTargetCheck()
{
    static std::function<bool(const std::string&)> check;
    return check;
}
} // namespace

void SetSaveTargetCheck(std::function<bool(const std::string& fileName)> check) { SaveTargetCheck() = std::move(check); }

bool TOpenDialog::Execute()
{
    FileDialogRequest r;
    r.save = save_;
    r.title = Title;
    r.initialDir = InitialDir;
    r.fileName = FileName;
    r.filter = Filter;
    r.filterIndex = FilterIndex;
    r.defaultExt = DefaultExt;
    r.options = Options;
    std::vector<std::string> chosen;
    int index = FilterIndex;
    if (!Dialogs().FileDialog(r, chosen, index) || chosen.empty()) return false;
    if (save_ && SaveTargetCheck() && !SaveTargetCheck()(chosen.front())) return false;
    Files = chosen;
    FileName = chosen.front();
    FilterIndex = index;
    return true;
}

bool TFontDialog::Execute()
{
    std::string family = FontName;
    int size = Size;
    if (!Dialogs().FontDialog(family, size)) return false;
    FontName = family;
    Size = size;
    return true;
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value)
{
    std::string edited = value;
    if (!Dialogs().InputDialog(caption, prompt, edited)) return false;
    value = edited;
    return true;
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue)
{
    std::string value = defaultValue;
    InputQuery(caption, prompt, value);
    return value;
}

} // namespace vcl
