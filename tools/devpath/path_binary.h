// Binary device paths to text: the node-by-node walk that the library leaves
// to its callers, with every length checked before a node is touched.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "codec.h"

namespace devpath {

struct RenderFlags {
  bool DisplayOnly = false;
  bool AllowShortcuts = true;
};

struct PathRendering {
  std::u16string Text;
  size_t Length = 0;                  // bytes of the path, its end-of-path node included
  std::vector<std::string> Warnings;  // e.g. a legacy end node
  std::string Error;                  // set on failure, naming the node index and byte offset
};

// Renders the path that starts at Data[0] and ends with its end-of-path node.
// Offsets in messages are counted from BaseOffset.
PathRendering RenderPath(std::span<const uint8_t> Data, RenderFlags Flags, size_t BaseOffset = 0);

// Renders one node; nodes without a printer row, or shorter than the layout
// their printer reads, take the generic Path(0xT,0xS,DATA) form.
std::u16string RenderNode(std::span<const uint8_t> Node, RenderFlags Flags);

}  // namespace devpath
