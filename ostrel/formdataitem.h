#pragma once
// TFormDataItem: the data project's item list in the main window (rows, totals), the
// adding of files and folders, and the check of every name below the items against
// the chosen file system's rules. It is also the small progress window shown while a
// refresh or a check of many items runs.
#include "platform/vcl/vcl.h"
#include "rvl/rvstr.h"

#include <cstdint>
#include <string>

class DITEM;
class DITEMS;
class ALTNAMES;
class TUnitData;

class TFormDataItem : public TForm {
public:
    explicit TFormDataItem(TUnitData* unit);
    ~TFormDataItem() override;

    // The list view's columns and the totals as a new project has them; its layout
    // kept in the settings.
    void PrepareList();
    void StoreList();

    bool RefreshAll();
    void UpdateList();
    bool ShowImageRoot();
    void RecountTotals();
    bool AddItem(int position, const char* path, bool report);
    bool AddItemAtEnd(const char* path, bool report) { return AddItem(0x7FFFFFFF, path, report); }
    void RemoveItem(int index);
    bool CheckAllNames();
    bool CheckItemNames(DITEM* item);

    // A size in the list's units with its thousands and unit text.
    static std::string SizeText(std::uint64_t bytes);

    TLabel* LabelTitle;
    TPanel* PanelItem;
    TProgressBar* ProgressBar;
    TButton* ButtonCancel;

    RVStrs TooLargeFiles;
    int Depth = 0;
    std::uint64_t TotalBytes = 0;
    int TotalFolders = 0;
    int TotalFiles = 0;

private:
    bool CheckNamesRecursive(DITEM* item, const char* path, int level);
    bool AddAltName(DITEM* item, const char* path);
    void DropPairsFrom(int count);
    // The window up while a long walk runs, on the form stack; down again no sooner
    // than a second after it came up.
    void ShowProgress(int title);
    void StepProgress(int index, int count, const char* path);
    void HideProgress(std::int64_t start);
    void ShowTotals();

    TUnitData* unit_;
    DITEMS& items_;
    ALTNAMES& altNames_;
    bool shown_ = false;
};

extern TFormDataItem* FormDataItem;
