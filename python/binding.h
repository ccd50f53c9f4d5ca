// What the parts of the fwtools module share: byte and text arguments, the
// module's exception and warning classes, and turning the library's failures
// and warnings into Python's.
#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <span>
#include <string>
#include <vector>

#include "devpath.h"

namespace fwpy {

namespace py = pybind11;

// Inputs at least this long are converted with the GIL released.
constexpr size_t kReleaseGil = 4096;

// A bytes, bytearray, memoryview or other contiguous buffer, held for the
// call. A writable buffer that is converted without the GIL is copied first,
// so that another thread cannot change the bytes while the library reads them.
class ByteInput {
 public:
  explicit ByteInput(const py::handle &Object);
  ~ByteInput();
  ByteInput(const ByteInput &) = delete;
  ByteInput &operator=(const ByteInput &) = delete;

  std::span<const uint8_t> Bytes() const { return Data; }
  bool Large() const { return Data.size() >= kReleaseGil; }

 private:
  Py_buffer View{};
  devpath::Bytes Copy;
  std::span<const uint8_t> Data;
};

// A str as UTF-16; lone surrogates are kept, as a path's text may hold them.
std::u16string Utf16Of(const py::handle &Text);
// UTF-16 as a str, lone surrogates kept.
py::str StrOf(std::u16string_view Text);
py::bytes BytesOf(std::span<const uint8_t> Data);

// The value as a Python object, or None.
template <typename T>
py::object OrNone(const std::optional<T> &Value) {
  return Value ? py::cast(*Value) : py::object(py::none());
}

// Runs Convert, a call into the library; with Release, the GIL is released
// first, so that other threads run Python meanwhile. The library runs on its
// plain pool here, which threads use at once.
template <typename Function>
auto InLibrary(bool Release, Function Convert) {
  if (Release) {
    py::gil_scoped_release Unlocked;
    return Convert();
  }
  return Convert();
}

// Creates fwtools.Error, LossError and LossWarning in Module.
void AddExceptions(py::module_ &Module);

// An fwtools.Error with its message and position (None when there is none),
// as a value (boot entries carry theirs).
py::object ErrorObject(const std::string &Message, std::optional<size_t> Position);

// Raises Failure as fwtools.Error, or MemoryError when the pool ran out.
// Text, when given, is the str the failure's UTF-16 position points into:
// the position is then an index into that str.
[[noreturn]] void Raise(const devpath::Failure &Failure, const py::handle &Text = py::handle());

// Raises fwtools.Error with Message and no position.
[[noreturn]] void RaiseError(const std::string &Message);

// Each warning as a fwtools.LossWarning; with Strict, raises fwtools.LossError
// carrying them all instead.
void Warn(const std::vector<std::string> &Warnings, bool Strict);

// Each node of Path as an fwtools.Node.
py::list NodesOf(const devpath::DevicePath &Path);

// The parts bound in their own files.
void BindNode(py::module_ &Module);
void BindLoadOption(py::module_ &Module);
void BindBoot(py::module_ &Module);
void BindKeywords(py::module_ &Module);

}  // namespace fwpy
