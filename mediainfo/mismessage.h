#pragma once
// MISMessage: the one datagram of the media information protocol, 384 bytes,
// little-endian, read and written field by field. Its string area holds
// NUL-terminated strings one after another; the first names the sending computer.
#include <array>
#include <cstdint>
#include <string>

enum : std::uint16_t {
    MIS_REPLY = 0x8000,

    MIS_HELLO = 1,
    MIS_BYE = 2,
    MIS_VERSION = 4,
    MIS_EXECUTE = 192,
    MIS_GET_MEDIAINFO_PATH = 280,
    MIS_GET_COMPUTER_INFO = 281,
    MIS_MESSAGE = 384,
    MIS_LIST_SHARED_DISCS = 516,
    MIS_QUERY_DISC_OWNER = 520,
    MIS_QUERY_MEDIA_ITEM = 521,
    MIS_UNC_TO_LOCAL_PATH = 522,
    MIS_QUERY_MOUNTED_DRIVE = 524,
    MIS_START = 2080,
    MIS_STOP = 2081,
    MIS_TERMINATE = 2082,
};

enum : std::uint8_t { MIS_BROADCAST = 0x80 };
enum : std::int16_t { MIS_SUCCESS = 0, MIS_FAILED = -0x8000, MIS_UNKNOWN = -0x7FFF };

// The service's user control codes.
enum : std::uint32_t { MIS_CONTROL_RELEASE = 128, MIS_CONTROL_RESUME = 129 };

// The receive slots of a computer's server and of the service.
inline constexpr const char* MIS_MAILSLOT = "\\\\.\\mailslot\\KavrinCo\\MediaInf";
inline constexpr const char* MIS_SERVICE_MAILSLOT = "\\\\.\\mailslot\\Kavrin\\MedaInfo\\Service";

struct MISMessage {
    enum : int { WireSize = 384, DataSize = 368 };

    std::int16_t Size = WireSize;
    std::uint16_t Command = 0;
    std::uint8_t Sequence = 0;
    std::uint8_t Flags = 0;
    std::int16_t Status = 0;
    std::array<std::uint8_t, 8> Param{};
    std::array<char, DataSize> Data{};

    // All zero, Size 384, the sender as string 0, the command and sequence.
    void Prepare(const std::string& sender, std::uint16_t command = 0, std::uint8_t sequence = 0);

    // False, and nothing changed, when the name does not fit (more than 367 bytes).
    bool SetSender(const std::string& name);
    // Appends a string after the last one; false, nothing written, when it does not fit.
    bool AddString(const std::string& text);
    // "%ul": the decimal digits and the letter "l".
    bool AddNumber(unsigned number);
    bool AddPair(const std::string& name, const std::string& value);
    int GetCount() const;
    // The n-th string (0 the sender); empty at or past the count.
    std::string GetString(int n) const;

    bool IsReply() const { return (Command & MIS_REPLY) != 0; }
    bool IsBroadcast() const { return (Flags & MIS_BROADCAST) != 0; }

    void ToBytes(std::uint8_t* out) const;
    // Takes the fields of 384 bytes; a Size field other than 384 is kept for the
    // caller to refuse.
    void FromBytes(const std::uint8_t* in);

private:
    // Offset of the first free byte of Data, or DataSize when the area is full.
    int FreeOffset() const;
};

// The leading decimal digits of a text ("5l" gives 5); 0 without any.
unsigned MISNumber(const std::string& text);
