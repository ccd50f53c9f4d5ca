#include "support/scan.h"

UINTN BoundedLength(const CHAR16 *Text, UINTN Maximum) {
  if (Text == nullptr || Text[0] == 0) {
    return 0;
  }
  for (UINTN Index = 1; Index < Maximum; Index++) {
    if (Text[Index] == 0) {
      return Index;
    }
  }
  return Maximum;
}

UINTN BoundedAsciiLength(const CHAR8 *Text) {
  if (Text == nullptr) {
    return 0;
  }
  for (UINTN Index = 0; Index <= MaximumTextLength; Index++) {
    if (Text[Index] == 0) {
      return Index;
    }
  }
  return MaximumTextLength + 1;
}
