// The fwtools module: whole device paths and single nodes between text and
// bytes, through fwtools::devpath.

#include "binding.h"

namespace fwpy {

namespace {

// One node of a path, end nodes included.
struct Node {
  unsigned Type = 0;
  unsigned SubType = 0;
  size_t Offset = 0;
  size_t Length = 0;
  // A copy, so the node stays valid after the path it came from is gone.
  py::bytes Data;
  py::object Text;  // None for an end node
  bool EndsInstance = false;
  // Exactly one of Text and End is None: NodesOf sets End for an end node and Text for any other,
  // and NodeRepr depends on it.
  py::object End;  // None, "instance" or "path"
};

// Lossless has a default because nodes does not offer that switch; to_text passes it.
devpath::PathOptions Rendering(bool DisplayOnly, bool Shortcuts, bool Lossless = false) {
  devpath::PathOptions Options(devpath::RenderFlags{DisplayOnly, Shortcuts});
  Options.Lossless = Lossless;
  return Options;
}

// The path at the start of Data; the bytes after its end node are a warning.
devpath::DevicePath Render(const py::handle &Data, const devpath::PathOptions &Options, bool Strict) {
  ByteInput Input(Data);
  devpath::Result<devpath::DevicePath> Path =
      InLibrary(Input.Large(), [&] { return devpath::RenderPath(Input.Bytes(), Options); });
  if (!Path.Ok()) {
    Raise(*Path.Error);
  }
  // The path's data ends with its end node, so the difference is what follows it, and zero skips
  // the warning. A 40-byte buffer with a path of 32 warns of 8 bytes. The warning is added before
  // Warn runs, so strict mode refuses such input too.
  if (size_t After = Input.Bytes().size() - Path.Value.Data.size()) {
    Path.Warnings.push_back(std::to_string(After) +
                            " bytes after the end-of-path node are not part of the path");
  }
  Warn(Path.Warnings, Strict);
  // The move is written out because Value is a member of a local, which a return would otherwise
  // copy, text and nodes included.
  return std::move(Path.Value);
}

py::bytes ToBinary(const py::str &Text, bool Strict) {
  std::u16string Units = Utf16Of(Text);
  devpath::Result<devpath::DevicePath> Path =
      InLibrary(Units.size() >= kReleaseGil, [&] { return devpath::TextToPath(std::u16string_view(Units)); });
  if (!Path.Ok()) {
    // The str goes along with the error because a place counted in UTF-16 units is not always an
    // index into it: a character above U+FFFF takes two units but one index.
    Raise(*Path.Error, Text);
  }
  Warn(Path.Warnings, Strict);
  return BytesOf(Path.Value.Data);
}

// The path Render returns is a temporary that lives until StrOf has made the str from its text.
py::str ToText(const py::buffer &Data, bool DisplayOnly, bool Shortcuts, bool Lossless, bool Strict) {
  return StrOf(Render(Data, Rendering(DisplayOnly, Shortcuts, Lossless), Strict).Text);
}

py::list Nodes(const py::buffer &Data, bool DisplayOnly, bool Shortcuts, bool Strict) {
  return NodesOf(Render(Data, Rendering(DisplayOnly, Shortcuts), Strict));
}

py::bytes ParseNode(const py::str &Text) {
  std::u16string Units = Utf16Of(Text);
  devpath::Result<devpath::Bytes> Node = InLibrary(
      Units.size() >= kReleaseGil, [&] { return devpath::NodeFromText(std::u16string_view(Units)); });
  if (!Node.Ok()) {
    Raise(*Node.Error, Text);
  }
  return BytesOf(Node.Value);
}

py::str NodeText(const py::buffer &Data, bool DisplayOnly, bool Shortcuts) {
  ByteInput Input(Data);
  size_t Size = Input.Bytes().size();
  // Four bytes is a bare node header, and 0xFFFF is the most its 16-bit length field can state.
  // The test comes before the library reads anything.
  if (Size < 4 || Size > 0xFFFF) {
    Raise({"a node is 4 to 65,535 bytes, not " + std::to_string(Size), 0});
  }
  std::optional<std::u16string> Text = InLibrary(Input.Large(), [&] {
    return devpath::RenderNode(Input.Bytes(), {DisplayOnly, Shortcuts});
  });
  // RenderNode returns an optional with no message of its own, so an empty one is reported here as
  // memory running out.
  if (!Text) {
    Raise({"out of memory while the node was printed", 0, true});
  }
  return StrOf(*Text);
}

// An end node has no text, so its End word is shown in its place. An end-of-path node at offset 24
// reads Node(type=127, sub_type=255, offset=24, length=4, end of path).
std::string NodeRepr(const Node &Each) {
  std::string Shown = Each.Text.is_none() ? "end of " + Each.End.cast<std::string>()
                                          : py::repr(Each.Text).cast<std::string>();
  return "Node(type=" + std::to_string(Each.Type) + ", sub_type=" + std::to_string(Each.SubType) +
         ", offset=" + std::to_string(Each.Offset) + ", length=" + std::to_string(Each.Length) + ", " +
         Shown + ")";
}

}  // namespace

py::list NodesOf(const devpath::DevicePath &Path) {
  // A list made with a size has null slots until they are assigned, so the loop must fill one for
  // every node. Skipping a node would leave a null in a list that Python can read; to leave nodes
  // out, start empty and append.
  py::list Out(Path.Nodes.size());
  size_t Index = 0;
  for (const devpath::PathNode &Each : Path.Nodes) {
    // Whatever is not a plain node counts as an end. EndOfPath becomes "path" and any other role
    // "instance", so a new role would need its own case here.
    bool IsEnd = Each.Role != devpath::NodeRole::Node;
    py::object End = !IsEnd ? py::object(py::none())
                            : py::str(Each.Role == devpath::NodeRole::EndOfPath ? "path" : "instance");
    // The values follow the order of Node's fields. NodeText is called for plain nodes only.
    Out[Index++] = py::cast(Node{
        Each.Type, Each.SubType, Each.Offset, Each.Length, BytesOf(Path.NodeBytes(Each)),
        IsEnd ? py::object(py::none()) : py::object(StrOf(Path.NodeText(Each))), Each.EndsInstance, End});
  }
  return Out;
}

void BindNode(py::module_ &Module) {
  py::class_<Node>(Module, "Node", "One node of a device path, end nodes included.")
      .def_readonly("type", &Node::Type, "The node's type byte.")
      .def_readonly("sub_type", &Node::SubType, "The node's sub-type byte.")
      .def_readonly("offset", &Node::Offset, "Byte offset of the node in the path.")
      .def_readonly("length", &Node::Length, "The node's length in bytes, header included.")
      .def_readonly("data", &Node::Data, "The node's bytes, header included.")
      .def_readonly("text", &Node::Text, "The node's text; None for an end node.")
      .def_readonly("ends_instance", &Node::EndsInstance, "True when an end-of-instance node follows it.")
      .def_readonly("end", &Node::End, "None, or 'instance' or 'path' for an end node.")
      .def("__repr__", &NodeRepr);
}

}  // namespace fwpy

