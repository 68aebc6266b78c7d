/*
 * Withdraws and restores entries through the catalogue alone, leaving shares and rack discs
 * untouched, and turns the catalogue's last error into a message when that fails.
 */
#include "mirel/netmedia_stopgap.h"

#include "common/langtext.h"
#include "common/msgbox.h"
#include "mediainfo/mediainfo.h"

namespace netmedia_pending {

void ReportMediaInfoError(const RVMediaInfo& catalogue)
{
    // Reads the code the last operation left, so call it before another one replaces it.
    switch (catalogue.LastError()) {
    case 0: return;
    case 0x8001:
    case MEDIAINFO_NO_CATALOGUE: ErrorBox(LangText(876)); return;
    case MEDIAINFO_LOCK_TIMEOUT: ErrorBox(LangText(874)); return;
    case MEDIAINFO_IN_USE: ErrorBox(LangText(877)); return;
    default: ErrorBox(LangText(828)); return;
    }
}

bool WithdrawMediaItem(RVMediaInfo& catalogue, RVQuarns*, RVMediaItem& entry, int mark)
{
    if (catalogue.WithdrawItem(&entry, mark)) return true;
    ReportMediaInfoError(catalogue);
    return false;
}

bool RestoreMediaItem(RVMediaInfo& catalogue, RVQuarns*, RVMediaItem& entry)
{
    if (catalogue.RestoreItem(&entry)) return true;
    ReportMediaInfoError(catalogue);
    return false;
}

bool ShareMediaInfoFolder(RVMediaInfo& catalogue)
{
    // Leaves the error for the caller to report.
    catalogue.SetLastError(MEDIAINFO_ITEM_NO_NETWORK_FORM);
    return false;
}

} // namespace netmedia_pending
