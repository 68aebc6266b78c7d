#pragma once
// ostrel's window for the development switches: the formatter's file system, the
// append target of data projects, folders and paths, the silent level, the program
// log, the mode flags, and a small read-timing test over three named drives.
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/vcl/vcl.h"

// The writer's values that the window edits and that live above this layer; the
// program points them at its own before the window opens.
struct FormDebugValues {
    std::atomic<std::uint8_t>* FileSystem;   // 1 ISO 9660, 2 DOS, 19 Joliet, 20 Romeo
    std::int32_t* ProjectKind;               // disc kind of the open project
    int* AppendTarget;                       // 0 new session, 1-99 that one, INT_MAX the last
    std::function<void(bool)> ShowSpecialMenu;
};
FormDebugValues& DebugValues();

class TFormDebug : public TForm {
public:
    explicit TFormDebug(QWidget* owner);
    ~TFormDebug() override;

    // Shows the window modally on the form stack; on OK applies the values.
    bool Execute();
    // Takes the values from the controls.
    void Apply();

    TComboBox* ComboBoxFileSystem;
    TRadioGroup* RadioGroupAppendSession;
    TComboBox* ComboBoxAppSession;
    TEdit* EditProject;
    TEdit* EditTempDir;
    TEdit* EditIsoImageFile;
    TEdit* EditProjectExt;
    TEdit* Edit1;
    TUpDown* UpDownSilentLevel;
    TGroupBox* GroupBoxLog;
    TEdit* EditLog;
    TCheckBox* CheckBoxLog;
    TButton* ButtonNewLog;
    TCheckBox* CheckBoxShowLogWindow;
    TCheckBox* CheckBoxDebug;
    TCheckBox* CheckBoxCustom;
    TCheckBox* CheckBoxSpecial;
    TCheckBox* CheckBoxExpert;
    TCheckBox* CheckBoxFormulate;
    TCheckBox* CheckBoxNextVersion;
    TCheckBox* CheckBoxCipher;
    TPanel* PanelBottom;
    TLabel* LabelStatus;
    TButton* ButtonTest;
    TButton* ButtonUpdate;
    TButton* ButtonCancel;
    TButton* ButtonOk;

private:
    void FormCreate(TObject* sender);
    void FormDestroy(TObject* sender);
    void FormShow(TObject* sender);
    void FormClose(TObject* sender, TCloseAction& action);
    void RadioGroupAppendSessionClick(TObject* sender);
    void ButtonNewLogClick(TObject* sender);
    void CheckBoxShowLogWindowClick(TObject* sender);
    void ButtonUpdateClick(TObject* sender);
    void ButtonTestClick(TObject* sender);
    bool TestDrive(const char* name);

    bool closing_ = false;
};
