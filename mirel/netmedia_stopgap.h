#pragma once
// Catalogue operations the network media window uses until their full forms arrive.
#include <string>

class RVMediaInfo;
class RVMediaItem;
class RVQuarns;

namespace netmedia_pending {

void ReportMediaInfoError(const RVMediaInfo& catalogue);
bool WithdrawMediaItem(RVMediaInfo& catalogue, RVQuarns* discs, RVMediaItem& entry, int mark);
bool RestoreMediaItem(RVMediaInfo& catalogue, RVQuarns* discs, RVMediaItem& entry);
bool ShareMediaInfoFolder(RVMediaInfo& catalogue);

} // namespace netmedia_pending
