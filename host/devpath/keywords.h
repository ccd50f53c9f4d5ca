// The device-node keywords described for people: what each node is, the
// meaning and range of each parameter and an example, beside the node type
// and sub-type that the library's own tables give the keyword. The tool's
// keyword reference and the Python module read them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace devpath {

struct KeywordParameter {
  const char *Name;     // as the form shows it: "device" in Pci(device,function)
  const char *Meaning;  // what it sets, the values it takes and their range
};

// The most parameters a keyword takes (SAS).
constexpr size_t kMostKeywordParameters = 8;

struct KeywordDescription {
  const char *Keyword;
  const char *Summary;                                  // the node, in a few words
  KeywordParameter Parameters[kMostKeywordParameters];  // in text order; unused ones are null
  const char *Example;                                  // a node text, in the form it prints
  const char *PrintsAs;  // what Example prints as when that is another form (a generic keyword, a
                         // shortcut the printer uses), else null

  std::span<const KeywordParameter> Given() const;
};

// Every description, in the order of the library's keyword table.
std::span<const KeywordDescription> KeywordDescriptions();

// The description of a keyword (exact, case-sensitive, as the parser tables
// match), or null.
const KeywordDescription *FindKeywordDescription(std::string_view Keyword);

// A keyword as the library's tables have it.
struct KeywordNode {
  const KeywordDescription *Description;
  // The node type and sub-type that the keyword's parser builds, read from
  // the node of its example; nullopt where a parameter gives them (the
  // generic keywords).
  std::optional<uint8_t> Type, SubType;
  std::vector<uint8_t> ExampleBytes;  // the example's node, header included
};

// The keyword's node, or nullopt when the keyword has no parser row or no
// description.
std::optional<KeywordNode> DescribeKeyword(std::string_view Keyword);

// The name of a node type: "hardware", "ACPI", "messaging", "media", "BIOS
// boot specification", "end of path"; null for another number.
const char *NodeTypeName(uint8_t Type);

}  // namespace devpath
