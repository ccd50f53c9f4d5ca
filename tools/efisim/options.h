// efisim's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "uefi/base.h"

namespace efisim {

enum class PlatformTiming { Before, After, Never, Twice };

struct Options {
  std::string ImagePath;
  std::optional<std::string> SetupFile;
  std::optional<std::vector<uint8_t>> SetupBytes;  // from --setup-hex
  EFI_GUID SetupGuid;
  PlatformTiming Platform = PlatformTiming::After;
  bool Pcd = true;
  bool AllowLooseImage = false;
  bool Help = false;
  // How long the image may run before the run is stopped; 0 for no limit.
  double TimeLimitSeconds = 10;
};

struct ParsedOptions {
  Options Value;
  std::string Error;    // a usage error when not empty
  std::string Usage;    // the help text
  std::string Version;  // set when --version was given
};

ParsedOptions ParseOptions(const std::vector<std::string> &Arguments);

// Hexadecimal byte text such as "01 02 ff" or "0102ff": pairs of digits,
// blanks allowed between pairs; at least one byte, no more than a variable
// may hold.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string &Text, std::string &Error);

// Seconds as "5" or "0.5": digits with an optional fraction, at most a day.
std::optional<double> ParseSeconds(const std::string &Text, std::string &Error);

// The variable's bytes from a file; an empty, missing, unreadable or
// oversized file is an error.
std::optional<std::vector<uint8_t>> ReadSetupFile(const std::string &Path, std::string &Error);

}  // namespace efisim
