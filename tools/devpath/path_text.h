// Whole device-path text to binary: the splitting into instances and nodes and
// the keyword lookup that the library leaves to its callers.
#pragma once

#include <string>
#include <string_view>

#include "codec.h"

namespace devpath {

struct TextConversion {
  Bytes Path;         // nodes, end-of-instance nodes between instances, the end-of-path node
  std::string Error;  // set on failure, naming the character position (1-based)
};

// Instances split at "," and nodes at "/", both only outside parentheses. A
// node text without parentheses is a file-path node.
TextConversion TextToPath(std::u16string_view Text);

}  // namespace devpath
