// fwtools.keywords and fwtools.keyword: the library's keyword reference
// (keywords.h), as devpath keywords shows it.
#include "keywords.h"
#include "binding.h"
#include "devpath_core.h"

namespace fwpy {

namespace {

// Hands Python the library's keyword table, whole or one keyword by name. Keywords walks the table
// and FindKeyword starts from a name, but both get a node from devpath::DescribeKeyword and pass
// it to KeywordFrom, which copies it into a Keyword of strings and Python objects. An empty answer
// from DescribeKeyword is an error in both, with a different cause in each. No state is kept, so
// each call describes its keywords anew.
struct Keyword {
  std::string Name;
  std::string Summary;
  std::vector<std::pair<std::string, std::string>> Parameters;  // (name, meaning)
  std::string Example;
  py::bytes ExampleData;
  py::object PrintsAs;                 // str, or None
  py::object Type, TypeName, SubType;  // int, str, int; each or None
};

// Node.Description is followed without a test, so pass only a node that DescribeKeyword gave. The
// braces fill Keyword by position: swapping two of its py::object fields would still compile and
// show values under the wrong names.
Keyword KeywordFrom(const devpath::KeywordNode &Node) {
  const devpath::KeywordDescription &Each = *Node.Description;
  // A node without a type has no name to look up. Should NodeTypeName give null for a type, type
  // is an int while type_name is None.
  const char *TypeName = Node.Type ? devpath::NodeTypeName(*Node.Type) : nullptr;
  Keyword Out{Each.Keyword,
              Each.Summary,
              {},
              Each.Example,
              BytesOf(Node.ExampleBytes),
              Each.PrintsAs != nullptr ? py::object(py::str(Each.PrintsAs)) : py::object(py::none()),
              OrNone(Node.Type),
              TypeName != nullptr ? py::object(py::str(TypeName)) : py::object(py::none()),
              OrNone(Node.SubType)};
  for (const devpath::KeywordParameter &Parameter : Each.Given()) {
    Out.Parameters.emplace_back(Parameter.Name, Parameter.Meaning);
  }
  return Out;
}

std::vector<Keyword> Keywords() {
  std::vector<Keyword> Out;
  for (const devpath::KeywordDescription &Each : devpath::KeywordDescriptions()) {
    // The name comes from the table itself, so an empty result does not mean a misspelt keyword
    // here; the whole call fails rather than return a list with a gap.
    std::optional<devpath::KeywordNode> Node = devpath::DescribeKeyword(Each.Keyword);
    if (!Node) {
      RaiseError(std::string("the keyword ") + Each.Keyword + " does not build its example");
    }
    Out.push_back(KeywordFrom(*Node));
  }
  return Out;
}

Keyword FindKeyword(const py::str &Name) {
  // Kept as UTF-16 for KeywordSuggestion, and turned into UTF-8 for DescribeKeyword and the
  // message.
  std::u16string Wide = Utf16Of(Name);
  std::optional<devpath::KeywordNode> Node = devpath::DescribeKeyword(devpath::Utf16ToUtf8(Wide));
  if (!Node) {
    RaiseError("unknown keyword \"" + devpath::Utf16ToUtf8(Wide) + "\"" + devpath::KeywordSuggestion(Wide) +
               "; keywords are case-sensitive, and fwtools.keywords() lists them all");
  }
  return KeywordFrom(*Node);
}

}  // namespace

void BindKeywords(py::module_ &Module) {
  using namespace pybind11::literals;
  // Registered before the two functions: pybind11 writes a signature when def runs and shows a
  // type it does not know yet under its C++ name.
  py::class_<Keyword>(Module, "Keyword",
                      "A device-node keyword described for people, as devpath keywords shows it.")
      .def_readonly("keyword", &Keyword::Name, "The keyword, 'Pci'.")
      .def_readonly("summary", &Keyword::Summary, "The node, in a few words.")
      .def_readonly("parameters", &Keyword::Parameters,
                    "Each parameter in text order as (name, meaning): what it sets, its values and range.")
      .def_readonly("example", &Keyword::Example, "A node text, in the form it prints.")
      .def_readonly("example_data", &Keyword::ExampleData, "The example's node bytes, header included.")
      .def_readonly("prints_as", &Keyword::PrintsAs,
                    "What the example prints as where that is another form, else None.")
      .def_readonly("type", &Keyword::Type,
                    "The node type the keyword builds; None where a parameter gives it.")
      .def_readonly("type_name", &Keyword::TypeName, "The node type's name, 'hardware'; None as type.")
      .def_readonly("sub_type", &Keyword::SubType, "The node sub-type; None where a parameter gives it.")
      .def("__repr__", [](const Keyword &Each) { return "Keyword(" + Each.Name + ")"; });
  Module.def("keywords", &Keywords,
             "Every device-node keyword, in the order of the library's keyword table.");
  Module.def("keyword", &FindKeyword, "name"_a,
             "The keyword named name, matched case-sensitively. Raises Error for an unknown one, naming the\n"
             "nearest keywords.");
}

}  // namespace fwpy
