#pragma once
// The fixed numbers, names and error codes of a virtual disc folder.
#include <cstdint>

// File names inside a disc folder (compared ignoring case).
inline constexpr const char* DISCINFO_QMR = "DISCINFO.QMR";   // header file, written by every writer
inline constexpr const char* DISCINFO_QMS = "DISCINFO.QMS";   // header file under its second name
inline constexpr const char* DISCINFO_ICO = "DISCINFO.ICO";   // the disc's icon
inline constexpr const char* DISCINFO_MNG = "DISCINFO.MNG";   // marks a folder that is refused as a disc
inline constexpr const char* DISCDATA = "DISCDATA";           // folder of the disc's own files
inline constexpr const char* DISCDATA_PART_FORMAT = "DISCDATA.%03d";
inline constexpr const char* DISCDATA_RD0 = "DISCDATA.RD0";   // read-error file of a copied disc
inline constexpr const char* DISCDATA_QS0 = "DISCDATA.QS0";   // sub-channel address file of a copied disc
inline constexpr const char* TRACK_WAV_FORMAT = "TRACK%02d.WAV";
inline constexpr const char* TRACK_WMA_FORMAT = "track%02d.wma";

// Header magic and version.
inline constexpr const char* MIREL_MAGIC = "RVQUARN ";
inline constexpr const char* MIREL_OLD_MAGIC = "RVMIREL ";   // still accepted by readers
inline constexpr std::uint16_t MIREL_VERSION = 28;
inline constexpr std::uint16_t MIREL_MAX_MOUNT_VERSION = 255;

// Sizes and numbers of the format.
inline constexpr std::uint32_t MIREL_HEADER_SIZE = 4096;
inline constexpr std::uint32_t MIREL_TRACK_SIZE = 32;
inline constexpr int MIREL_MAX_TRACKS = 99;
inline constexpr std::uint32_t MIREL_TRACK_TABLE = 896;
inline constexpr std::int32_t MIREL_DEFAULT_CAPACITY = 358875;   // a capacity field of 0 reads as this
inline constexpr std::int32_t MIREL_BLANK_CAPACITY = 358400;     // a new disc asked for no size
inline constexpr std::int32_t MIREL_LARGE_BLOCKS = 450000;       // a disc above it is large
inline constexpr std::int32_t MIREL_CAPACITY_CLAMP_LOW = 0x1000000;
inline constexpr std::int32_t MIREL_CAPACITY_CLAMP_HIGH = 0x1100000;
inline constexpr std::int32_t MIREL_BLANK_NEXT_WRITABLE = -150;
inline constexpr std::int32_t MIREL_REOPEN_GAP_FIRST = 11250;    // after a disc of one session
inline constexpr std::int32_t MIREL_REOPEN_GAP_LATER = 6750;     // after a disc of more sessions
inline constexpr std::int32_t MIREL_TAO_RUN_OUT = 2;             // after a track written track at once

// Block sizes a track may store.
inline constexpr int BLOCK_SIZE_MODE1 = 2048;
inline constexpr int BLOCK_SIZE_MODE2 = 2336;
inline constexpr int BLOCK_SIZE_RAW = 2352;
inline constexpr int BLOCK_SIZE_RAW_SUB = 2448;

// Optional blocks after the header.
inline constexpr std::uint32_t ACCESS_TABLE_ENTRIES = 360000;
inline constexpr std::uint32_t ACCESS_TABLE_BYTES = ACCESS_TABLE_ENTRIES * 4;
inline constexpr std::uint32_t ACCESS_TABLE_OFFSET_MASK = 0x3FFFFFFF;
inline constexpr std::uint32_t CDTEXT_BLOCK_BYTES = 0x4000;
inline constexpr std::uint32_t ERRMAP_BLOCKS = 450000;
inline constexpr std::uint32_t ERRMAP_BYTES = ERRMAP_BLOCKS / 8;
inline constexpr std::uint32_t TITLES_BYTES = 1600;
inline constexpr std::uint32_t READ_ERROR_FILE_BYTES = 360000;    // DISCDATA.RD0
inline constexpr std::uint32_t ALT_RECORD_SIZE = 2048;

