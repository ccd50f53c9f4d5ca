/// \file
/// The device-node keywords described for people: what each node is, the
/// meaning and range of each parameter and an example, beside the node type
/// and sub-type that the library's own tables give the keyword. The tool's
/// keyword reference reads them from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace devpath {

/// One parameter of a keyword's text form.
struct KeywordParameter {
  const char *Name;     ///< As the form shows it: "device" in Pci(device,function).
  const char *Meaning;  ///< What it sets, the values it takes and their range.
};

/// The most parameters a keyword takes (SAS).
constexpr size_t kMostKeywordParameters = 8;

/// A keyword described for people.
struct KeywordDescription {
  const char *Keyword;                                  ///< "Pci".
  const char *Summary;                                  ///< The node, in a few words.
  KeywordParameter Parameters[kMostKeywordParameters];  ///< In text order; unused ones are null.
  const char *Example;                                  ///< A node text, in the form it prints.
  /// What Example prints as when that is another form (a generic keyword, a
  /// shortcut the printer uses), else null.
  const char *PrintsAs;

  /// \return the parameters the keyword takes, without the unused ones.
  std::span<const KeywordParameter> Given() const;
};

/// Every description.
/// \return the descriptions, in the order of the library's keyword table.
std::span<const KeywordDescription> KeywordDescriptions();

/// The description of a keyword.
/// \param Keyword matched exactly and case-sensitively, as the parser tables match.
/// \return its description, or null.
const KeywordDescription *FindKeywordDescription(std::string_view Keyword);

/// A keyword as the library's tables have it.
struct KeywordNode {
  const KeywordDescription *Description;  ///< Its description.
  /// The node type that the keyword's parser builds, read from the node of
  /// its example; nullopt where a parameter gives it (the generic keywords).
  std::optional<uint8_t> Type;
  /// The node sub-type, as Type; nullopt where a parameter gives it.
  std::optional<uint8_t> SubType;
  std::vector<uint8_t> ExampleBytes;  ///< The example's node, header included.
};

/// A keyword with its node.
/// \param Keyword matched as FindKeywordDescription matches.
/// \return the keyword's node, or nullopt when the keyword has no parser row
///   or no description.
std::optional<KeywordNode> DescribeKeyword(std::string_view Keyword);

/// The name of a node type.
/// \param Type the node type number.
/// \return "hardware", "ACPI", "messaging", "media", "BBS" (legacy BIOS
///   boot device), "end of path"; null for another number.
const char *NodeTypeName(uint8_t Type);

}  // namespace devpath
