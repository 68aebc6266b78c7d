#pragma once
// An INI file with a current section: typed reads and writes through the profile
// calls, string lists as numbered keys ("K\Count", "K\0", "K\1", ...). Every write
// goes straight to the file.
#include "rvl/rvstr.h"

#include <ctime>

class RVIniCtrl {
public:
    enum : int { StrBufferSize = 4096, IntBufferSize = 100, ListBufferSize = 32768 };
    // What the profile call gives for a missing key, so that missing and empty differ.
    static constexpr const char* MissingText = "-=-=-=-RVIniCtrl::GetStr-=-=-=-";

    explicit RVIniCtrl(const char* name = nullptr);
    explicit RVIniCtrl(const RVStr& name);
    ~RVIniCtrl();
    RVIniCtrl(const RVIniCtrl&) = delete;
    RVIniCtrl& operator=(const RVIniCtrl&) = delete;

    // A name with a drive letter or a network prefix selects a file (a program's
    // ".exe" name selects the ".ini" beside it) and empties the section; any other
    // name selects a section of the current file.
    bool Select(const char* name);
    bool SelectFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Close();
    const RVStr& FileName() const { return file_; }
    const char* GetSection() const { return section_.CStr(); }
    // The key DeleteKey(nullptr) deletes.
    void SetKeyName(const char* key) { keyName_.Assign(key); }

    // A null value deletes the key.
    bool WriteString(const char* section, const char* key, const char* value);
    bool WriteString(const char* key, const char* value) { return WriteString(section_.CStr(), key, value); }
    bool WriteInt(const char* section, const char* key, int value);
    bool WriteInt(const char* key, int value) { return WriteInt(section_.CStr(), key, value); }
    // Replaces every "key\..." entry by the list's count and entries; false when a
    // write failed.
    bool WriteStrings(const char* key, const RVStrs& list);
    // "Prefix*" deletes every key beginning with Prefix (no case); null deletes the
    // key set by SetKeyName.
    bool DeleteKey(const char* key);
    // "Prefix*" deletes every section beginning with Prefix; null the current one.
    bool DeleteSection(const char* section);

    // False, and an empty buffer, for a missing key; an empty value gives true.
    bool GetStr(const char* section, const char* key, char* buffer, int size);
    bool GetStr(const char* key, char* buffer, int size) { return GetStr(section_.CStr(), key, buffer, size); }
    bool GetStr(const char* key, RVStr& value);
    bool ReadString(const char* key, char* buffer, int size) { return GetStr(key, buffer, size); }
    bool ReadString(const char* key, RVStr& value) { return GetStr(key, value); }
    int ReadInt(const char* key, int defaultValue);
    bool ReadStrings(const char* key, RVStrs& list);
    // Append (the list is not cleared); true when the list is not empty afterwards.
    bool ReadKeys(const char* section, RVStrs& list);
    bool ReadKeys(RVStrs& list) { return ReadKeys(section_.CStr(), list); }
    bool ReadSections(RVStrs& list);

    // Local time as "%Y-%m-%d %H:%M:%S" ("0" for the time 0); reading gives 0 for a
    // missing key and a plain number as it stands.
    std::time_t ReadTime(const char* section, const char* key);
    std::time_t ReadTime(const char* key) { return ReadTime(section_.CStr(), key); }
    bool WriteTime(const char* section, const char* key, std::time_t time);
    bool WriteTime(const char* key, std::time_t time) { return WriteTime(section_.CStr(), key, time); }
    bool WriteFloat(const char* key, double value);
    double ReadFloat(const char* key, double defaultValue);

private:
    bool HasFile() const { return !file_.IsEmpty(); }
    bool DeleteOneKey(const char* key);

    RVStr file_;
    RVStr section_;
    RVStr keyName_;
};
