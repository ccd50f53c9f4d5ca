// fwtools.LoadOption: a boot entry's fields, decoded from bytes and encoded
// back. A path keeps the bytes it was decoded from while its text is
// unchanged, so that decoding and encoding give the entry back byte for byte.

#include "load_option.h"
#include "binding.h"

namespace fwpy {

namespace {

// Moves a boot entry between the library's form and a Python object whose fields a script may
// change. Decode builds that object through LoadOptionFrom, which keeps each path's original bytes
// beside its text. Encode is where the numbers are checked, since attribute assignment takes any
// object, and it asks PathBytes for each path, which reuses the kept bytes or converts anew.
// DecodePartly serves the entries that do not decode whole and returns a separate object that
// cannot be encoded. Library failures go to Raise, and losses go to Warn together with the strict
// flag.
uint32_t Word32(const py::handle &Value, const char *Field) {
  // Subclasses of int pass too, so True counts as 1; a float or None is a TypeError that names the
  // field.
  if (!PyLong_Check(Value.ptr())) {
    throw py::type_error(std::string(Field) + " must be an int");
  }
  unsigned long long Number = PyLong_AsUnsignedLongLong(Value.ptr());
  // An all-ones result is both the error return and a real value, so PyErr_Occurred tells them
  // apart. Python's -1 fails with an error set; 2**64 - 1 converts without one and is caught by
  // the range test, as is 0x100000000, the first number past 32 bits.
  if ((Number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) || Number > 0xFFFFFFFFu) {
    // Drops Python's own pending OverflowError, if there is one, so that the ValueError below is
    // the one the caller sees.
    PyErr_Clear();
    throw py::value_error(std::string(Field) + " must be a 32-bit unsigned number");
  }
  return uint32_t(Number);
}

// Path Index (from 1) as bytes: the decoded bytes of an unchanged text, a
// text converted anew, or bytes-like given as a whole path.
devpath::Bytes PathBytes(const LoadOptionObject &Option, const py::handle &Path, size_t Index, bool Strict) {
  std::string Which = "path " + std::to_string(Index) + ": ";
  if (PyUnicode_Check(Path.ptr())) {
    std::u16string Text = Utf16Of(Path);
    // The kept bytes are found by place and then compared by text: path 1 looks only at
    // Decoded[0]. After two different paths A, B are swapped, neither place matches and both texts
    // are converted anew. An option built in Python has an empty Decoded, so the size test must
    // come first. A match returns without a warning, as nothing is converted.
    if (Index <= Option.Decoded.size() && Option.Decoded[Index - 1].first == Text) {
      return Option.Decoded[Index - 1].second;
    }
    // The lambda reads only Text, a C++ copy, and touches no Python object, so it does not need
    // the interpreter lock.
    devpath::Result<devpath::DevicePath> Built =
        InLibrary(Text.size() >= kReleaseGil, [&] { return devpath::TextToPath(std::u16string_view(Text)); });
    if (!Built.Ok()) {
      Built.Error->Message = Which + Built.Error->Message;
      Raise(*Built.Error, Path);
    }
    for (std::string &Warning : Built.Warnings) {
      Warning.insert(0, Which);
    }
    Warn(Built.Warnings, Strict);
    return std::move(Built.Value.Data);
  }
  ByteInput Input(Path);
  devpath::PathOptions Unchecked;
  // Only the extent of the path is wanted. Its text is thrown away and its bytes go into the
  // option as given, so a check whether the text converts back would be wasted work.
  Unchecked.CheckLosses = false;
  devpath::Result<devpath::DevicePath> Walked =
      InLibrary(Input.Large(), [&] { return devpath::RenderPath(Input.Bytes(), Unchecked); });
  if (!Walked.Ok()) {
    Walked.Error->Message = Which + Walked.Error->Message;
    Raise(*Walked.Error);
  }
  // The walk ends at the end-of-path node, so Data is shorter than the input when more follows.
  // With 30 bytes given and a path of 24, the message counts 6 bytes and the position is 24. Here
  // that is an error, while to_text only warns, because the bytes are meant to be one whole path.
  if (Walked.Value.Data.size() != Input.Bytes().size()) {
    Raise({Which + std::to_string(Input.Bytes().size() - Walked.Value.Data.size()) +
               " bytes follow the end-of-path node",
           Walked.Value.Data.size()});
  }
  return std::move(Walked.Value.Data);
}

py::bytes Encode(const LoadOptionObject &Option, bool Strict) {
  devpath::LoadOptionParts Parts;
  // None leaves the prefix out. 0 is not None, so it counts as a prefix whose value is zero.
  if (!Option.VariableAttributes.is_none()) {
    Parts.VariableAttributes = Word32(Option.VariableAttributes, "variable_attributes");
  }
  Parts.Attributes = Word32(Option.Attributes, "attributes");
  Parts.Description = Utf16Of(Option.Description);
  size_t Index = 0;
  // py::list uses a list as it is and makes one from another iterable, so a tuple of paths works
  // too. Index is raised before each call because PathBytes counts from 1.
  for (const py::handle &Path : py::list(Option.Paths)) {
    Parts.Paths.push_back(PathBytes(Option, Path, ++Index, Strict));
  }
  ByteInput Data(Option.OptionalData);
  Parts.OptionalData.assign(Data.Bytes().begin(), Data.Bytes().end());
  devpath::Result<devpath::Bytes> Encoded =
      InLibrary(false, [&] { return devpath::EncodeLoadOption(Parts); });
  if (!Encoded.Ok()) {
    Raise(*Encoded.Error);
  }
  return BytesOf(Encoded.Value);
}

// The first test asks whether the optional holds a value, not whether that value is true; only
// then is it read. None gives Automatic, True gives Efivarfs and False gives Bare.
devpath::VariableFraming FramingOf(std::optional<bool> Efivarfs) {
  return !Efivarfs   ? devpath::VariableFraming::Automatic
         : *Efivarfs ? devpath::VariableFraming::Efivarfs
                     : devpath::VariableFraming::Bare;
}

LoadOptionObject Decode(const py::buffer &Data, std::optional<bool> Efivarfs, bool Strict) {
  devpath::VariableFraming Framing = FramingOf(Efivarfs);
  ByteInput Input(Data);
  devpath::Result<devpath::LoadOption> Decoded =
      InLibrary(Input.Large(), [&] { return devpath::DecodeLoadOption(Input.Bytes(), Framing); });
  if (!Decoded.Ok()) {
    Raise(*Decoded.Error);
  }
  // Comes before the object is built: with Strict a loss raises here and the caller gets no
  // option.
  Warn(Decoded.Warnings, Strict);
  return LoadOptionFrom(Decoded.Value);
}

// None for an option that decodes whole; else what decodes before its break,
// read with the framing whose failure decode raises.
py::object DecodePartly(const py::buffer &Data, std::optional<bool> Efivarfs) {
  devpath::VariableFraming Framing = FramingOf(Efivarfs);
  devpath::PathOptions Unchecked;
  // No warning is reported from either pass below, so finding losses would serve nothing.
  Unchecked.CheckLosses = false;
  ByteInput Input(Data);
  devpath::Result<devpath::LoadOption> Whole =
      InLibrary(Input.Large(), [&] { return devpath::DecodeLoadOption(Input.Bytes(), Framing, Unchecked); });
  if (Whole.Ok()) {
    return py::none();
  }
  // Running out of memory says nothing about the option's bytes, so it is raised instead of being
  // described as a break in them.
  if (Whole.Error->OutOfMemory) {
    Raise(*Whole.Error);
  }
  // A second pass over the same bytes, with the same framing and options as the one that failed.
  devpath::PartialLoadOption Partial = InLibrary(
      Input.Large(), [&] { return devpath::DecodeLoadOptionPartly(Input.Bytes(), Framing, Unchecked); });
  return py::cast(PartialFrom(Partial));
}

std::string PartialRepr(const PartialObject &Partial) {
  return "PartialLoadOption(description=" + py::repr(Partial.Description).cast<std::string>() +
         ", paths=" + py::repr(Partial.Paths).cast<std::string>() +
         ", broken_path=" + py::repr(Partial.BrokenPath).cast<std::string>() +
         ", breaks_at=" + std::to_string(Partial.BreaksAt) + ")";
}

// Each field goes through py::repr, so this also works when a script has assigned a value of a
// type that encode would refuse. Decoded is left out.
std::string Repr(const LoadOptionObject &Option) {
  return "LoadOption(description=" + py::repr(Option.Description).cast<std::string>() +
         ", attributes=" + py::repr(Option.Attributes).cast<std::string>() +
         ", paths=" + py::repr(Option.Paths).cast<std::string>() +
         ", optional_data=" + py::repr(Option.OptionalData).cast<std::string>() +
         ", variable_attributes=" + py::repr(Option.VariableAttributes).cast<std::string>() + ")";
}

}  // namespace

LoadOptionObject LoadOptionFrom(const devpath::LoadOption &Option) {
  LoadOptionObject Out;
  Out.VariableAttributes =
      Option.VariableAttributes ? py::object(py::int_(*Option.VariableAttributes)) : py::object(py::none());
  Out.Attributes = py::int_(Option.Attributes);
  Out.Description = StrOf(Option.Description);
  py::list Paths;
  for (const devpath::DevicePath &Path : Option.Paths) {
    Paths.append(StrOf(Path.Text));
    // Paths and Decoded grow in step, one entry each per path. PathBytes relies on this: a path
    // added to only one of them would shift all later comparisons by a place.
    Out.Decoded.emplace_back(Path.Text, Path.Data);
  }
  Out.Paths = Paths;
  Out.OptionalData = BytesOf(Option.OptionalData);
  return Out;
}

// Filled by position, in the order of PartialObject's fields. An absent value becomes None, while
// a description that is present but empty becomes ''.
PartialObject PartialFrom(const devpath::PartialLoadOption &Partial) {
  PartialObject Out{OrNone(Partial.VariableAttributes),
                    OrNone(Partial.Attributes),
                    Partial.Description ? py::object(StrOf(*Partial.Description)) : py::object(py::none()),
                    py::list(),
                    py::none(),
                    py::none(),
                    OrNone(Partial.OptionalDataLength),
                    Partial.BreaksAt};
  for (const devpath::DevicePath &Path : Partial.Paths) {
    Out.Paths.append(StrOf(Path.Text));
  }
  // Text and bytes are set together or both stay None. A path that breaks at its first node gives
  // empty values, which a caller must tell apart from None.
  if (Partial.BrokenPath) {
    Out.BrokenPath = StrOf(Partial.BrokenPath->Text);
    Out.BrokenPathData = BytesOf(Partial.BrokenPath->Data);
  }
  return Out;
}

void BindLoadOption(py::module_ &Module) {
  using namespace pybind11::literals;
  py::class_<LoadOptionObject>(
      Module, "LoadOption",
      "A boot entry (EFI_LOAD_OPTION): its fields, each of which may be changed before "
      "encode().")
      .def(py::init([](py::str Description, py::list Paths, uint32_t Attributes,
                       const py::buffer &OptionalData, std::optional<uint32_t> VariableAttributes) {
             // Decoded stays empty here, so encode converts every text path. The uint32_t
             // parameters let pybind11 refuse a number out of range at once, whereas one assigned
             // later is checked by encode.
             LoadOptionObject Out;
             Out.Description = std::move(Description);
             Out.Paths = std::move(Paths);
             Out.Attributes = py::int_(Attributes);
             Out.OptionalData = BytesOf(ByteInput(OptionalData).Bytes());
             Out.VariableAttributes = py::cast(VariableAttributes);
             return Out;
           }),
           py::kw_only(), "description"_a = "", "paths"_a = py::list(), "attributes"_a = 1,
           "optional_data"_a = py::bytes(), "variable_attributes"_a = py::none())
      .def_static(
          "decode", &Decode, "data"_a, "efivarfs"_a = py::none(), py::kw_only(), "strict"_a = false,
          "Decodes a load option. efivarfs=True reads the 4-byte attribute prefix that Linux's efivarfs\n"
          "puts in front, False reads a bare option, None takes the prefix when only that reading\n"
          "decodes. Warns for each path whose text does not convert back; raises Error at the byte\n"
          "where the header, the description or a path breaks.")
      .def_static(
          "decode_partly", &DecodePartly, "data"_a, "efivarfs"_a = py::none(),
          "None for an option that decode() reads whole; else a PartialLoadOption of what decodes before\n"
          "the byte where it breaks, read with the framing whose failure decode() raises.")
      .def("encode", &Encode, py::kw_only(), "strict"_a = false,
           "The option's bytes, with the efivarfs prefix when variable_attributes is set. A path is a text\n"
           "(converted as to_binary does; an unchanged decoded text gives its bytes back as they were) or "
           "the\n"
           "bytes of a whole path. Raises Error when there is no path or a path is bad.")
      .def_readwrite("description", &LoadOptionObject::Description, "The entry's description (str).")
      .def_readwrite(
          "attributes", &LoadOptionObject::Attributes,
          "The 32-bit attributes: 0x1 active, 0x2 force-reconnect, 0x8 hidden, 0x1F00 the category.")
      .def_readwrite("paths", &LoadOptionObject::Paths,
                     "The file-path list: each path as text (str) or as bytes; decode gives texts.")
      .def_property(
          "optional_data", [](const LoadOptionObject &Option) { return Option.OptionalData; },
          [](LoadOptionObject &Option, const py::handle &Data) {
            // Converts as the constructor does, so the field holds bytes either way, and a
            // bytearray changed after the assignment does not change the option.
            Option.OptionalData = BytesOf(ByteInput(Data).Bytes());
          },
          "The optional data (bytes; any bytes-like value may be assigned).")
      .def_readwrite("variable_attributes", &LoadOptionObject::VariableAttributes,
                     "The efivarfs prefix (int), None for a bare option.")
      .def("__repr__", &Repr);
  // No constructor is bound, so a script cannot create one itself.
  py::class_<PartialObject>(Module, "PartialLoadOption",
                            "What a broken load option holds before the byte where it breaks; a field the "
                            "break comes before is None.")
      .def_readonly("description", &PartialObject::Description,
                    "The description (str); None when it has no terminator.")
      .def_readonly("attributes", &PartialObject::Attributes,
                    "The 32-bit attributes; None when the option is shorter than its 6-byte header.")
      .def_readonly("variable_attributes", &PartialObject::VariableAttributes,
                    "The efivarfs prefix (int); None for a bare option.")
      .def_readonly("paths", &PartialObject::Paths, "The texts of the whole paths before the broken one.")
      .def_readonly(
          "broken_path", &PartialObject::BrokenPath,
          "The text of the broken path's nodes before the node where it breaks, '' when it breaks\n"
          "at its first; None when the header, the description or the file-path list's length breaks.")
      .def_readonly("broken_path_data", &PartialObject::BrokenPathData,
                    "The bytes of those nodes, with no end node; None as broken_path.")
      .def_readonly("optional_data_length", &PartialObject::OptionalDataLength,
                    "The optional data's length; None when the file-path list's length runs past the end.")
      .def_readonly("breaks_at", &PartialObject::BreaksAt,
                    "The byte offset of the break, the position of the Error that decode() raises.")
      .def("__repr__", &PartialRepr);
}

}  // namespace fwpy
