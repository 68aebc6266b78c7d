#pragma once
// Field texts of the "|"-separated list files. No value may add or change a field or
// a line: "|", control characters and the given extra separators become "-", and a
// lead byte without its trail byte (which would swallow the next separator) too.
#include "pellix/server/pstring.h"

namespace pellix {

STRING FieldText(const std::string& text, const char* extraSeparators = "");

} // namespace pellix
