// Converts a device-path text to bytes and back, printing both.
#include <cstdio>

#include "devpath.h"

// Exit status 2 means a wrong argument count, 1 a conversion that failed, and 0 a complete round
// trip.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: convert TEXT\n");
    return 2;
  }
  devpath::UsePlainPool();
  devpath::Result<std::u16string> Text = devpath::Utf8ToUtf16(argv[1]);
  if (!Text.Ok()) {
    std::fprintf(stderr, "convert: %s\n", Text.Error->Message.c_str());
    return 1;
  }
  devpath::Result<devpath::Bytes> Path = devpath::TextToPath(Text.Value);
  if (!Path.Ok()) {
    std::fprintf(stderr, "convert: %s\n", Path.Error->Message.c_str());
    return 1;
  }
  // Renders from the bytes just built, so the second printed line shows what they encode rather
  // than echoing the argument.
  devpath::Result<devpath::RenderedPath> Back = devpath::RenderPath(Path.Value, {});
  std::printf("%s\n%s\n", devpath::ToHex(Path.Value).c_str(), devpath::Utf16ToUtf8(Back.Value.Text).c_str());
  return Back.Ok() ? 0 : 1;
}
