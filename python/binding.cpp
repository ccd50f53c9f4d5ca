// Arguments, exceptions and warnings of the fwtools module.
#include "binding.h"

#include <algorithm>
#include <cstring>

namespace fwpy {

namespace {

// Created once at import and kept for the life of the interpreter.
PyObject *ErrorType = nullptr;
PyObject *LossErrorType = nullptr;
PyObject *LossWarningType = nullptr;

// The index into Text of the character that holds UTF-16 unit Unit.
size_t IndexOfUnit(const py::handle &Text, size_t Unit) {
  // Failure positions count UTF-16 units, while Python indexes whole characters. The two differ
  // after a character above 0xFFFF, which takes two units.
  PyObject *Object = Text.ptr();
  Py_ssize_t Length = PyUnicode_GET_LENGTH(Object);
  // When the str's storage cannot hold characters above 0xFFFF, units and characters match and no
  // scan is needed.
  if (PyUnicode_MAX_CHAR_VALUE(Object) <= 0xFFFF) {
    return std::min(Unit, size_t(Length));
  }
  int Kind = PyUnicode_KIND(Object);
  const void *Data = PyUnicode_DATA(Object);
  size_t Units = 0;
  for (Py_ssize_t Index = 0; Index < Length; Index++) {
    Units += PyUnicode_READ(Kind, Data, Index) > 0xFFFF ? 2 : 1;
    // Units counts through the end of this character. For "a", U+1F600, "b", unit 2 is the second
    // half of the pair: the count goes 1, then 3, so the result is index 1. Unit 3 gives index 2.
    if (Units > Unit) {
      return size_t(Index);
    }
  }
  // A position at or past the end maps to the length.
  return size_t(Length);
}

}  // namespace

ByteInput::ByteInput(const py::handle &Object) {
  if (PyUnicode_Check(Object.ptr())) {
    throw py::type_error("expected bytes, bytearray or memoryview, not str");
  }
  // PyBUF_SIMPLE accepts only contiguous bytes. If this fails, the constructor throws and the
  // destructor does not run, so there is no view to release.
  if (PyObject_GetBuffer(Object.ptr(), &View, PyBUF_SIMPLE) != 0) {
    throw py::error_already_set();
  }
  Data = std::span(static_cast<const uint8_t *>(View.buf), size_t(View.len));
  // Large() reads Data, so it must be set by now. A bytearray of 4096 bytes is copied, one of 4095
  // is read in place, and a bytes object is not copied at any length.
  if (!View.readonly && Large()) {
    Copy.assign(Data.begin(), Data.end());
    Data = Copy;
  }
}

// The view is held until here even when Copy is in use. Releasing it needs the GIL.
ByteInput::~ByteInput() {
  PyBuffer_Release(&View);
}

std::u16string Utf16Of(const py::handle &Text) {
  if (!PyUnicode_Check(Text.ptr())) {
    throw py::type_error(std::string("expected str, not ") + Py_TYPE(Text.ptr())->tp_name);
  }
  // Naming the byte order keeps Python from putting a byte order mark in front, which "utf-16"
  // would do.
  py::object Encoded =
      py::reinterpret_steal<py::object>(PyUnicode_AsEncodedString(Text.ptr(), "utf-16-le", "surrogatepass"));
  if (!Encoded) {
    throw py::error_already_set();
  }
  const char *Units = PyBytes_AS_STRING(Encoded.ptr());
  // Two bytes make one unit: "a" and U+1F600 encode to 6 bytes, so 3 units.
  std::u16string Out(size_t(PyBytes_GET_SIZE(Encoded.ptr())) / 2, u'\0');
  std::memcpy(Out.data(), Units, Out.size() * 2);
  return Out;
}

py::str StrOf(std::u16string_view Text) {
  // A fixed order also keeps a leading U+FEFF as text; with 0 the decoder would consume it as a
  // byte order mark.
  int Order = -1;  // little-endian
  PyObject *Decoded = PyUnicode_DecodeUTF16(reinterpret_cast<const char *>(Text.data()),
                                            Py_ssize_t(Text.size() * 2), "surrogatepass", &Order);
  if (Decoded == nullptr) {
    throw py::error_already_set();
  }
  return py::reinterpret_steal<py::str>(Decoded);
}

py::bytes BytesOf(std::span<const uint8_t> Data) {
  return {reinterpret_cast<const char *>(Data.data()), Data.size()};
}

void AddExceptions(py::module_ &Module) {
  ErrorType = PyErr_NewExceptionWithDoc(
      "fwtools.Error",
      "A conversion failed. str(error) says why and where; position is the byte offset in binary input or\n"
      "the index into the str of text input, None where there is no place.",
      PyExc_ValueError, nullptr);
  LossErrorType = PyErr_NewExceptionWithDoc(
      "fwtools.LossError",
      "With strict=True: the conversion would lose something. warnings lists every loss.", ErrorType,
      nullptr);
  LossWarningType = PyErr_NewExceptionWithDoc(
      "fwtools.LossWarning", "What a conversion lost: the node, the parameter and what became of it.",
      PyExc_UserWarning, nullptr);
  if (ErrorType == nullptr || LossErrorType == nullptr || LossWarningType == nullptr) {
    throw py::error_already_set();
  }
  // The static pointers keep references of their own, so raising still works if Python code
  // deletes or rebinds these names.
  Module.add_object("Error", py::handle(ErrorType).inc_ref());
  Module.add_object("LossError", py::handle(LossErrorType).inc_ref());
  Module.add_object("LossWarning", py::handle(LossWarningType).inc_ref());
}

py::object ErrorObject(const std::string &Message, std::optional<size_t> Position) {
  py::object Error = py::handle(ErrorType)(Message);
  Error.attr("message") = Message;
  // Tests whether a position is present, not its value, so offset 0 stays 0 and does not become
  // None.
  Error.attr("position") = Position ? py::object(py::int_(*Position)) : py::object(py::none());
  return Error;
}

// Needs the GIL, as it builds Python objects; call it after InLibrary has returned.
void Raise(const devpath::Failure &Failure, const py::handle &Text) {
  if (Failure.OutOfMemory) {
    PyErr_SetString(PyExc_MemoryError, Failure.Message.c_str());
    throw py::error_already_set();
  }
  size_t Position = Text ? IndexOfUnit(Text, Failure.Position) : Failure.Position;
  py::object Error = ErrorObject(Failure.Message, Position);
  // Passing a finished instance keeps the message and position attributes set on it.
  PyErr_SetObject(ErrorType, Error.ptr());
  throw py::error_already_set();
}

void RaiseError(const std::string &Message) {
  PyErr_SetObject(ErrorType, ErrorObject(Message, std::nullopt).ptr());
  throw py::error_already_set();
}

void Warn(const std::vector<std::string> &Warnings, bool Strict) {
  if (Warnings.empty()) {
    return;
  }
  if (Strict) {
    std::string Message = Warnings.front();
    // Three warnings give the first one's text and " (and 2 more)"; the full list goes into the
    // warnings attribute.
    if (Warnings.size() > 1) {
      Message += " (and " + std::to_string(Warnings.size() - 1) + " more)";
    }
    py::object Error = py::handle(LossErrorType)(Message);
    Error.attr("message") = Message;
    Error.attr("position") = py::none();
    Error.attr("warnings") = py::cast(Warnings);
    PyErr_SetObject(LossErrorType, Error.ptr());
    throw py::error_already_set();
  }
  for (const std::string &Warning : Warnings) {
    // Nonzero means a warning filter turned the warning into an exception; it is passed on and the
    // remaining warnings are not issued.
    if (PyErr_WarnEx(LossWarningType, Warning.c_str(), 1) != 0) {
      throw py::error_already_set();
    }
  }
}

}  // namespace fwpy
