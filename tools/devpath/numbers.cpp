// Numbers given on the command line, read strictly: digits only, so that a
// sign, a blank or a number past its field is never wrapped or cut.
#include <charconv>
#include <ostream>

#include "tool.h"

namespace devpath {

NumberRead ReadNumber(std::string_view Text, uint64_t Largest, uint64_t &Value, bool AllowHex) {
  int Base = 10;
  if (AllowHex && Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
    Text.remove_prefix(2);
    Base = 16;
  }
  if (Text.empty() || Text.find_first_not_of(Base == 16 ? "0123456789abcdefABCDEF" : "0123456789") !=
                          std::string_view::npos) {
    return NumberRead::NotANumber;
  }
  auto [End, Code] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
  if (Code == std::errc::result_out_of_range || Value > Largest) {
    return NumberRead::OutOfRange;
  }
  return End == Text.data() + Text.size() ? NumberRead::Number : NumberRead::NotANumber;
}

int UsageError(Streams &Io, const std::string &Message) {
  Io.Err << "devpath: " << EscapeControls(Message)
         << "\nrun 'devpath --help' or 'devpath COMMAND --help' for the options\n";
  return kUsageError;
}

}  // namespace devpath
