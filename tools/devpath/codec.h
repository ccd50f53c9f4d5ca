// Text and byte encodings the tool reads and writes: UTF-8 on the command line,
// UTF-16 in the library and in stored variables, hexadecimal for bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devpath {

using Bytes = std::vector<uint8_t>;

// Strict UTF-8 decoding: an invalid sequence gives nullopt and its byte offset.
std::optional<std::u16string> Utf8ToUtf16(std::string_view Text, size_t *BadOffset = nullptr);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);

// True when every surrogate is paired and no code unit is a control
// character other than tab, newline and carriage return.
bool IsPrintableUtf16(std::u16string_view Text);

std::string ToHex(const Bytes &Data);

// Hexadecimal pairs; blanks and newlines between pairs are ignored, as is a
// leading "0x". On failure, *Error names the character position.
std::optional<Bytes> FromHex(std::string_view Text, std::string *Error);

}  // namespace devpath
