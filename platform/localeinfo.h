#pragma once
// What the user's locale says about writing dates. Linux programs of the suite run
// in the C locale unless told otherwise, so the answer can be set.

namespace platform {

// The date separator of the user's locale: $HALVERD_DATESEP (its first byte) when
// set, else the separator of the date format of the running locale ("/" in the C
// locale). SetDateSeparator overrides both; 0 goes back to them.
char GetDateSeparator();
void SetDateSeparator(char separator);

} // namespace platform
