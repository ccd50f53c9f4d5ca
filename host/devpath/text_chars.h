// Character classes of the byte texts people paste: hexadecimal digits and
// the blanks between them.
#pragma once

namespace devpath {

// 0 to 15, either case; -1 for any other character. A table: pasted dumps run
// to megabytes.
inline int HexDigitValue(char Character) {
  static constexpr auto kValues = [] {
    struct Table {
      signed char Value[256];
    } Values{};
    for (int Index = 0; Index < 256; Index++) {
      Values.Value[Index] = Index >= '0' && Index <= '9'   ? static_cast<signed char>(Index - '0')
                            : Index >= 'a' && Index <= 'f' ? static_cast<signed char>(Index - 'a' + 10)
                            : Index >= 'A' && Index <= 'F' ? static_cast<signed char>(Index - 'A' + 10)
                                                           : static_cast<signed char>(-1);
    }
    return Values;
  }();
  return kValues.Value[static_cast<unsigned char>(Character)];
}

inline bool IsBlank(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\r';
}

}  // namespace devpath
