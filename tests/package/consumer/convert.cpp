// Converts a device-path text to bytes and back, printing both and what the
// conversion lost, as a program that only links fwtools::devpath would: no
// pool set up, no C++ standard asked for by its own project.
#include <cstdio>

#include "devpath.h"

// The library's header keeps the firmware's macros to itself.
#if defined(TRUE) || defined(FALSE) || defined(EFIAPI) || defined(EFI_ERROR)
#error "devpath.h leaked firmware macros"
#endif

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: convert TEXT\n");
    return 2;
  }
  devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(std::string_view(argv[1]));
  if (!Path.Ok()) {
    std::fprintf(stderr, "convert: %s\n", Path.Error->Message.c_str());
    return 1;
  }
  devpath::Result<devpath::DevicePath> Back = devpath::RenderPath(Path.Value.Data);
  std::printf("%s\n%s\n", devpath::ToHex(Path.Value.Data).c_str(), Back.Value.Utf8Text().c_str());
  for (const std::string &Warning : Path.Warnings) {
    std::printf("warning: %s\n", Warning.c_str());
  }
  return Back.Ok() ? 0 : 1;
}
