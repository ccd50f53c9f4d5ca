// Boot entries: EFI_LOAD_OPTION records, bare or with the 4-byte attribute
// prefix that Linux's efivarfs puts in front of every variable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "path_binary.h"

namespace devpath {

enum class VariableFraming { Automatic, Bare, Efivarfs };

struct LoadOption {
  std::optional<uint32_t> VariableAttributes;  // the efivarfs prefix, when there was one
  uint32_t Attributes = 0;
  std::u16string Description;
  std::vector<PathRendering> Paths;  // every path of the file-path list, in order
  Bytes OptionalData;
};

struct LoadOptionDecoding {
  std::optional<LoadOption> Option;
  std::string Error;  // names the field and its byte offset in the input
  std::vector<std::string> Warnings;
};

// Automatic framing takes the efivarfs prefix when the bare reading fails and
// the prefixed one succeeds.
LoadOptionDecoding DecodeLoadOption(std::span<const uint8_t> Data, VariableFraming Framing,
                                    RenderFlags Flags);

// "active, hidden, category boot" and the like.
std::string DescribeLoadOptionAttributes(uint32_t Attributes);
std::string DescribeVariableAttributes(uint32_t Attributes);

}  // namespace devpath
