#include "tools/efisim/options.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "devpath.h"
#include "host/sim/names.h"

namespace efisim {

namespace {

// The simulator's variable store holds no larger variable.
constexpr size_t kLargestSetup = 64 * 1024;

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

const char kUsage[] =
    "usage: efisim IMAGE [options]\n"
    "Runs a boot-service driver image in the simulated firmware and prints the\n"
    "calls it makes, the platform service calls and the configuration tokens set.\n"
    "\n"
    "  --setup FILE         the \"Setup\" variable holds the bytes of FILE\n"
    "  --setup-hex HEX      the \"Setup\" variable holds these bytes (\"01 02 ff\")\n"
    "                       (neither: there is no \"Setup\" variable)\n"
    "  --setup-guid GUID    the variable's vendor GUID\n"
    "                       (default EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9)\n"
    "  --platform WHEN      when PlatformServiceProtocol is installed: before the\n"
    "                       driver starts, after it (the default), never, or twice\n"
    "                       after it\n"
    "  --no-pcd             PcdProtocol is not installed (by default the firmware\n"
    "                       installs it before the driver starts)\n"
    "  --help               this text\n"
    "\n"
    "Exit status: 0 when the image ran, 1 when the image or the --setup file could\n"
    "not be read or loaded, 2 on a usage error, 3 when the image called a service\n"
    "the simulator does not provide or misused one.\n";

ParsedOptions ParseOptions(const std::vector<std::string> &Arguments) {
  ParsedOptions Parsed;
  Options &O = Parsed.Value;
  O.SetupGuid = sim::kSetupVariableGuid;
  for (size_t Index = 0; Index < Arguments.size(); Index++) {
    std::string Argument = Arguments[Index];
    std::optional<std::string> Inline;
    if (Argument.rfind("--", 0) == 0 && Argument.find('=') != std::string::npos) {
      Inline = Argument.substr(Argument.find('=') + 1);
      Argument = Argument.substr(0, Argument.find('='));
    }
    auto Value = [&]() -> std::optional<std::string> {
      if (Inline) {
        return Inline;
      }
      if (Index + 1 < Arguments.size()) {
        return Arguments[++Index];
      }
      Parsed.Error = Argument + " needs a value";
      return std::nullopt;
    };
    if (Argument == "--help" || Argument == "-h") {
      O.Help = true;
    } else if (Argument == "--no-pcd") {
      O.Pcd = false;
    } else if (Argument == "--setup" || Argument == "--setup-hex") {
      std::optional<std::string> Text = Value();
      if (!Text) {
        return Parsed;
      }
      if (O.SetupFile || O.SetupBytes) {
        Parsed.Error = "give the \"Setup\" bytes once: --setup or --setup-hex";
        return Parsed;
      }
      if (Argument == "--setup") {
        O.SetupFile = *Text;
      } else {
        std::string Error;
        O.SetupBytes = ParseHexBytes(*Text, Error);
        if (!O.SetupBytes) {
          Parsed.Error = "--setup-hex: " + Error;
          return Parsed;
        }
      }
    } else if (Argument == "--setup-guid") {
      std::optional<std::string> Text = Value();
      if (!Text) {
        return Parsed;
      }
      std::optional<EFI_GUID> Guid = sim::ParseGuid(*Text);
      if (!Guid) {
        Parsed.Error =
            "--setup-guid: \"" + *Text + "\" is not a GUID of the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
        return Parsed;
      }
      O.SetupGuid = *Guid;
    } else if (Argument == "--platform") {
      std::optional<std::string> Text = Value();
      if (!Text) {
        return Parsed;
      }
      std::optional<PlatformTiming> Timing = TimingNamed(*Text);
      if (!Timing) {
        Parsed.Error = "--platform: \"" + *Text + "\" is not one of before, after, never, twice";
        return Parsed;
      }
      O.Platform = *Timing;
    } else if (Argument.size() > 1 && Argument[0] == '-') {
      Parsed.Error = "unknown option " + Argument;
      return Parsed;
    } else if (O.ImagePath.empty()) {
      O.ImagePath = Argument;
    } else {
      Parsed.Error = "one image only: \"" + Argument + "\" follows \"" + O.ImagePath + "\"";
      return Parsed;
    }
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
  if (Bytes.empty()) {
    Error = "no bytes given; a variable holds at least one";
    return std::nullopt;
  }
  if (Bytes.size() > kLargestSetup) {
    Error = std::to_string(Bytes.size()) + " bytes, more than the " + std::to_string(kLargestSetup) +
            " a variable may hold";
    return std::nullopt;
  }
  return Bytes;
}

std::optional<std::vector<uint8_t>> ReadSetupFile(const std::string &Path, std::string &Error) {
  std::error_code Ignored;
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
  while (File.read(Buffer, sizeof(Buffer)) || File.gcount() > 0) {
    Bytes.insert(Bytes.end(), Buffer, Buffer + File.gcount());
    if (Bytes.size() > kLargestSetup) {
      Error = "the --setup file " + Path + " is larger than the " + std::to_string(kLargestSetup) +
              " bytes a variable may hold";
      return std::nullopt;
    }
  }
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
