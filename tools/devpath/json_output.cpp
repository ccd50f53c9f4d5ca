// JSON documents as devpath prints them: valid UTF-8 whatever the input held,
// with the characters a terminal would act on written as \u escapes.
#include <cstdio>
#include <ostream>

#include "devpath_core.h"
#include "tool.h"

namespace devpath {

namespace {

void AppendUnit(std::string &Out, unsigned Unit) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "\\u%04x", Unit);
  Out += Buffer;
}

// Every non-ASCII character and DEL of a dump lie inside its strings, where
// an escape reads back as the same character.
std::string EscapeForTerminal(std::string_view Dumped) {
  std::string Out;
  Out.reserve(Dumped.size());
  for (size_t Index = 0; Index < Dumped.size();) {
    char32_t Code = 0;
    size_t Length = DecodeUtf8(Dumped, Index, Code);
    if (Length != 0 && (IsControlUnit(Code) || IsFormatCharacter(Code)) && Code >= 0x7F) {
      if (Code > 0xFFFF) {
        AppendUnit(Out, 0xD800 + ((Code - 0x10000) >> 10));
        AppendUnit(Out, 0xDC00 + ((Code - 0x10000) & 0x3FF));
      } else {
        AppendUnit(Out, unsigned(Code));
      }
    } else {
      Out.append(Dumped.substr(Index, Length == 0 ? 1 : Length));
    }
    Index += Length == 0 ? 1 : Length;
  }
  return Out;
}

}  // namespace

std::string JsonText(const Json &Document, bool &Replaced) {
  Replaced = false;
  try {
    return EscapeForTerminal(Document.dump(2));
  } catch (const Json::type_error &) {
    Replaced = true;
    return EscapeForTerminal(Document.dump(2, ' ', false, Json::error_handler_t::replace));
  }
}

void PrintJson(Streams &Io, const Json &Document) {
  bool Replaced = false;
  Io.Out << JsonText(Document, Replaced) << "\n";
  if (Replaced) {
    Io.Err << "devpath: note: the JSON output shows each byte that is not UTF-8 (in a file name, the input "
              "or a message quoting it) as U+FFFD\n";
  }
}

}  // namespace devpath
