#pragma once
// Where a window may write, and the one road every window's output to a place the user
// chose takes: the disc rule (virtual/discinuse.h) asked before a file or folder is
// written, replaced or made, its answer told in an error box that names the disc; a
// question before an existing file is replaced; the file made whole beside its place
// and put there only when whole. The save dialogs of every program ask the rule too
// (InstallCommonGui).
#include "virtual/stagedoutput.h"

#include <string>

class RVQuarn;

// Whether path (either form) may take a file or a new folder: false, after an error
// box, when it is a file a disc is made of or lies in a disc a drive holds.
bool MayWriteOutsideDiscs(const std::string& path);
// The same question for a window that shows its refusals in boxes of its own: why the
// rule keeps the place, or empty when it may take the file or folder.
std::string DiscPlaceRefusal(const std::string& path);

// For the programs whose texts are fixed Japanese ones rather than numbered: the
// refusals above in their words.
void UseFixedJapaneseTexts();

// Whether the disc may be read whole (exported, copied): false, after an error box,
// while a drive that holds it is being written by another program.
bool DiscNotBeingWritten(const RVQuarn& disc);

// A file a window makes at a place the user chose. A cancel or a failure, and the end
// of the object before Commit, keep the earlier file as it was.
class WindowOutput {
public:
    // path: where the file goes, in either form.
    explicit WindowOutput(const std::string& path);

    // Whether the file may be made there: false, after a box, when the disc rule keeps
    // the place, when a folder or anything but a regular file is there, or when the
    // user does not want the existing file replaced. askReplace: false where the
    // dialog that chose the file has asked that already.
    bool Ask(bool askReplace = true);
    // Makes the place beside the file where it is made; false after an error box. A
    // box names what may be a killed run's leftover there that stays, as its file
    // system keeps no mark to prove it so.
    bool Begin();
    // Where to make the file until it is whole (Windows form).
    const std::string& Work() const { return work_; }
    // Puts the whole file in its place; false after an error box, the earlier file kept.
    bool Commit();
    // Takes away what was made; the earlier file stays.
    void Discard() { staged_.Discard(); }

private:
    std::string path_;   // as given
    std::string host_;
    std::string work_;
    StagedOutput staged_;
};
