/*
 * Builds and reads the fixed-size message the servers exchange. Data is a run of zero-terminated
 * strings, the sender's name first, and an empty string ends the run; appending, counting and
 * reading walk it from the start. SetSender clears the run, so it comes before any AddString.
 */
#include "mediainfo/mismessage.h"

#include "platform/byteorder.h"

#include <cstring>

void MISMessage::Prepare(const std::string& sender, std::uint16_t command, std::uint8_t sequence)
{
    *this = MISMessage();
    SetSender(sender);
    Command = command;
    Sequence = sequence;
}

bool MISMessage::SetSender(const std::string& name)
{
    // A name of DataSize characters would leave no terminator; a refused name leaves Data as it
    // was.
    if (name.size() >= DataSize)
        return false;
    Data.fill(0);
    std::memcpy(Data.data(), name.data(), name.size());
    return true;
}

int MISMessage::FreeOffset() const
{
    int at = 0;
    while (at < DataSize && Data[at] != '\0') {
        while (at < DataSize && Data[at] != '\0')
            ++at;
        ++at;   // past the terminator
    }
    return at;
}

bool MISMessage::AddString(const std::string& text)
{
    const int at = FreeOffset();
    // The 1 is for the terminator. A text may fill Data to its last byte; the walks then stop at
    // DataSize instead of at an empty string.
    if (at + static_cast<int>(text.size()) + 1 > DataSize)
        return false;
    std::memcpy(Data.data() + at, text.data(), text.size());
    Data[at + text.size()] = '\0';
    return true;
}

bool MISMessage::AddNumber(unsigned number) { return AddString(std::to_string(number) + "l"); }

bool MISMessage::AddPair(const std::string& name, const std::string& value) { return AddString(name + "=" + value); }

int MISMessage::GetCount() const
{
    int count = 0;
    int at = 0;
    while (at < DataSize && Data[at] != '\0') {
        ++count;
        while (at < DataSize && Data[at] != '\0')
            ++at;
        ++at;
    }
    return count;
}

std::string MISMessage::GetString(int n) const
{
    int at = 0;
    for (int i = 0; at < DataSize && Data[at] != '\0'; ++i) {
        int end = at;
        while (end < DataSize && Data[end] != '\0')
            ++end;
        if (i == n)
            return std::string(Data.data() + at, end - at);
        at = end + 1;
    }
    return {};
}

void MISMessage::ToBytes(std::uint8_t* out) const
{
    // The header takes 16 bytes, its numbers low byte first, so out needs 16 plus the size of
    // Data. FromBytes must keep the same offsets.
    platform::PutLe16(out, static_cast<std::uint16_t>(Size));
    platform::PutLe16(out + 2, Command);
    out[4] = Sequence;
    out[5] = Flags;
    platform::PutLe16(out + 6, static_cast<std::uint16_t>(Status));
    std::memcpy(out + 8, Param.data(), Param.size());
    std::memcpy(out + 16, Data.data(), Data.size());
}

void MISMessage::FromBytes(const std::uint8_t* in)
{
    Size = static_cast<std::int16_t>(platform::GetLe16(in));
    Command = platform::GetLe16(in + 2);
    Sequence = in[4];
    Flags = in[5];
    Status = static_cast<std::int16_t>(platform::GetLe16(in + 6));
    std::memcpy(Param.data(), in + 8, Param.size());
    std::memcpy(Data.data(), in + 16, Data.size());
}

unsigned MISNumber(const std::string& text)
{
    unsigned value = 0;
    for (char c : text) {
        // "57l" gives 57; a text without leading digits gives 0.
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}
