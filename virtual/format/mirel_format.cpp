/*
 * Maps disc error codes to fixed English phrases through one switch, keeping no state.
 */
#include "virtual/format/mirel_format.h"

// The result points to a string literal: it stays valid for the whole run and must not be freed or
// changed.
const char* DiscErrorText(std::uint32_t code)
{
    // The code is a plain integer, not an enum type, so a compiler does not report a missing case:
    // a new VDERR_ value needs its line here.
    switch (code) {
    case VDERR_COMMAND_FAILED: return "the drive refused a command or the rename failed";
    case VDERR_NAME_TOO_LONG: return "the name or the folder path is too long";
    case VDERR_NAME_EMPTY: return "the name is empty or the folder was not found";
    case VDERR_ALREADY_EXISTS: return "a folder of that name already exists";
    case VDERR_DELETE_FILE: return "a file of the disc cannot be deleted";
    case VDERR_REMOVE_FOLDER: return "the disc folder cannot be removed";
    // One code stands for two situations, so the text names both; the file kept in the DiscError
    // helps to tell which it was.
    case VDERR_NAME_MISMATCH: return "the folder is not named like the disc, or the network path was not found";
    case VDERR_HEADER_OPEN: return "the header file cannot be opened";
    case VDERR_HEADER_WRITE: return "the header file cannot be written";
    case VDERR_NOT_A_DISC: return "not a virtual disc";
    case VDERR_READ_ONLY: return "the folder or a file of the disc is read-only";
    case VDERR_IN_USE: return "the header file is in use by another program";
    case VDERR_NO_NETWORK_FORM: return "a track file cannot be reached from the network";
    case VDERR_ACCESS_DENIED: return "access to the folder was denied";
    case VDERR_EJECTED_RECENTLY: return "the drive was ejected less than 20 seconds ago";
    case VDERR_UNREACHABLE: return "the disc cannot be reached";
    case VDERR_DRIVE_RECORD_REFUSED: return "the drive refused the drive record";
    case VDERR_LOAD_NO_MEDIUM: return "the drive could not load the disc";
    case VDERR_LOAD_EMPTY_DRIVE: return "the drive is empty";
    case VDERR_LOAD_OTHER_DISC: return "the drive holds another disc";
    case VDERR_LOAD_NO_HEADER: return "the drive found no header file";
    case VDERR_LOAD_BAD_HEADER: return "the drive found an unreadable header file";
    // An empty text, not null, so callers can print or append the result without a test.
    default: return "";
    }
}