// Disc flags (header offset 140).
enum : std::uint16_t {
    DISC_CLOSED = 0x0001,
    DISC_SESSION_OPEN = 0x0002,
    DISC_AT_ONCE = 0x0004,          // without it: track at once
    DISC_SESSION_AT_ONCE = 0x0008,  // with DISC_AT_ONCE
    DISC_FINALISED_SOURCE = 0x0010, // set by the copier with DISC_CLOSED
    DISC_LARGE = 0x0080,
    DISC_CDTEXT = 0x4000,
    DISC_COMPRESSED = 0x8000,
};

// Track block modes and storage bits.
enum : std::uint8_t {
    TRACK_AUDIO = 0x08,
    TRACK_MODE1 = 0x10,
    TRACK_MODE2 = 0x20,
    TRACK_MODE2_FORM1 = 0x21,
    TRACK_MODE2_FORM2 = 0x22,
    TRACK_DATA_BITS = 0x30,
};
enum : std::uint8_t {
    STORAGE_WAVE_FILE = 0x01,   // audio in TRACKnn.WAV
    STORAGE_ALT_FILE = 0x02,    // data in the file a VDAltRecord names
};

// Error codes of a disc, kept with the file they concern.
enum : std::uint32_t {
    VDERR_COMMAND_FAILED = 0x20010001,      // the drive refused a command, or a rename failed otherwise
    VDERR_NAME_TOO_LONG = 0x20010002,       // a new name or the folder path it makes is too long
    VDERR_NAME_EMPTY = 0x20010003,          // a new name is empty, or the folder to rename was not found
    VDERR_ALREADY_EXISTS = 0x20010005,      // a folder of the new name exists
    VDERR_DELETE_FILE = 0x20010006,         // a file of the disc cannot be deleted
    VDERR_REMOVE_FOLDER = 0x20010007,       // the disc folder cannot be removed
    VDERR_NAME_MISMATCH = 0x20010008,       // folder not named like the disc, or network path not found
    VDERR_HEADER_OPEN = 0x2001000d,         // the header file cannot be opened at all
    VDERR_HEADER_WRITE = 0x2001000e,        // the header file cannot be written
    VDERR_NOT_A_DISC = 0x20010011,          // header missing or not a disc's, or a foreign file in the folder
    VDERR_READ_ONLY = 0x20010012,           // folder not writable, or a file of the disc is read-only
    VDERR_IN_USE = 0x20010013,              // the header file is held by another program
    VDERR_NO_NETWORK_FORM = 0x20010014,     // a track file has no reachable network form
    VDERR_ACCESS_DENIED = 0x20010015,       // access to the folder was denied
    VDERR_EJECTED_RECENTLY = 0x20010016,    // mount within 20 s of an eject
    VDERR_UNREACHABLE = 0x20010017,         // missing folder or header
    VDERR_DRIVE_RECORD_REFUSED = 0x20010018,// the drive refused the drive record
    VDERR_LOAD_NO_MEDIUM = 0x2001001a,      // the drive failed to load: sense 0x023A00
    VDERR_LOAD_EMPTY_DRIVE = 0x2001001b,    // sense 0x023A01: load or eject asked of an empty drive
    VDERR_LOAD_OTHER_DISC = 0x2001001c,     // sense 0x023A02: another disc is open
    VDERR_LOAD_NO_HEADER = 0x2001001d,      // sense 0x023A03: folder without a header file
    VDERR_LOAD_BAD_HEADER = 0x2001001e,     // sense 0x023A04: header unreadable or foreign
};

// A short English meaning of a disc error code, for logs and tools; empty when unknown.
const char* DiscErrorText(std::uint32_t code);
