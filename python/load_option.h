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

}  // namespace fwpy
