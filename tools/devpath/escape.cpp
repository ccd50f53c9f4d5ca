// Text shown on a terminal: control characters written out as \xHH.
#include <cstdio>

#include "tool.h"

namespace devpath {

std::string EscapeControls(std::string_view Utf8, bool KeepNewlines) {
  std::string Out;
  for (size_t Index = 0; Index < Utf8.size(); Index++) {
    unsigned char Byte = Utf8[Index];
    // C1 controls are U+0080 to U+009F: C2 80 to C2 9F in UTF-8.
    bool C1 = Byte == 0xC2 && Index + 1 < Utf8.size() && (unsigned char)Utf8[Index + 1] >= 0x80 &&
              (unsigned char)Utf8[Index + 1] <= 0x9F;
    if ((Byte < 0x20 && !(KeepNewlines && Byte == '\n')) || Byte == 0x7F || C1) {
      unsigned Code = C1 ? (unsigned char)Utf8[++Index] : Byte;
      char Buffer[8];
      std::snprintf(Buffer, sizeof Buffer, "\\x%02X", Code);
      Out += Buffer;
      continue;
    }
    Out += char(Byte);
  }
  return Out;
}

}  // namespace devpath
