#include "ostrel/projectwhole.h"

#include "common/pfile.h"
#include "common/utility.h"
#include "ostrel/formmain.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr char kHead[] = "[CONFIG]";

bool Has(PFILE& file, const char* key)
{
    char value[8];
    return file.GetString(key, value, "", sizeof value);
}

bool HasAll(PFILE& file, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (!Has(file, key))
            return false;
    return true;
}

// Each track ends with its English performer, and a track's drive is written as name
// and address together. A cut between two whole tracks leaves a shorter list that
// the file cannot tell from a whole one.
bool AudioTracksWhole(PFILE& file)
{
    char type[32];
    for (int n = 0; file.GetStringF("AudioItem%dType", n, sizeof type, type); ++n) {
        if (!Has(file, FormatStr("AudioItem%dArtistEng", n)))
            return false;
        const bool driveName = Has(file, FormatStr("AudioItem%dDriveStr", n));
        if (driveName != Has(file, FormatStr("AudioItem%dDriveAddr", n)))
            return false;
    }
    return true;
}

// The parts this program's writer puts after the head, each closed by a key it always
// writes: the data part by the hidden-item switch, the audio part's album by its
// English performer, each track as above.
bool WriterPartsWhole(PFILE& file)
{
    if (!HasAll(file, {"Version", "Build", "BufEnable"}))
        return false;
    char name[128];
    file.GetString("ProjectMode", name, "", sizeof name);
    const std::int32_t kind = ParseProjectKind(name);
    const bool data = kind == KIND_DATA || kind == KIND_MIXED || kind == KIND_EXTRA;
    const bool audio = kind == KIND_AUDIO || kind == KIND_MIXED || kind == KIND_EXTRA;
    if (data && !Has(file, "ExceptHiddenItem"))
        return false;
    if (audio && !(Has(file, "AlbumArtistEng") && AudioTracksWhole(file)))
        return false;
    return true;
}

} // namespace

bool ProjectFileCutShort(const char* path)
{
    PFILE file;
    if (!file.Open(path))
        return false;
    const char* text = file.Text();
    const std::size_t length = std::size_t(file.Length());
    const std::size_t headLength = sizeof kHead - 1;
    if (strncasecmp(text, kHead, std::min(length, headLength)) != 0)
        return false;
    const char* firstEnd = static_cast<const char*>(std::memchr(text, '\n', length));
    // Every writer puts at least one key after the head, and ends every line.
    if (!firstEnd || firstEnd + 1 == text + length || text[length - 1] != '\n')
        return true;
    // A text file holds no zero byte; a file whose end was never written may.
    if (std::memchr(text, '\0', length))
        return true;
    // Only this program's writer puts the project's name in the head; files of the
    // simplified writer and hand-made ones may leave any key out.
    return Has(file, "ProjectName") && !WriterPartsWhole(file);
}
