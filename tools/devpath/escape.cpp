// Text shown on a terminal: control and format characters, and bytes that
// are not UTF-8, written out as escapes, so that no input can move the
// cursor, reorder a line or start a line of its own.
#include <cstdio>

#include "devpath_core.h"
#include "tool.h"

namespace devpath {

namespace {

struct FormatRange {
  char32_t First, Last;
};

// The format characters (bidirectional controls, zero-width characters, tags
// and their kin) and the line and paragraph separators.
constexpr FormatRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

void AppendEscape(std::string &Out, const char *Format, unsigned Value) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, Format, Value);
  Out += Buffer;
}

}  // namespace

bool IsFormatCharacter(char32_t Code) {
  for (const FormatRange &Range : kFormatCharacters) {
    if (Code >= Range.First && Code <= Range.Last) {
      return true;
    }
  }
  return false;
}

std::string EscapeControls(std::string_view Utf8, bool KeepNewlines) {
  std::string Out;
  Out.reserve(Utf8.size());
  for (size_t Index = 0; Index < Utf8.size();) {
    // Printable ASCII, the bulk of any text, goes over in runs.
    size_t Run = Index;
    while (Run < Utf8.size() && static_cast<unsigned char>(Utf8[Run]) - 0x20u < 0x5Fu) {
      Run++;
    }
    if (Run != Index) {
      Out.append(Utf8.substr(Index, Run - Index));
      Index = Run;
      continue;
    }
    char32_t Code = 0;
    size_t Length = DecodeUtf8(Utf8, Index, Code);
    if (Length == 0) {
      AppendEscape(Out, "\\x%02X", static_cast<unsigned char>(Utf8[Index]));
      Index++;
      continue;
    }
    // A message keeps only the line breaks of its own indented continuation
    // lines; any other one would let the input start a line that looks like
    // the tool's.
    bool Continuation = KeepNewlines && Code == '\n' && Utf8.substr(Index + 1, 2) == "  ";
    if (IsControlUnit(Code) && !Continuation) {
      AppendEscape(Out, "\\x%02X", unsigned(Code));
    } else if (IsFormatCharacter(Code)) {
      AppendEscape(Out, Code > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(Code));
    } else {
      Out.append(Utf8.substr(Index, Length));
    }
    Index += Length;
  }
  return Out;
}

}  // namespace devpath
