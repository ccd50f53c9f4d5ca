// UTF-16 text in test messages: printable ASCII as it is, anything else as \uXXXX.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string Printable(std::u16string_view Text) {
  std::string Out;
  for (char16_t Unit : Text) {
    if (Unit >= 0x20 && Unit < 0x7F) {
      Out += static_cast<char>(Unit);
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof(Escape), "\\u%04X", static_cast<unsigned>(Unit));
      Out += Escape;
    }
  }
  return Out;
}
