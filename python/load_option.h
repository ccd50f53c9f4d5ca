// The object behind fwtools.LoadOption, which boot entries hold too.
#pragma once

#include <utility>
#include <vector>

#include "binding.h"

namespace fwpy {

struct LoadOptionObject {
  py::object VariableAttributes = py::none();
  py::object Attributes = py::int_(1);
  py::object Description = py::str();
  py::object Paths = py::list();
  py::object OptionalData = py::bytes();
  // Each decoded path's text and the bytes it came from: encode gives those
  // bytes back while the path in that place still has that text.
  std::vector<std::pair<std::u16string, devpath::Bytes>> Decoded;
};

LoadOptionObject LoadOptionFrom(const devpath::LoadOption &Option);

// The object behind fwtools.PartialLoadOption: what a broken load option
// holds before its break.
struct PartialObject {
  py::object VariableAttributes, Attributes, Description;  // int, int, str; each or None
  py::list Paths;                                          // str
  py::object BrokenPath, BrokenPathData;                   // str and bytes, or None
  py::object OptionalDataLength;                           // int, or None
  size_t BreaksAt = 0;
};

PartialObject PartialFrom(const devpath::PartialLoadOption &Partial);

}  // namespace fwpy
