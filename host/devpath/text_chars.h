// Character classes of the byte texts people paste: hexadecimal digits and
// the blanks between them.
#pragma once

namespace devpath {

// 0 to 15, either case; -1 for any other character.
inline int HexDigitValue(char Character) {
  if (Character >= '0' && Character <= '9') {
    return Character - '0';
  }
  if (Character >= 'a' && Character <= 'f') {
    return Character - 'a' + 10;
  }
  if (Character >= 'A' && Character <= 'F') {
    return Character - 'A' + 10;
  }
  return -1;
}

inline bool IsBlank(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\r';
}

}  // namespace devpath
