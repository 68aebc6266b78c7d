#pragma once
// TFormProject: the project form kept for the program's life. It owns the open and
// save dialogs and hands loading and saving to the controller of the current kind;
// it also keeps the list of the four most recent project files.
#include "platform/vcl/vcl.h"

#include <cstdint>

class TFormProject : public TForm {
public:
    explicit TFormProject(QWidget* owner = nullptr);
    ~TFormProject() override;

    void NewProject();
    std::int32_t GetProjectKind(const char* path);
    bool OpenProject(const char* path);
    bool SaveProject(bool useCurrentPath);
    void AddRecent(const char* path);
    void SetProjectName(const char* path);

    TOpenDialog* OpenDialog;
    TSaveDialog* SaveDialog;
    TImage* ImageBusy;
    TLabel* LabelBusy;
    TButton* ButtonOK;

private:
    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    // Runs a file dialog titled with a text, starting at the current project file.
    bool RunDialog(TOpenDialog* dialog, int title);
};

extern TFormProject* FormProject;

// A box about a project file: text n with the file named as the user knows it.
void ProjectFileError(int text, const char* winPath);
