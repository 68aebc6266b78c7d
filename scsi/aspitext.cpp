// Texts of the last request's outcome: error names, the one-line sense message
// and the full sense descriptions. Fixed English texts, not language texts.
#include <cstdio>
#include <cstring>

#include "scsi/aspi2.h"

namespace {

// One row of a lookup table. The number's meaning depends on the table: an error code in the
// first, ASC and ASCQ in the short and any-key tables, and the sense key as well in the full one.
// A key must therefore be masked to the form its table uses before it is passed to Find.
struct Named { int number; const char* text; };
// Indexed by the value of AspiError. The low numbers 1 to 6 and 11 agree with the SCSI sense keys
// of the same meaning, while the higher ones name conditions under the program's own numbering.
// The numbers have gaps, so the table is searched rather than indexed by position, and a code
// without a row gets a formatted text from AspiErrorText.
const Named kErrorNames[] = {
    {0, "Success"},          {1, "Recovered"},        {2, "Not ready"},         {3, "Medium"},
    {4, "Hardware"},         {5, "Illegal request"},  {6, "Unit attention"},    {11, "Abort command"},
    {16, "General"},         {17, "No initialize"},   {18, "Illegal parameter"}, {19, "Can't call"},
    {130, "No drive"},       {192, "No ASPI"},        {193, "No controller"},   {194, "Abort"},
    {195, "Busy"},           {196, "No data"},        {197, "No memory"},       {198, "Medium changed"},
    {199, "Data protect"},   {200, "Miscompare"},     {201, "Data not ready"},
};

// Keyed by ASC << 8 | ASCQ without the sense key, so one row serves every key. The match on ASCQ
// is exact: sense code 0x023A00 is reduced to 0x3A00 and finds "Medium not present", but 0x023A01
// finds nothing here and is printed as a number by AspiSenseMessage. New rows must leave out the
// key.
const Named kShortSense[] = {
    {0x0200, "No seek complete"},
    {0x0300, "Write fault"},
    {0x0400, "Logical drive not ready - Cause not reportable"},
    {0x1004, "Current program area empty"},
    {0x2000, "Invalid command operation code"},
    {0x2100, "Logical block address out of range"},
    {0x2400, "Invalid field in command packet"},
    {0x2600, "Invalid field in parameter list"},
    {0x2601, "Parameter not supported"},
    {0x2C04, "Current program area is empty"},
    {0x2E00, "Insufficient time for operation"},
    {0x3900, "Saving parameters not supported"},
    {0x3A00, "Medium not present"},
    {0x6400, "Illegal mode for this track or incompatible medium"},
    {0x7204, "Empty or partially written reserved track"},
};

// Keyed by sense key << 16 | ASC << 8 | ASCQ.
const Named kFullSense[] = {
    {0x000000, "NO ADDITIONAL SENSE INFORMATION"},
    {0x010B00, "WARNING"},
    {0x010B01, "WARNING - SPECIFIED TEMPERATURE EXCEEDED"},
    {0x010B02, "WARNING - ENCLOSURE DEGRADED"},
    {0x011700, "RECOVERED DATA WITH NO ERROR CORRECTION APPLIED"},
    {0x011701, "RECOVERED DATA WITH RETRIES"},
    {0x011702, "RECOVERED DATA WITH POSITIVE HEAD OFFSET"},
    {0x011703, "RECOVERED DATA WITH NEGATIVE HEAD OFFSET"},
    {0x011704, "RECOVERED DATA WITH RETRIES AND/OR CIRC APPLIED"},
    {0x011705, "RECOVERED DATA USING PREVIOUS SECTOR ID"},
    {0x011707, "RECOVERED DATA WITHOUT ECC - RECOMMEND REASSIGNMENT"},
    {0x011708, "RECOVERED DATA WITHOUT ECC - RECOMMEND REWRITE"},
    {0x011709, "RECOVERED DATA WITHOUT ECC - DATA REWRITTEN"},
    {0x011800, "RECOVERED DATA WITH ERROR CORRECTION APPLIED"},
    {0x011801, "RECOVERED DATA WITH ERROR CORRECTION & RETRIES APPLIED"},
    {0x011802, "RECOVERED DATA - DATA AUTO-REALLOCATED"},
    {0x011803, "RECOVERED DATA WITH CIRC"},
    {0x011804, "RECOVERED DATA WITH L-EC"},
    {0x011805, "RECOVERED DATA - RECOMMEND REASSIGNMENT"},
    {0x011806, "RECOVERED DATA - RECOMMEND REWRITE"},
    {0x013700, "ROUNDED PARAMETER"},
    {0x017301, "POWER CALIBRATION AREA ALMOST FULL"},
    {0x020400, "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE"},
    {0x020401, "LOGICAL UNIT IS IN PROCESS OF BECOMING READY"},
    {0x020402, "LOGICAL UNIT NOT READY, INITIALIZING COMMAND REQUIRED"},
    {0x020403, "LOGICAL UNIT NOT READY, MANUAL INTERVENTION REQUIRED"},
    {0x020404, "LOGICAL UNIT NOT READY, FORMAT IN PROGRESS"},
    {0x020407, "LOGICAL UNIT NOT READY, OPERATION IN PROGRESS"},
    {0x020408, "LOGICAL UNIT NOT READY, LONG WRITE IN PROGRESS"},
    {0x023000, "INCOMPATIBLE MEDIUM INSTALLED"},
    {0x023003, "CLEANING CARTRIDGE INSTALLED"},
    {0x023007, "CLEANING FAILURE"},
    {0x023A00, "MEDIUM NOT PRESENT"},
    {0x023A01, "MEDIUM NOT PRESENT - TRAY CLOSED"},
    {0x023A02, "MEDIUM NOT PRESENT - TRAY OPEN"},
    {0x023E00, "LOGICAL UNIT HAS NOT SELF-CONFIGURED YET"},
    {0x030200, "NO SEEK COMPLETE"},
    {0x030600, "NO REFERENCE POSITION FOUND"},
    {0x030C00, "WRITE ERROR"},
    {0x030C07, "WRITE ERROR - RECOVERY NEEDED"},
    {0x030C08, "WRITE ERROR - RECOVERY FAILED"},
    {0x030C09, "WRITE ERROR - LOSS OF STREAMING"},
    {0x031100, "UNRECOVERED READ ERROR"},
    {0x031101, "READ RETRIES EXHAUSTED"},
    {0x031102, "ERROR TOO LONG TO CORRECT"},
    {0x031105, "L-EC UNCORRECTABLE ERROR"},
    {0x031106, "CIRC UNRECOVERED ERROR"},
    {0x03110F, "ERROR READING UPC/EAN NUMBER"},
    {0x031110, "ERROR READING ISRC NUMBER"},
    {0x031400, "RECORDED ENTITY NOT FOUND"},
    {0x031500, "RANDOM POSITIONING ERROR"},
    {0x031501, "MECHANICAL POSITIONING ERROR"},
    {0x031502, "POSITIONING ERROR DETECTED BY READ OF MEDIUM"},
    {0x033100, "MEDIUM FORMAT CORRUPTED"},
    {0x033101, "FORMAT COMMAND FAILED"},
    {0x035100, "ERASE FAILURE"},
    {0x035700, "UNABLE TO RECOVER TABLE-OF-CONTENTS"},
    {0x037200, "SESSION FIXATION ERROR"},
    {0x037201, "SESSION FIXATION ERROR WRITING LEAD-IN"},
    {0x037202, "SESSION FIXATION ERROR WRITING LEAD-OUT"},
    {0x037300, "CD CONTROL ERROR"},
    {0x037302, "POWER CALIBRATION AREA IS FULL"},
    {0x037303, "POWER CALIBRATION AREA ERROR"},
    {0x037304, "PROGRAM MEMORY AREA UPDATE FAILURE"},
    {0x037305, "PROGRAM MEMORY AREA IS FULL"},
    {0x040017, "CLEANING REQUESTED"},
    {0x040500, "LOGICAL UNIT DOES NOT RESPOND TO SELECTION"},
    {0x040800, "LOGICAL UNIT COMMUNICATION FAILURE"},
    {0x040801, "LOGICAL UNIT COMMUNICATION TIME-OUT"},
    {0x040802, "LOGICAL UNIT COMMUNICATION PARITY ERROR"},
    {0x040900, "TRACK FOLLOWING ERROR"},
    {0x040901, "TRACKING SERVO FAILURE"},
    {0x040902, "FOCUS SERVO FAILURE"},
    {0x040903, "SPINDLE SERVO FAILURE"},
    {0x040904, "HEAD SELECT FAULT"},
    {0x041B00, "SYNCHRONOUS DATA TRANSFER ERROR"},
    {0x043E01, "LOGICAL UNIT FAILURE"},
    {0x043E02, "TIMEOUT ON LOGICAL UNIT"},
    {0x044400, "INTERNAL TARGET FAILURE"},
    {0x044600, "UNSUCCESSFUL SOFT RESET"},
    {0x044700, "SCSI PARITY ERROR"},
    {0x044A00, "COMMAND PHASE ERROR"},
    {0x044B00, "DATA PHASE ERROR"},
    {0x044C00, "LOGICAL UNIT FAILED SELF-CONFIGURATION"},
    {0x045300, "MEDIA LOAD OR EJECT FAILED"},
    {0x046500, "VOLTAGE FAULT"},
    {0x050011, "AUDIO PLAY OPERATION IN PROGRESS"},
    {0x050700, "MULTIPLE PERIPHERAL DEVICES SELECTED"},
    {0x051A00, "PARAMETER LIST LENGTH ERROR"},
    {0x052000, "INVALID COMMAND OPERATION CODE"},
    {0x052100, "LOGICAL BLOCK ADDRESS OUT OF RANGE"},
    {0x052101, "INVALID ELEMENT ADDRESS"},
    {0x052400, "INVALID FIELD IN CDB"},
    {0x052500, "LOGICAL UNIT NOT SUPPORTED"},
    {0x052600, "INVALID FIELD IN PARAMETER LIST"},
    {0x052601, "PARAMETER NOT SUPPORTED"},
    {0x052602, "PARAMETER VALUE INVALID"},
    {0x052603, "THRESHOLD PARAMETERS NOT SUPPORTED"},
    {0x052604, "INVALID RELEASE OF PERSISTENT RESERVATION"},
    {0x052700, "WRITE PROTECTED"},
    {0x052701, "HARDWARE WRITE PROTECTED"},
    {0x052702, "LOGICAL UNIT SOFTWARE WRITE PROTECTED"},
    {0x052703, "ASSOCIATED WRITE PROTECT"},
    {0x052704, "PERSISTENT WRITE PROTECT"},
    {0x052705, "PERMANENT WRITE PROTECT"},
    {0x052B00, "COPY CANNOT EXECUTE SINCE HOST CANNOT DISCONNECT"},
    {0x052C00, "COMMAND SEQUENCE ERROR"},
    {0x052C03, "CURRENT PROGRAM AREA IS NOT EMPTY"},
    {0x052C04, "CURRENT PROGRAM AREA IS EMPTY"},
    {0x053001, "CANNOT READ MEDIUM - UNKNOWN FORMAT"},
    {0x053002, "CANNOT READ MEDIUM - INCOMPATIBLE FORMAT"},
    {0x053004, "CANNOT WRITE MEDIUM - UNKNOWN FORMAT"},
    {0x053005, "CANNOT WRITE MEDIUM - INCOMPATIBLE FORMAT"},
    {0x053006, "CANNOT FORMAT MEDIUM - INCOMPATIBLE MEDIUM"},
    {0x053008, "CANNOT WRITE - APPLICATION CODE MISMATCH"},
    {0x053009, "CURRENT SESSION NOT FIXATED FOR APPEND"},
    {0x053900, "SAVING PARAMETERS NOT SUPPORTED"},
    {0x053D00, "INVALID BITS IN IDENTIFY MESSAGE"},
    {0x054300, "MESSAGE ERROR"},
    {0x055302, "MEDIUM REMOVAL PREVENTED"},
    {0x056300, "END OF USER AREA ENCOUNTERED ON THIS TRACK"},
    {0x056301, "PACKET DOES NOT FIT IN AVAILABLE SPACE"},
    {0x056400, "ILLEGAL MODE FOR THIS TRACK"},
    {0x056401, "INVALID PACKET SIZE"},
    {0x057203, "SESSION FIXATION ERROR - INCOMPLETE TRACK IN SESSION"},
    {0x057204, "EMPTY OR PARTIALLY WRITTEN RESERVED TRACK"},
    {0x060A00, "ERROR LOG OVERFLOW"},
    {0x062800, "NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED"},
    {0x062801, "IMPORT OR EXPORT ELEMENT ACCESSED"},
    {0x062900, "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
    {0x062901, "POWER ON OCCURRED"},
    {0x062902, "SCSI BUS RESET OCCURRED"},
    {0x062903, "BUS DEVICE RESET FUNCTION OCCURRED"},
    {0x062904, "DEVICE INTERNAL RESET"},
    {0x062A00, "PARAMETERS CHANGED"},
    {0x062A01, "MODE PARAMETERS CHANGED"},
    {0x062A02, "LOG PARAMETERS CHANGED"},
    {0x062A03, "RESERVATIONS PREEMPTED"},
    {0x062E00, "INSUFFICIENT TIME FOR OPERATION"},
    {0x062F00, "COMMANDS CLEARED BY ANOTHER INITIATOR"},
    {0x063B0D, "MEDIUM DESTINATION ELEMENT FULL"},
    {0x063B0E, "MEDIUM SOURCE ELEMENT EMPTY"},
    {0x063B0F, "END OF MEDIUM REACHED"},
    {0x063B11, "MEDIUM MAGAZINE NOT ACCESSIBLE"},
    {0x063B12, "MEDIUM MAGAZINE REMOVED"},
    {0x063B13, "MEDIUM MAGAZINE INSERTED"},
    {0x063B14, "MEDIUM MAGAZINE LOCKED"},
    {0x063B15, "MEDIUM MAGAZINE UNLOCKED"},
    {0x063F00, "TARGET OPERATING CONDITIONS HAVE CHANGED"},
    {0x063F01, "MICROCODE HAS BEEN CHANGED"},
    {0x063F02, "CHANGED OPERATING DEFINITION"},
    {0x063F03, "INQUIRY DATA HAS CHANGED"},
    {0x065A00, "OPERATOR REQUEST OR STATE CHANGE INPUT"},
    {0x065A01, "OPERATOR MEDIUM REMOVAL REQUEST"},
    {0x065A02, "OPERATOR SELECTED WRITE PROTECT"},
    {0x065A03, "OPERATOR SELECTED WRITE PERMIT"},
    {0x065B00, "LOG EXCEPTION"},
    {0x065B01, "THRESHOLD CONDITION MET"},
    {0x065B02, "LOG COUNTER AT MAXIMUM"},
    {0x065B03, "LOG LIST CODES EXHAUSTED"},
    {0x065D00, "FAILURE PREDICTION THRESHOLD EXCEEDED"},
    {0x065DFF, "FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)"},
    {0x065E00, "LOW POWER CONDITION ON"},
    {0x065E01, "IDLE CONDITION ACTIVATED BY TIMER"},
    {0x065E02, "STANDBY CONDITION ACTIVATED BY TIMER"},
    {0x065E03, "IDLE CONDITION ACTIVATED BY COMMAND"},
    {0x065E04, "STANDBY CONDITION ACTIVATED BY COMMAND"},
    {0x072707, "SPACE ALLOCATION FAILED WRITE PROTECT"},
    {0x0A1D00, "MISCOMPARE DURING VERIFY OPERATION"},
    {0x0B0006, "I/O PROCESS TERMINATED"},
    {0x0B1111, "READ ERROR - LOSS OF STREAMING"},
    {0x0B4500, "SELECT OR RESELECT FAILURE"},
    {0x0B4800, "INITIATOR DETECTED ERROR MESSAGE RECEIVED"},
    {0x0B4900, "INVALID MESSAGE ERROR"},
    {0x0B4E00, "OVERLAPPED COMMANDS ATTEMPTED"},
};

// Tried for any sense key after the full table.
const Named kAnyKeySense[] = {
    {0x3400, "ENCLOSURE FAILURE"},
    {0x3500, "ENCLOSURE SERVICES FAILURE"},
    {0x3501, "UNSUPPORTED ENCLOSURE FUNCTION"},
    {0x3502, "ENCLOSURE SERVICES UNAVAILABLE"},
    {0x3503, "ENCLOSURE SERVICES TRANSFER FAILURE"},
    {0x3504, "ENCLOSURE SERVICES TRANSFER REFUSED"},
};

// Linear search that takes the array by reference, so the row count comes from its type and a
// table can grow without a separate length. The first matching row wins, which makes order matter
// if a number is ever repeated. The key is wider than the row's number, so an oversized code fails
// to match instead of being cut down to a wrong row.
template <std::size_t N>
const char* Find(const Named (&table)[N], long long key)
{
    for (auto& row : table)
        if (row.number == key)
            return row.text;
    // Null tells the caller to try its next table or to format a text of its own.
    return nullptr;
}

// The formatted texts of each thread live in its own buffers.
thread_local char errorBuffer[64];
// Separate from errorBuffer, so an error text and a sense description can be held at the same
// time. A later formatted description on the same thread overwrites the earlier one; copy the text
// if it must last longer. The longest format used here needs 35 bytes with its terminator.
thread_local char descriptionBuffer[64];

} // namespace

// Returns either a constant table text or this thread's errorBuffer, so the caller must not free
// it, and a formatted text lasts until the next unknown code on the thread.
const char* AspiErrorText()
{
    if (const char* text = Find(kErrorNames, AspiError()))
        return text;
    unsigned n = static_cast<unsigned>(AspiError());
    // Code 300 becomes "Unknown 300(0012CH)": decimal first, then at least four hexadecimal digits
    // after a fixed 0. The cast makes a negative code print as a large unsigned number, and even
    // that fits the 64 bytes.
    std::snprintf(errorBuffer, sizeof errorBuffer, "Unknown %u(0%04XH)", n, n);
    return errorBuffer;
}

// Writes the one-line message for the last request and returns its sense key. A buffer, when
// given, must have room for 128 bytes, because that size is assumed and no length is passed. With
// error 5 and sense code 0x052400 the text is "ASPI Sense message = Illegal request, Invalid field
// in command packet" and the result is 5.
int AspiSenseMessage(char* buffer)
{
    // Stands in for a null buffer, so a caller interested only in the sense key can pass null and
    // the formatting code needs no special cases.
    char local[128];
    char* out = buffer ? buffer : local;
    // Without sense data the error name is left out of the message, even if AspiError is not 0.
    if (AspiSenseCode() == 0) {
        std::snprintf(out, 128, "ASPI Sense message = No sense report");
        return 0;
    }
    int n = std::snprintf(out, 128, "ASPI Sense message = %s, ", AspiErrorText());
    // snprintf returns the length it wanted to write, or a negative value on failure. Without this
    // check 128 - n could reach zero or go negative and turn into a huge size in the calls below.
    // The sense key is still returned.
    if (n < 0 || n >= 128)
        return static_cast<int>(AspiSenseCode() >> 16);
    // The second part is appended at n, over the terminator of the first. For "Illegal request" n
    // is 38, which leaves 90 bytes including the new terminator.
    if (const char* text = Find(kShortSense, AspiSenseCode() & 0xFFFF))
        std::snprintf(out + n, 128 - n, "%s", text);
    else
        std::snprintf(out + n, 128 - n, "Sense code=%06X", static_cast<unsigned>(AspiSenseCode()));
    // The key sits above the 16 bits of ASC and ASCQ, so 0x023A00 returns 2. A result of 0 can
    // also mean a sense code whose key is 0, not just missing sense data.
    return static_cast<int>(AspiSenseCode() >> 16);
}

// Describes a sense code given as key << 16 | ASC << 8 | ASCQ, or that of the last request when
// the code is -1. The tables are tried from the most specific to the most general, and a text is
// formatted if none matches, so the result is never null. It is a constant or this thread's
// descriptionBuffer and must not be freed.
const char* AspiSenseDescription(long long code)
{
    // Zero cannot serve as the marker for the last request, because it is a valid code with its
    // own row, "NO ADDITIONAL SENSE INFORMATION".
    if (code == -1)
        code = AspiSenseCode();
    // Split up for the formatted texts below; the table searches use the combined code. For
    // 0x044082 this gives key 04, ASC 40 and ASCQ 82.
    unsigned key = static_cast<unsigned>(code >> 16 & 0xFF);
    unsigned asc = static_cast<unsigned>(code >> 8 & 0xFF);
    unsigned ascq = static_cast<unsigned>(code & 0xFF);
    // The whole code is compared, key included: 0x023A00 is "MEDIUM NOT PRESENT", while the same
    // ASC under key 5 has no row and ends as "ERROR: 05 3A 00".
    if (const char* text = Find(kFullSense, code))
        return text;
    // Must follow the full table, so that a row for a particular key takes precedence. Code
    // 0x043500 has no full row and is found here as 0x3500, "ENCLOSURE SERVICES FAILURE".
    if (const char* text = Find(kAnyKeySense, code & 0xFFFF))
        return text;
    // For these two pairs of key and ASC the ASCQ carries a number rather than a fixed meaning, so
    // it is printed instead of being listed in 256 rows. 0x044082 gives "DIAGNOSTIC FAILURE ON
    // COMPONENT 82" and 0x0B4D05 gives "TAGGED OVERLAPPED COMMANDS (05)". Under any other key the
    // same ASC falls through to the plain "ERROR:" form.
    if (key == 4 && asc == 0x40)
        std::snprintf(descriptionBuffer, sizeof descriptionBuffer, "DIAGNOSTIC FAILURE ON COMPONENT %02X", ascq);
    else if (key == 0x0B && asc == 0x4D)
        std::snprintf(descriptionBuffer, sizeof descriptionBuffer, "TAGGED OVERLAPPED COMMANDS (%02X)", ascq);
    else
        std::snprintf(descriptionBuffer, sizeof descriptionBuffer, "ERROR: %02X %02X %02X", key, asc, ascq);
    return descriptionBuffer;
}
