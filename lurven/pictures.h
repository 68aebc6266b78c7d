#pragma once
// lurven's own pictures, registered by resource number at start: the write dialog's
// LED lit, dark and failed.
constexpr int kLedLit = 467;
constexpr int kLedDark = 468;
constexpr int kLedFailed = 469;

void RegisterLurvenPictures();
