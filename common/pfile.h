#pragma once
// PFILE: a project file of the writer. Text: "[CONFIG]" and one "Key=Value" line per
// key, found anywhere in the file (the first of a name wins), optionally scrambled
// byte by byte with one mask.
#include <cstdint>
#include <memory>

class PFILE {
public:
    static constexpr std::uint8_t kMask = 0xA7;
    enum : int { kPathSize = 260, kInitialSize = 102400, kGrowStep = 10240, kReadSlack = 1024 };

    PFILE() = default;
    ~PFILE() { Close(); }
    PFILE(const PFILE&) = delete;
    PFILE& operator=(const PFILE&) = delete;

    // Reads the whole file; a file that does not start with "[" is unscrambled.
    bool Open(const char* path);
    // Starts a new text for the path. The text goes to a temporary file beside it, so
    // the earlier file stays whole until Close has written the new one completely.
    bool Create(const char* path);
    // Writing: scrambles when CipherProjectFileMode is on and replaces the file with
    // the text; false (the earlier file kept, the temporary one removed) when that
    // fails. Frees the text in every mode.
    bool Close();

    bool PutChar(char ch);
    bool Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "name=YYYY-MM-DD hh:mm:ss Z" from a 17-character volume date; Z is the signed
    // zone byte.
    bool PrintDate(const char* name, const char* date);

    bool GetString(const char* name, char* buffer, const char* defaultValue, int size);
    bool GetStringF(const char* format, int n, int size, char* buffer);
    bool GetStringF2(const char* format, int n, int m, int size, char* buffer);
    int GetInt(const char* name, int defaultValue);
    int GetIntF(const char* format, int n, int defaultValue);
    // Into a 17-character volume date (18 bytes with its NUL); false when the key is
    // missing, leaving the date as it was.
    bool GetDate(const char* name, char* date);

    const char* Path() const { return path_; }
    const char* Text() const { return buffer_.get(); }
    int Length() const { return length_; }
    // The system error of the last failed open, create or close.
    unsigned long LastError() const { return lastError_; }

private:
    bool Fail();

    char path_[kPathSize] = {};
    char temp_[kPathSize] = {};
    bool writing_ = false;
    std::unique_ptr<char[]> buffer_;
    int size_ = 0;
    int length_ = 0;
    unsigned long lastError_ = 0;
};
