/*
 * Writes a disc's directory records, path table and track list into the program log as text. The
 * two record dumps walk a raw buffer with the reader classes and hand each record to the log's own
 * formatter, giving its offset from the start of that buffer. The track dump prints one row per
 * track and puts the CD-TEXT lines first when the tracks carry any.
 */
#include "disc/logdumps.h"

#include "common/rvlog2.h"
#include "disc/cdtext.h"
#include "disc/disckind.h"
#include "disc/isodir.h"

#include <algorithm>

namespace {

const char* ModeName(int mode)
{
    switch (mode) {
    case 8: return "     CDDA";
    case 9: return "  CDDA(E)";
    case 16: return "   DATA 1";
    case 32: return "   DATA 2";
    case 33: return " DATA2 F1";
    case 34: return " DATA2 F2";
    default: return "  UNKNOWN";
    }
}

// Minutes'seconds"hundredths of a block count.
void PrintTime(RVLog2& log, int blocks)
{
    // A second is 75 blocks and a minute 4500, so 7000 blocks print as 01'33"33: 93 whole seconds,
    // with 25 blocks left over that make 33 hundredths.
    log.Print("  %02d'%02d\"%02d", blocks / 4500, blocks / 75 % 60, blocks % 75 * 100 / 75);
}

} // namespace

void DumpDirectory(RVLog2& log, int fileSystem, const std::uint8_t* data, int size)
{
    log.Print("##### Dump CD Directorys. Size=%d\n", size);
    CDDIRS records;
    // A buffer that Parse refuses leaves just the heading in the log.
    if (!records.Parse(data, size)) return;
    for (int i = 0; i < records.Count(); ++i) {
        const std::uint8_t* record = records.Record(i);
        log.Print("*** Entry %d, Offset=%d\n", i + 1, static_cast<int>(record - data));
        log.DumpDirRecord(fileSystem, record);
    }
}

void DumpPathTable(RVLog2& log, int fileSystem, const std::uint8_t* data, int size)
{
    log.Print("##### Dump CD Paths. Size=%d\n", size);
    CDPATHS paths;
    paths.Attach(data, size);
    int entry = 0;
    while (const std::uint8_t* record = paths.Next()) {
        log.Print("*** Entry %d, Offset=%d\n", ++entry, static_cast<int>(record - data));
        log.DumpPathRecord(fileSystem, record);
    }
}

void DumpTrackList(RVLog2& log, const CDTRACKS& tracks)
{
    log.Print("##### Dump CD Track list. SessionCount=%d, TrackCount=%d\n", tracks.Sessions, tracks.Count());
    const CDTEXT text(tracks);
    if (!text.IsEmpty()) DumpCdText(log, text);
    log.Print("Index Session Track     Mode PreGap Address    Size      Time    Length\n");
    for (int i = 0; i < tracks.Count(); ++i) {
        const CDTRACK* track = tracks.Item(i);
        // An empty slot is skipped but keeps its number, so the Index column still matches the
        // position in tracks.
        if (!track) continue;
        log.Print("%5d %7d %5d", i, track->Session, track->TrackNumber);
        log.Print("%s", ModeName(track->BlockMode));
        log.Print(" %6d %7d %7d", track->Pregap, track->Start, track->Length);
        PrintTime(log, track->Start);
        PrintTime(log, track->Length);
        log.Print("\n");
    }
}

void DumpCdText(RVLog2& log, const CDTEXT& text)
{
    auto line = [&log](const char* label, const RVStr& value) {
        if (!value.IsEmpty()) log.Print("%s: %s\n", label, value.CStr());
    };
    line("AlbumTitleJ", text.AlbumTitleJ);
    line("AlbumTitleE", text.AlbumTitleE);
    line("AlbumArtistJ", text.AlbumPerformerJ);
    line("AlbumArtistE", text.AlbumPerformerE);
    // Either language may cover fewer tracks, so the loop runs to the longer list and the shorter
    // one yields null, which trackLine skips. Track n in the log is item n - 1.
    const int count = std::max(text.TracksE.Count(), text.TracksJ.Count());
    for (int n = 1; n <= count; ++n) {
        const CDTEXTITEM* english = n <= text.TracksE.Count() ? text.TracksE.Item(n - 1) : nullptr;
        const CDTEXTITEM* japanese = n <= text.TracksJ.Count() ? text.TracksJ.Item(n - 1) : nullptr;
        auto trackLine = [&](const char* field, const CDTEXTITEM* item, bool title) {
            if (!item) return;
            const RVStr& value = title ? item->Title : item->Performer;
            if (!value.IsEmpty()) log.Print("Track%02d-%s: %s\n", n, field, value.CStr());
        };
        trackLine("TitleJ", japanese, true);
        trackLine("TitleE", english, true);
        trackLine("ArtistJ", japanese, false);
        trackLine("ArtistE", english, false);
    }
}
