#pragma once
// The program's list of CD drives: every CD-ROM and WORM device of every host
// adapter, at most 32, sorted by drive letter, with the program's current
// recorder chosen from them.
#include <cstdint>

class RVDrive;

class RVDriveKeeper {
public:
    enum { kMaxDrives = 32 };

    // What the list chooses after its scan: the program's recorder (the first one that
    // can be attached), or nothing for a program without a current drive (the manager,
    // which would otherwise keep a recorder from the writers).
    enum class Choose { FirstRecorder, Nothing };
    // Opens the SCSI layer and scans it.
    explicit RVDriveKeeper(Choose choose = Choose::FirstRecorder);
    // Deletes the drives and closes the SCSI layer.
    ~RVDriveKeeper();
    RVDriveKeeper(const RVDriveKeeper&) = delete;
    RVDriveKeeper& operator=(const RVDriveKeeper&) = delete;

    // Drops drives that stopped answering, adds new ones and sorts by letter.
    void Refresh();
    bool SelectDrive(RVDrive* drive);
    bool Remove(int index);
    // An index below the count, otherwise a DeviceId.
    RVDrive* GetDrive(int value) const;
    RVDrive* FindByLetter(int letter) const;
    RVDrive* FindByName(const char* text) const;
    // The first ready drive with a written disc that has this track, in up to
    // three passes.
    RVDrive* FindByTrack(int track, int start, int length) const;
    bool SetInactivityTimer(int ms);
    bool IsAutoInsertEnabled() const;
    bool DisableAutoInsert();

    int Count() const { return count_; }

private:
    void SortByLetter();

    RVDrive* drives_[kMaxDrives] = {};
    int count_ = 0;
};

// The program's list, set by the form that creates it.
extern RVDriveKeeper* DriveKeeper;
// The recorder chosen for the program; changed only by RVDriveKeeper::SelectDrive.
extern RVDrive* CurrentDrive;