PYBIND11_MODULE(fwtools, Module) {
  namespace py = pybind11;
  using namespace pybind11::literals;
  Module.doc() =
      "UEFI device paths and boot entries, through the fwtools device-path library.\n\n"
      "to_binary and to_text convert whole paths, nodes lists a path's nodes, parse_node and node_text\n"
      "convert one node, LoadOption decodes and encodes boot entries, boot_entries reads an efivarfs\n"
      "directory, and keywords and keyword describe the device-node keywords. Binary arguments may be\n"
      "bytes, bytearray, memoryview or any contiguous buffer.\n\n"
      "What a conversion loses is reported as a LossWarning through the warnings module; strict=True raises\n"
      "LossError instead. Bad input raises Error, a ValueError whose position is the byte offset in binary\n"
      "input or the index into the str of text input.";
  // FWT_VERSION comes from the build and must be defined for this line to compile.
  Module.attr("__version__") = FWT_VERSION;
  fwpy::AddExceptions(Module);
  fwpy::BindNode(Module);
  // The arguments after kw_only must be named: a call such as to_binary(text, True) is a TypeError
  // and does not switch strict on by accident.
  Module.def(
      "to_binary", &fwpy::ToBinary, "text"_a, py::kw_only(), "strict"_a = false,
      "The bytes of a whole device path text, its end-of-path node included.\n\n"
      "Instances are split at ',' and nodes at '/' outside parentheses; a node without parentheses is a\n"
      "file path. Warns (LossWarning) for what the bytes lose: a number cut to its field, text that is no\n"
      "number, an ignored or missing parameter. Raises Error at the first character that stops the walk.");
  Module.def(
      "to_text", &fwpy::ToText, "data"_a, py::kw_only(), "display_only"_a = false, "shortcuts"_a = true,
      "lossless"_a = false, "strict"_a = false,
      "The text of the device path at the start of data, up to its end-of-path node.\n\n"
      "display_only prints the shorter display forms, shortcuts=False the full keywords, lossless the\n"
      "generic Path(0xT,0xS,DATA) form for each node whose text would not convert back. Warns for each\n"
      "node whose text does not convert back and for bytes after the end node. Raises Error at the node\n"
      "that does not lie whole in data, or when no end node comes.");
  Module.def(
      "nodes", &fwpy::Nodes, "data"_a, py::kw_only(), "display_only"_a = false, "shortcuts"_a = true,
      "strict"_a = false,
      "Every node of the path at the start of data, end nodes included, as Node objects; warns and fails\n"
      "as to_text does.");
  Module.def(
      "parse_node", &fwpy::ParseNode, "text"_a,
      "The bytes of one node text. Raises Error as to_binary does, and for text holding more than one node.");
  // There is no strict switch, as rendering a single node yields a text or nothing and no list of
  // warnings.
  Module.def("node_text", &fwpy::NodeText, "data"_a, py::kw_only(), "display_only"_a = false,
             "shortcuts"_a = true,
             "The text of one node: data is the whole node, 4 to 65,535 bytes, and its size is taken as the\n"
             "node's length whatever the length field holds.");
  // LoadOption is registered before the boot entries, which hold one, so that pybind11 already
  // knows the type when it writes their signatures.
  fwpy::BindLoadOption(Module);
  fwpy::BindBoot(Module);
  fwpy::BindKeywords(Module);
}
