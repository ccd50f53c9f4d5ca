// The examples of the API reference's main page (docs/api/mainpage.md): a
// path converted both ways, a boot entry decoded, and warnings and failures
// handled. The test api_example runs it on examples/boot-debian.efivar and
// compares what it prints with example.out, so the page shows code that
// builds and the output it gives.
#include <cstdio>
#include <optional>
#include <string>

#include "boot_variables.h"
#include "devpath.h"

namespace {

//! [convert]
// Text to bytes, each node with its place in both, and the bytes back to
// their shorter display text (which need not convert back).
bool ConvertPath() {
  devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(
      "PciRoot(0x0)/Pci(0x3,0x0)/MAC(525400123456,0x1)/"
      "IPv4(192.168.0.1,TCP,Static,192.168.0.2,192.168.0.254,255.255.255.0)");
  if (!Path.Ok()) {
    std::printf("error: %s\n", Path.Error->Message.c_str());
    return false;
  }
  const devpath::DevicePath &Converted = Path.Value;
  std::printf("%s\n", devpath::ToHex(Converted.Data).c_str());
  for (const devpath::PathNode &Node : Converted.Nodes) {
    if (Node.Role == devpath::NodeRole::Node) {
      std::printf("  bytes %zu-%zu: %s\n", Node.Offset, Node.Offset + Node.Length - 1,
                  devpath::Utf16ToUtf8(Converted.NodeText(Node)).c_str());
    }
  }
  devpath::Result<devpath::DevicePath> Shown =
      devpath::RenderPath(Converted.Data, devpath::RenderFlags{.DisplayOnly = true});
  if (!Shown.Ok()) {
    std::printf("error: %s\n", Shown.Error->Message.c_str());
    return false;
  }
  std::printf("display form: %s\n", Shown.Value.Utf8Text().c_str());
  return true;
}
//! [convert]

//! [load-option]
// A Boot#### variable as Linux's efivarfs shows it (the attribute prefix
// first), or a bare EFI_LOAD_OPTION: Automatic tells them apart.
bool ShowBootEntry(const std::string &File) {
  std::string Error;
  std::optional<devpath::Bytes> Data = devpath::ReadRegularFile(File, Error);
  if (!Data) {
    std::printf("error: %s\n", Error.c_str());
    return false;
  }
  devpath::Result<devpath::LoadOption> Decoded =
      devpath::DecodeLoadOption(*Data, devpath::VariableFraming::Automatic);
  if (!Decoded.Ok()) {
    std::printf("error: byte %zu: %s\n", Decoded.Error->Position, Decoded.Error->Message.c_str());
    return false;
  }
  const devpath::LoadOption &Entry = Decoded.Value;
  std::printf("%s (%s)\n", devpath::Utf16ToUtf8(Entry.Description).c_str(),
              devpath::DescribeLoadOptionAttributes(Entry.Attributes).c_str());
  for (const devpath::DevicePath &Path : Entry.Paths) {
    std::printf("  path at byte %zu: %s\n", Path.BaseOffset, Path.Utf8Text().c_str());
  }
  std::printf("  %zu bytes of optional data\n", Entry.OptionalData.size());
  return true;
}
//! [load-option]

//! [warnings]
// The bytes of a text that must convert without loss. A conversion that
// succeeds may still have stored something other than the text said (a
// number cut to its field): it says so in Warnings, and here each warning
// refuses the text. Error is set only when there is no path at all.
std::optional<devpath::Bytes> StrictBytes(const char *Text) {
  devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(Text);
  if (!Path.Ok()) {
    // Position is the character (from 0) where the walk stopped.
    const devpath::Failure &Failed = *Path.Error;
    std::printf("%s\n%*s^ %s%s\n", Text, int(Failed.Position), "", Failed.Message.c_str(),
                Failed.OutOfMemory ? " (out of memory: the text may be sound)" : "");
    return std::nullopt;
  }
  for (const std::string &Warning : Path.Warnings) {
    std::printf("warning: %s\n", Warning.c_str());
  }
  if (!Path.Warnings.empty()) {
    return std::nullopt;
  }
  return Path.Value.Data;
}
//! [warnings]

}  // namespace

//! [main]
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: example BOOT-VARIABLE-FILE\n");
    return 2;
  }
  bool Done = ConvertPath() && ShowBootEntry(argv[1]);
  for (const char *Text : {"Pci(0x1F,0x2)", "Pci(0x100,0x2)", "Pci(0x1F,0x2"}) {
    std::optional<devpath::Bytes> Bytes = StrictBytes(Text);
    std::printf("%s -> %s\n", Text, Bytes ? devpath::ToHex(*Bytes).c_str() : "refused");
  }
  return Done ? 0 : 1;
}
//! [main]
