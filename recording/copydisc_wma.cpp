// The copier's second route: an audio CD becomes a disc of WMA files. Each track is
// read to a temporary wave while the one before it is converted, and the builder
// then makes a file disc of the WMA files in the disc's "DISCDATA" folder.
#include "recording/copydisc.h"

#include "platform/fs.h"
#include "recording/copydisc_files.h"
#include "rvl/rvfile.h"
#include "rvl/rvsys.h"
#include "scsi/drives.h"
#include "virtual/buildmirel.h"
#include "virtual/wavetowma.h"

#include <cstdio>

using namespace copyfiles;

namespace {

std::string Numbered(const char* format, int n)
{
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

} // namespace

bool RVDiscCopy::CopyAudioToWma()
{
    if (!StartCopy())
        return false;
    // The builder writes the header file itself and never over one already there.
    header_->Close();
    header_.reset();
    platform::DeleteFile(In(DISCINFO_QMR));
    const std::string data = In(DISCDATA);
    if (!MakeFolders(data))
        return Fail(902, data);
    TotalBlocks = static_cast<std::int32_t>(Tracks.TotalLength(0)) + 150 * Tracks.AudioTracks;
    std::string temp;
    platform::GetTempPath(temp);
    if (!temp.empty() && temp.back() != '\\')
        temp += '\\';
    drive_->LoadEject(TRAY_LOAD_LOCK);
    ThreadWaveToWma converter;
    std::vector<std::string> wmaFiles;
    const int count = Tracks.Count();
    bool ok = true;
    for (int i = 0; i <= count && ok; ++i) {
        const std::string converted = temp + Numbered("$track%02d.wav", i);
        if (i > 0) {
            const CDTRACK& t = *Tracks.Item(i - 1);
            const bool japanese = RVIsJapaneseSystem();
            converter.Title = japanese && t.TitleJ[0] ? t.TitleJ : t.TitleE;
            converter.Author = japanese && t.PerformerJ[0] ? t.PerformerJ : t.PerformerE;
            const std::string wma = data + "\\" + Numbered("track%02d.wma", i);
            wmaFiles.push_back(wma);
            ok = converter.Start(converted, wma);
        }
        if (ok && i < count) {
            CDTRACK& next = *Tracks.Item(i);
            CurrentTrack = i + 1;
            drive_->SetBlockMode(next.BlockMode, next.BlockSize);
            ok = ReadAudioTrack(next, temp + Numbered("$track%02d.wav", i + 1));
        }
        if (i > 0) {
            ok = ConvertTrack(converter) && ok;
            platform::DeleteFile(converted);
        }
    }
    // The temporary waves are not the disc's.
    for (int i = 0; i < count; ++i)
        Tracks.Item(i)->TempFile[0] = '\0';
    written_.clear();
    if (!ok)
        platform::DeleteFile(temp + Numbered("$track%02d.wav", CurrentTrack));
    drive_->SetBlockMode(BLOCK_MODE1, 2048);
    drive_->LoadEject(TRAY_ALLOW_REMOVAL);
    ok = ok && BuildWmaDisc(wmaFiles);
    if (ok) {
        for (const std::string& file : wmaFiles)
            Hide(file);
        return true;
    }
    for (const char* own : {DISCINFO_QMR, DISCINFO_ICO})
        platform::DeleteFile(In(own));
    for (const std::string& file : wmaFiles)
        platform::DeleteFile(file);
    platform::RemoveDirectory(data);
    platform::RemoveDirectory(folder_);
    return false;
}

// Waits for the conversion of the track, pumping progress; true when it is whole.
bool RVDiscCopy::ConvertTrack(ThreadWaveToWma& converter)
{
    Converting = true;
    bool cancelled = false;
    while (!converter.Wait(100)) {
        if (!cancelled && Progress && !Progress(BlocksDone, TotalBlocks)) {
            converter.Cancel();
            cancelled = true;
        }
    }
    Converting = false;
    if (cancelled)
        return Fail(-1, {});
    if (converter.Status != WMA_DONE)
        return Fail(108, converter.Target());
    return true;
}

bool RVDiscCopy::BuildWmaDisc(const std::vector<std::string>& files)
{
    std::string host;
    if (!platform::WinToHostPath(folder_, host))
        return Fail(902, folder_);
    TThreadBuildMirel builder;
    builder.Folder = host;
    builder.DiscName = builder.VolumeName = LastComponent(folder_);
    builder.Icon = Icon;
    builder.Mode = 2;
    for (const std::string& file : files)
        builder.Items.AddPath(file.c_str());
    builder.Resume();
    builder.WaitFor();
    if (builder.Status != BUILD_DONE)
        return Fail(919, {});
    return true;
}
