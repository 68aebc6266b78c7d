#pragma once
// TForm1: the converter's one window. The user names a CloneCD image, the folder the
// virtual disc goes in and the disc's name; the window checks the companion files,
// makes the disc folder, runs the conversion thread while it shows the progress and
// hands the finished disc to the program that opens header files.
#include "platform/vcl/vcl.h"

class TThreadConvert;

class TForm1 : public TForm {
public:
    explicit TForm1(QWidget* owner);
    ~TForm1() override;

    TLabel* Label4;
    TLabel* Label1;
    TEdit* Edit1;
    TButton* Button1;
    TLabel* Label2;
    TEdit* Edit2;
    TButton* Button2;
    TLabel* Label3;
    TEdit* Edit3;
    TButton* Button3;
    TButton* Button4;
    TPanel* PanelProgress;
    TPanel* PanelBar;

    bool ConvertCloneCd();
    bool ConvertFcd();
    // The conversion running now, or null.
    TThreadConvert* Thread() const { return thread_; }

private:
    void Button1Click(TObject* sender);
    void Button2Click(TObject* sender);
    void Button3Click(TObject* sender);
    void Button4Click(TObject* sender);
    void Edit3KeyUp(TObject* sender, Word& key, TShiftState shift);
    void FormCloseQuery(TObject* sender, bool& canClose);

    void UpdateReady();
    void EnableControls(bool enable);
    // The checks and the folder both conversions make first; false after a message.
    bool PrepareFolder(std::string& folder, bool needCue);
    std::string ModeFaultText() const;
    // Runs the thread to its end while the window stays alive; true on success.
    bool RunThread(bool cloneCd, const std::string& folder);
    void Error(const std::string& text);

    TThreadConvert* thread_ = nullptr;
    bool closeAsked_ = false;
};
