#pragma once
// Double-byte stepping for the exchange texts. Text on the wire and in the list
// files is raw bytes of the system code page; only its lead bytes matter here.
namespace pellix {

// The code page the exchange texts are read in: $HALVERD_CODEPAGE when set, else
// 1252. SetCodePage overrides it (0 restores the default rule).
unsigned CodePage();
void SetCodePage(unsigned codePage);

// Lead byte of a double-byte character (Shift-JIS when the code page is 932).
bool IsLeadByte(unsigned char c);

// ASCII letter case only: the trail byte of a double-byte character is never a letter.
bool SameTextIgnoreCase(const char* a, const char* b);
bool StartsWithIgnoreCase(const char* text, const char* prefix);

} // namespace pellix
