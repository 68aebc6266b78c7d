#pragma once
// TUnitData: the controller of a data project (and the data half of a mixed-mode or
// CD-Extra project). It owns the items, the renamed sources and the root of the
// session the project goes onto, judges the disc in the recorder, checks the project
// before writing and hands it to the write and image dialogs.
#include "disc/ditem.h"
#include "disc/isodir.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vcl {
class TObject;
class TTreeNode;
}
class PFILE;
class TFormDataItem;
class RVDrive;

class TUnitData {
public:
    explicit TUnitData(std::int32_t kind);
    ~TUnitData();
    TUnitData(const TUnitData&) = delete;
    TUnitData& operator=(const TUnitData&) = delete;

    // Project file (its keys).
    bool LoadProject(const char* path);
    bool SaveProject(const char* path);
    bool SaveKeys(PFILE& file);
    void LoadKeys(PFILE& file);

    // The window's calls.
    bool ApplyConfig();
    void NewDisc();
    void RefreshFolders();
    void UpdateMenus(bool enable);
    void PlaceControls();
    int RequiredBlocks() const;
    void Clear();
    void ResetFlags();
    void DeleteTempImage();

    // The session the project is appended to.
    bool ImportSession();
    void ForgetSession();
    // The directory record of the name in the imported root, or null.
    const std::uint8_t* IsInSession(const char* name);
    bool ImportTrack();

    // Names.
    bool IsNameUsed(const char* path);
    bool IsDuplicate(DITEM* item);
    bool CheckDuplicates();

    // Before writing.
    bool CheckItems(bool ask);
    bool CheckBeforeWrite(bool ask);
    bool WriteDisc();
    // The write settings dialog's test write; an empty project borrows a folder.
    bool PreTest();
    bool MakeImage();

    // Editing and sources.
    enum : int { SORT_NAME = 0, SORT_DATE = 1, SORT_SIZE = 2 };
    void MoveUp();
    void MoveDown();
    void DeleteSelected();
    void DeleteAll();
    void Sort(int by);
    // In-place editing of a row: the text the editor starts with, and the text the
    // user typed (set back to the disc name the item keeps).
    bool BeginEdit(int row, std::string& text);
    bool EndEdit(int row, std::string& text);
    bool DropFiles(const std::vector<std::string>& paths, int position);
    // Rows dragged within the item list, or the folder list's folder dragged onto it.
    void ItemsMouseDown();
    bool ItemsDragOver(const vcl::TObject* source) const;
    void ItemsDragDrop(const vcl::TObject* source);
    // The root of a source drive as the project's items, its label as the volume's.
    bool ImportDriveRoot(char letter);
    void Paste(const char* text);
    void PlayWave();
    bool AppendFromFolder();
    bool AppendFiles();
    void Refresh();
    // The folder list: a folder and the folders in it; the selected one.
    void ShowFolder(const std::string& folder);
    std::string SelectedFolder() const;
    // A folder of the list opened (expanded): the folders in it are read then.
    void OpenFolderNode(vcl::TTreeNode* node);
    bool SourceDriveChange(char letter);
    bool EditExclusions(DITEM* item);
    // A key of the item list; true when handled.
    bool ItemsKeyDown(std::uint16_t key, unsigned shift);
    void UpdateFolderPopup();
    void UpdateItemPopup();

    std::int32_t Kind;
    char TempImageFile[260] = {};
    bool TrackImageMode = false;
    DITEMS Items;
    ALTNAMES AltNames;
    CDDIRS DosRoot{2};
    CDDIRS JolietRoot{19};
    bool PermitFileSystemDepth = false;
    bool PermitDefMode = false;
    bool PermitLostFileSystemInfo = false;
    std::unique_ptr<TFormDataItem> DataItem;

private:
    void ReadKindSettings();
    void WriteKindSettings();
    void FillFolderNode(vcl::TTreeNode* node);
};

extern TUnitData* UnitData;

// The recorder's lock of its tray for a scope.
class RVTrayLock {
public:
    explicit RVTrayLock(RVDrive* drive);
    ~RVTrayLock();
    RVTrayLock(const RVTrayLock&) = delete;
    RVTrayLock& operator=(const RVTrayLock&) = delete;

private:
    RVDrive* drive_;
};
