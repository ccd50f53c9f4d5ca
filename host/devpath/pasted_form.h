// Which pasted form a text is read as, for callers that say which one they
// read or that refuse some of them. Used inside the project only.
#pragma once

#include <string_view>

#include "devpath.h"

namespace devpath {

// The form ReadPastedBytes(Text, Automatic) reads: Base64 only when the text
// cannot be hex and AllowBase64 is set.
PastedFormat DetectPastedFormat(std::string_view Text, bool AllowBase64 = true);

}  // namespace devpath
