// The compiler may emit calls to memcpy and memset for structure copies and
// clears; the image links no C library, so it carries its own. Host builds use
// the C library's and do not compile this file.
#include "support/memory.h"

extern "C" void *memcpy(void *Destination, const void *Source, UINTN Count) {
  return CopyBytes(Destination, Source, Count);
}

extern "C" void *memmove(void *Destination, const void *Source, UINTN Count) {
  return CopyBytes(Destination, Source, Count);
}

extern "C" void *memset(void *Buffer, int Value, UINTN Count) {
  UINT8 *To = static_cast<UINT8 *>(Buffer);
  for (UINTN Index = 0; Index < Count; Index++) {
    To[Index] = static_cast<UINT8>(Value);
  }
  return Buffer;
}
