// Bytes pasted as text, read in the form the options name; automatic
// detection says on standard error when it read base64, the form a hex typo
// also makes.
#include <ostream>

#include "pasted_form.h"
#include "tool.h"

namespace devpath {

Result<Bytes> ReadPastedInput(Streams &Io, std::string_view Text, const std::string &FormatName, bool HexOnly,
                              const std::string &What) {
  PastedFormat Format = PastedFormatNamed(FormatName).value_or(PastedFormat::Automatic);
  if (Format == PastedFormat::Automatic) {
    Format = DetectPastedFormat(Text, !HexOnly);
    if (Format == PastedFormat::Base64) {
      Result<Bytes> Hex = ReadPastedBytes(Text, PastedFormat::Hex);
      Io.Err << "devpath: note: " << EscapeControls(What)
             << " read as base64; as hex: " << EscapeControls(Hex.Error ? Hex.Error->Message : std::string())
             << " (--input-format chooses)\n";
    }
  }
  return ReadPastedBytes(Text, Format);
}

}  // namespace devpath
