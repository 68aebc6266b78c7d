/*
 * Saves CD-TEXT as an INI file with one section per language, and loads it back from that form or
 * from tab-separated lines. In both forms number 0 stands for the album and 1 to 99 for the
 * tracks. Loading clears the object, tries the INI keys, then reads the same path again as plain
 * lines, whose texts replace those already set. Normalize has to come last, before the result is
 * taken from IsEmpty.
 */
#include "disc/cdtext.h"

#include "disc/fixedtext.h"
#include "platform/fs.h"
#include "rvl/rvini.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* const sections[2] = {"EN", "JP"};

bool FileExists(const char* path)
{
    return platform::GetFileAttributes(path) != platform::INVALID_FILE_ATTRIBUTES;
}

// Two digits and a kind letter: track 7 with 'M' gives "07M". Saving and loading both build their
// track keys here, so a change of format makes existing files unreadable.
std::string Key(int track, char kind)
{
    char key[16];
    std::snprintf(key, sizeof key, "%02d%c", track, kind);
    return key;
}

// A line that begins with a digit: number, title and performer separated by tabs.
void ReadTabLine(const char* line, RVStr& albumTitle, RVStr& albumPerformer, RVList<CDTEXTITEM>& tracks)
{
    int number = 0;
    // The bound on number keeps a long run of digits from overflowing the int: "12345" stops at
    // 1234, which the next test rejects as above 99.
    for (const char* p = line; *p >= '0' && *p <= '9' && number < 1000; ++p)
        number = number * 10 + (*p - '0');
    if (number > CDTEXT_MAX_TRACKS)
        return;
    const char* title = std::strchr(line, '\t');
    const char* performer = title != nullptr ? std::strchr(title + 1, '\t') : nullptr;
    RVStr* titleText = nullptr;
    RVStr* performerText = nullptr;
    if (number == 0) {
        titleText = &albumTitle;
        performerText = &albumPerformer;
    } else {
        // Track n is kept at index n - 1; number 0 was taken by the album above.
        CDTEXTITEM* entry = tracks.Get(number - 1);
        if (entry == nullptr)
            return;
        titleText = &entry->Title;
        performerText = &entry->Performer;
    }
    // A field is changed only if its tab is there, so a line with one tab leaves the performer as
    // it was. For "3", tab, "Song", tab, "Band" the tabs are at 1 and 6, and the title length is 6
    // - 1 - 1 = 4.
    if (title != nullptr) {
        const char* end = performer != nullptr ? performer : title + std::strlen(title);
        titleText->AssignN(title + 1, static_cast<std::size_t>(end - title - 1));
    }
    if (performer != nullptr) {
        // A third tab ends the performer; what follows it is ignored.
        const char* end = std::strchr(performer + 1, '\t');
        performerText->AssignN(performer + 1, end != nullptr ? static_cast<std::size_t>(end - performer - 1)
                                                             : std::strlen(performer + 1));
    }
}

// Accepts a drive letter with a colon, or a leading double backslash. OR with 0x20 folds ASCII
// capitals to small letters. A relative path fails here and is read only as tab lines.
bool IsIniPath(const char* path)
{
    const unsigned char c = static_cast<unsigned char>(path[0]);
    return (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && path[1] == ':') || (path[0] == '\\' && path[1] == '\\');
}

} // namespace

bool CDTEXT::SaveToFile(const char* path) const
{
    if (path == nullptr || path[0] == '\0')
        return false;
    // The writes below set only the keys that have text, so keys of an earlier, longer list would
    // survive in an existing file.
    if (FileExists(path))
        platform::DeleteFile(path);
    RVIniCtrl ini(path);
    for (int block = 0; block < 2; ++block) {
        const bool japanese = block == 1;
        const RVStr& title = japanese ? AlbumTitleJ : AlbumTitleE;
        const RVStr& performer = japanese ? AlbumPerformerJ : AlbumPerformerE;
        const RVList<CDTEXTITEM>& tracks = japanese ? TracksJ : TracksE;
        const char* section = sections[block];
        if (!title.IsEmpty())
            ini.WriteString(section, "00M", title.CStr());
        if (!performer.IsEmpty())
            ini.WriteString(section, "00A", performer.CStr());
        for (int i = 0; i < tracks.Count() && i < CDTEXT_MAX_TRACKS; ++i) {
            const CDTEXTITEM* e = tracks.Item(i);
            // Loading stops at the first track with neither text, so saving ends the block there
            // too. A track with just one of them still gets both keys.
            if (e->Title.IsEmpty() && e->Performer.IsEmpty())
                break;
            ini.WriteString(section, Key(i + 1, 'M').c_str(), e->Title.CStr());
            ini.WriteString(section, Key(i + 1, 'A').c_str(), e->Performer.CStr());
        }
    }
    // Success is judged by the file being there, so the INI object is closed before asking.
    ini.Close();
    return FileExists(path);
}

bool CDTEXT::LoadFromFile(const char* path)
{
    Clear();
    if (path == nullptr || path[0] == '\0')
        return false;
    if (IsIniPath(path) && FileExists(path)) {
        RVIniCtrl ini(path);
        for (int block = 0; block < 2; ++block) {
            const bool japanese = block == 1;
            const char* section = sections[block];
            RVStr& title = japanese ? AlbumTitleJ : AlbumTitleE;
            RVStr& performer = japanese ? AlbumPerformerJ : AlbumPerformerE;
            RVList<CDTEXTITEM>& tracks = japanese ? TracksJ : TracksE;
            char text[RVIniCtrl::StrBufferSize];
            ini.GetStr(section, "00M", text, sizeof text);
            title.Assign(text);
            ini.GetStr(section, "00A", text, sizeof text);
            performer.Assign(text);
            for (int track = 1; track <= CDTEXT_MAX_TRACKS; ++track) {
                char other[RVIniCtrl::StrBufferSize];
                ini.GetStr(section, Key(track, 'M').c_str(), text, sizeof text);
                ini.GetStr(section, Key(track, 'A').c_str(), other, sizeof other);
                // Entries are appended, so the position in the list is the track number less one.
                // Skipping an empty pair instead of stopping would move later tracks down by one.
                if (text[0] == '\0' && other[0] == '\0')
                    break;
                CDTEXTITEM* entry = tracks.Add();
                if (entry == nullptr)
                    break;
                entry->Title.Assign(text);
                entry->Performer.Assign(other);
            }
        }
    }
    RVStrs lines;
    if (FileExists(path) && lines.LoadFromFile(path)) {
        // No block is chosen until a bare EN or JP line appears. An INI header such as [EN] does
        // not match, so the numbered keys of an INI file are passed over in this second reading.
        int block = -1;
        for (int i = 0; i < lines.Count(); ++i) {
            const char* line = lines.Item(i);
            if (line[0] == '\0')
                continue;
            if (TextEqualsNoCase(line, "EN")) {
                block = 0;
            } else if (TextEqualsNoCase(line, "JP")) {
                block = 1;
            } else if (block >= 0 && line[0] >= '0' && line[0] <= '9') {
                ReadTabLine(line, block == 1 ? AlbumTitleJ : AlbumTitleE, block == 1 ? AlbumPerformerJ : AlbumPerformerE,
                            block == 1 ? TracksJ : TracksE);
            }
        }
    }
    // Neither reader sets the two present flags that IsEmpty tests; they fill only the texts and
    // the lists.
    Normalize();
    return !IsEmpty();
}
