#include "tools/efisim/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifndef FWT_VERSION
#define FWT_VERSION "unknown"
#endif

#include "devpath.h"
#include "help_format.h"
#include "host/sim/names.h"

namespace efisim {

namespace {

// The simulator's variable store holds no larger variable.
constexpr size_t kLargestSetup = size_t{64} * 1024;

// Matches the exact lower-case words; nullopt lets the caller name the bad value.
std::optional<PlatformTiming> TimingNamed(const std::string &Name) {
  if (Name == "before") {
    return PlatformTiming::Before;
  }
  if (Name == "after") {
    return PlatformTiming::After;
  }
  if (Name == "never") {
    return PlatformTiming::Never;
  }
  if (Name == "twice") {
    return PlatformTiming::Twice;
  }
  return std::nullopt;
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string> &Arguments) {
  ParsedOptions Parsed;
  Options &O = Parsed.Value;
  O.SetupGuid = sim::kSetupVariableGuid;
  CLI::App App(
      "Runs a boot-service driver image in the simulated firmware and prints the calls it makes, the "
      "platform service calls and the configuration tokens set.",
      "efisim");
  App.formatter(std::make_shared<fwtools::HelpFormatter>());
  App.set_help_flag();
  App.set_version_flag("--version", "efisim " FWT_VERSION, "print the version and exit");
  App.allow_extras();
  App.footer(
      "Without --setup or --setup-hex there is no \"Setup\" variable. Options take '--opt value' or "
      "'--opt=value'; '--' ends the options.\n\n"
      "Exit status: 0 when the image ran, 1 when the image or the --setup file could not be read or loaded, "
      "2 on a usage error, 3 when the image called a service the simulator does not provide or misused one "
      "(a pointer it cannot read or write included), 4 when the image crashed, 5 when it ran past the time "
      "limit.");
  bool Help = false, NoPcd = false, AllowLoose = false;
  std::optional<std::string> SetupHex, Guid, Timing, TimeLimit;
  App.add_flag("-h,--help", Help, "print this help and exit");
  App.add_option("IMAGE", O.ImagePath, "the driver image (PE32+)");
  App.add_option("--setup", O.SetupFile, "the \"Setup\" variable holds the bytes of FILE")->type_name("FILE");
  App.add_option("--setup-hex", SetupHex, "the \"Setup\" variable holds these bytes (\"01 02 ff\")")
      ->type_name("HEX");
  App.add_option("--setup-guid", Guid,
                 "the variable's vendor GUID (default EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9)")
      ->type_name("GUID");
  App.add_option(
         "--platform", Timing,
         "when PlatformServiceProtocol is installed: before the driver starts, after it (the default), "
         "never, or twice after it")
      ->type_name("WHEN");
  App.add_flag("--no-pcd", NoPcd,
               "PcdProtocol is not installed (by default the firmware installs it before the driver starts)");
  App.add_option("--time-limit", TimeLimit,
                 "stop the image after this many seconds (default 10, 0 for no limit), naming where it was")
      ->type_name("SECONDS");
  App.add_flag(
      "--allow-loose-image", AllowLoose,
      "run an image a firmware would refuse for its subsystem 10 (an application), an entry point or "
      ".text not marked executable, or an image base off 64 KiB");
  std::vector<std::string> Reversed(Arguments.rbegin(), Arguments.rend());
  try {
    App.parse(Reversed);
  } catch (const CLI::CallForVersion &) {
    Parsed.Version = App.version();
    return Parsed;
  } catch (const CLI::ParseError &Error) {
    Parsed.Error = Error.what();
    return Parsed;
  }
  Parsed.Usage = App.help();
  O.Help = Help;
  O.Pcd = !NoPcd;
  O.AllowLooseImage = AllowLoose;
  bool AfterOptions = false;
  for (const std::string &Extra : App.remaining()) {
    if (Extra == "--" && !AfterOptions) {
      AfterOptions = true;  // CLI11 keeps the end of the options among the extras
      continue;
    }
    Parsed.Error = !AfterOptions && Extra.size() > 1 && Extra[0] == '-'
                       ? "unknown option " + Extra
                       : "one image only: \"" + Extra + "\" follows \"" + O.ImagePath + "\"";
    return Parsed;
  }
  if (O.SetupFile && SetupHex) {
    Parsed.Error = "give the \"Setup\" bytes once: --setup or --setup-hex";
    return Parsed;
  }
  if (SetupHex) {
    std::string Error;
    O.SetupBytes = ParseHexBytes(*SetupHex, Error);
    if (!O.SetupBytes) {
      Parsed.Error = "--setup-hex: " + Error;
      return Parsed;
    }
  }
  if (Guid) {
    std::optional<EFI_GUID> Value = sim::ParseGuid(*Guid);
    if (!Value) {
      Parsed.Error =
          "--setup-guid: \"" + *Guid + "\" is not a GUID of the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
      return Parsed;
    }
    O.SetupGuid = *Value;
  }
  if (Timing) {
    std::optional<PlatformTiming> Value = TimingNamed(*Timing);
    if (!Value) {
      Parsed.Error = "--platform: \"" + *Timing + "\" is not one of before, after, never, twice";
      return Parsed;
    }
    O.Platform = *Value;
  }
  if (TimeLimit) {
    std::string Error;
    std::optional<double> Seconds = ParseSeconds(*TimeLimit, Error);
    if (!Seconds) {
      Parsed.Error = "--time-limit: " + Error;
      return Parsed;
    }
    O.TimeLimitSeconds = *Seconds;
  }
  if (!O.Help && O.ImagePath.empty()) {
    Parsed.Error = "no image given";
  }
  return Parsed;
}

std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string &Text, std::string &Error) {
  devpath::Result<devpath::Bytes> Parsed = devpath::ParseHex(Text);
  if (!Parsed.Ok()) {
    Error = Parsed.Error->Message;
    return std::nullopt;
  }
  std::vector<uint8_t> &Bytes = Parsed.Value;
  // Run takes an empty vector to mean that there is no variable, so empty input has to fail here
  // instead of passing silently.
  if (Bytes.empty()) {
    Error = "no bytes given; a variable holds at least one";
    return std::nullopt;
  }
  // The limit itself is allowed: 65536 bytes pass, 65537 do not.
  if (Bytes.size() > kLargestSetup) {
    Error = std::to_string(Bytes.size()) + " bytes, more than the " + std::to_string(kLargestSetup) +
            " a variable may hold";
    return std::nullopt;
  }
  return Bytes;
}

std::optional<double> ParseSeconds(const std::string &Text, std::string &Error) {
  constexpr double kLongest = 24 * 60 * 60;
  size_t Point = Text.find('.');
  std::string Whole = Text.substr(0, Point);
  std::string Fraction = Point == std::string::npos ? "" : Text.substr(Point + 1);
  auto Digits = [](const std::string &Part) {
    return Part.find_first_not_of("0123456789") == std::string::npos;
  };
  if (Whole.empty() || !Digits(Whole) || !Digits(Fraction) ||
      (Point != std::string::npos && Fraction.empty())) {
    Error = "\"" + Text + "\" is not a number of seconds such as 5 or 0.5";
    return std::nullopt;
  }
  // Digits past the first few change nothing a timer can measure.
  double Seconds = 0;
  for (char Digit : Whole.substr(0, std::min<size_t>(Whole.size(), 12))) {
    Seconds = Seconds * 10 + (Digit - '0');
  }
  double Scale = 0.1;
  for (char Digit : Fraction.substr(0, std::min<size_t>(Fraction.size(), 9))) {
    Seconds += (Digit - '0') * Scale;
    Scale /= 10;
  }
  if (Whole.size() > 12 || Seconds > kLongest) {
    Error = "\"" + Text + "\" is out of range: at most 86400 seconds (a day)";
    return std::nullopt;
  }
  return Seconds;
}

std::optional<std::vector<uint8_t>> ReadSetupFile(const std::string &Path, std::string &Error) {
  // The error_code overload does not throw. If the check itself fails, the path counts as no
  // directory and the open below reports the problem.
  std::error_code Ignored;
  // On Linux a directory can be opened for reading and fails only at the first read, so it is
  // caught here with a clearer message.
  if (std::filesystem::is_directory(Path, Ignored)) {
    Error = "the --setup file " + Path + " is a directory";
    return std::nullopt;
  }
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    Error = "cannot open the --setup file " + Path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::vector<uint8_t> Bytes;
  char Buffer[4096];
  // A short last block makes read fail although it delivered bytes, so gcount decides. A 5000-byte
  // file gives 4096, then 904, then 0, which ends the loop.
  while (File.read(Buffer, sizeof(Buffer)) || File.gcount() > 0) {
    Bytes.insert(Bytes.end(), Buffer, Buffer + File.gcount());
    // Tested after each block, so an endless source such as /dev/zero stops at the 17th block, at
    // 69632 bytes.
    if (Bytes.size() > kLargestSetup) {
      Error = "the --setup file " + Path + " is larger than the " + std::to_string(kLargestSetup) +
              " bytes a variable may hold";
      return std::nullopt;
    }
  }
  // Reaching the end also sets the fail bit, so only bad() tells a real read error from a normal
  // finish.
  if (File.bad()) {
    Error = "cannot read the --setup file " + Path;
    return std::nullopt;
  }
  if (Bytes.empty()) {
    Error = "the --setup file " + Path + " is empty; a variable holds at least one byte";
    return std::nullopt;
  }
  return Bytes;
}

}  // namespace efisim
