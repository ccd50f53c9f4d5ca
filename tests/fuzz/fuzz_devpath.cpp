// Arbitrary bytes to the host library's walkers, after a first byte that may
// choose an allocation to fail (node_fuzz_pool.h): the binary walker and the
// load-option decoder take the bytes as they are, the text walker takes them
// as UTF-16LE pairs. Whatever the input, each must report or render, never
// crash, read past it or leak; a walk fails for want of memory exactly when
// an allocation failed during it. The text of a path read from text settles
// (node_properties.h).
//
// The devpath commands then run on the same input (RunCommand, with the
// input as standard input): each exits 0 or 1, exits 1 whenever an
// allocation failed during it, prints text output without a raw control
// character and JSON that parses; what to-binary builds to-text walks; what
// to-text --lossless prints without a path-wide warning converts back to the
// same bytes; and --strict succeeds only without a warning.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "devpath_core.h"
#include "node_fuzz_pool.h"
#include "node_properties.h"

#include "commands.h"

namespace {

// Runs one walk: it may fail for want of memory only when the chosen
// allocation failed, and must fail when it failed during the walk. Returns
// the result when it is usable.
template <typename Walk>
auto Checked(Walk Run) {
  bool FailedBefore = node_fuzz::FailureHappened();
  auto Result = Run();
  bool FailedDuring = node_fuzz::FailureHappened() && !FailedBefore;
  if (Result.Ok() && FailedDuring) {
    node_fuzz::Fail("a walk whose allocation failed reported success");
  }
  if (!Result.Ok() && Result.Error->OutOfMemory && !FailedDuring) {
    node_fuzz::Fail("a walk ran out of memory without a failed allocation");
  }
  return Result;
}

void CheckTextWalk(std::span<const uint8_t> Input, devpath::RenderFlags Flags) {
  std::u16string Text;
  for (size_t Index = 0; Index + 1 < Input.size(); Index += 2) {
    Text += static_cast<char16_t>(Input[Index] | Input[Index + 1] << 8);
  }
  devpath::Result<devpath::DevicePath> Path = Checked([&] { return devpath::TextToPath(Text); });
  if (!Path.Ok()) {
    return;
  }
  devpath::Result<devpath::DevicePath> First =
      Checked([&] { return devpath::RenderPath(Path.Value.Data, Flags); });
  if (!First.Ok()) {
    return;
  }
  // A generic end node inside the text ends the path early, and the short
  // forms need not read back: neither text is followed further.
  if (First.Value.Data.size() != Path.Value.Data.size() || Flags.DisplayOnly) {
    return;
  }
  node_fuzz::CheckTextSettles(First.Value.Text, Flags);
}

// The core's own walk agrees with the host library's, which walks the same
// steps: the same text for the same bytes, the same bytes for that text.
void CheckCoreWalk(std::span<const uint8_t> Input, devpath::RenderFlags Flags) {
  bool FailedBefore = node_fuzz::FailureHappened();
  devpath::PathOptions Options(Flags);
  Options.CheckLosses = false;
  devpath::Result<devpath::DevicePath> Host = devpath::RenderPath(Input, Options);
  TextAccumulator Text = {};
  DevicePathError Error = {};
  UINTN Length = 0;
  EFI_STATUS Status =
      DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Input.data()), Input.size(),
                       Flags.DisplayOnly, Flags.AllowShortcuts, &Text, &Length, &Error);
  std::u16string Core = Text.Text == nullptr ? u"" : Text.Text;
  if (Text.Text != nullptr) {
    FreeBootPool(Text.Text);
  }
  if (node_fuzz::FailureHappened() != FailedBefore) {
    return;
  }
  if (Host.Ok() != !EFI_ERROR(Status) ||
      (Host.Ok() && (Core != Host.Value.Text || Length != Host.Value.Data.size()))) {
    node_fuzz::Fail("the core's walk and the host library's give different texts");
  }
  if (!Host.Ok() || Core.find(u'\0') != std::u16string::npos) {
    return;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  UINTN Size = 0;
  Status = TextToDevicePath(Core.c_str(), &Path, &Size, &Error);
  devpath::Result<devpath::DevicePath> Back = devpath::TextToPath(Core, Options);
  bool Same =
      !EFI_ERROR(Status) && Back.Ok() &&
      std::equal(Back.Value.Data.begin(), Back.Value.Data.end(), reinterpret_cast<const uint8_t *>(Path),
                 reinterpret_cast<const uint8_t *>(Path) + Size);
  if (!EFI_ERROR(Status)) {
    FreeBootPool(Path);
  }
  // File(NAME) is the host library's own input form, which the core does not
  // read: a file named so prints as a text only the host reads.
  bool HostForm = EFI_ERROR(Status) && Back.Ok() && Core.find(u"File(") != std::u16string::npos;
  if (node_fuzz::FailureHappened() == FailedBefore && !Same && !HostForm &&
      (Back.Ok() || !EFI_ERROR(Status))) {
    node_fuzz::Fail("the core's walk and the host library's build different bytes");
  }
}

struct Ran {
  int Status;
  std::string Out, Err;
};

Ran RunChecked(const std::vector<std::string> &Arguments, const std::string &Input, bool Text) {
  std::istringstream In(Input);
  std::ostringstream Out, Err;
  bool FailedBefore = node_fuzz::FailureHappened();
  int Status = devpath::RunCommand(Arguments, In, Out, Err);
  bool FailedDuring = node_fuzz::FailureHappened() && !FailedBefore;
  if (Status != 0 && Status != 1) {
    node_fuzz::Fail("a command exited with neither 0 nor 1");
  }
  if (FailedDuring && Status != 1) {
    node_fuzz::Fail("a command whose allocation failed exited 0");
  }
  for (char Byte : Out.str() + Err.str()) {
    if (Text && Byte != '\n' && static_cast<unsigned char>(Byte) < 0x20) {
      node_fuzz::Fail("text output holds a raw control character");
    }
  }
  return {Status, Out.str(), Err.str()};
}

std::string Line(const std::string &Out) {
  return Out.empty() || Out.back() != '\n' ? Out : Out.substr(0, Out.size() - 1);
}

bool Contains(const std::string &Text, const char *Part) {
  return Text.find(Part) != std::string::npos;
}

// One command (and what it leads to) per input, chosen by bits 1 to 3 of the
// first byte: a command costs far more than a walk.
void CheckCommands(std::span<const uint8_t> Input, bool DisplayOnly) {
  std::string Raw(Input.begin(), Input.end());
  std::string Hex = devpath::ToHex(Input);
  std::vector<std::string> Render;
  if (DisplayOnly) {
    Render.push_back("--display-only");
  }
  auto With = [&](std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.end(), Render.begin(), Render.end());
    return Arguments;
  };
  switch (Input.empty() ? 0 : (Input[0] >> 1) & 7) {
    case 0: {  // text to bytes, and the bytes walked again
      Ran Built = RunChecked({"to-binary", "-"}, Raw, true);
      if (Built.Status == 0 && RunChecked({"to-text", Line(Built.Out)}, "", true).Status != 0 &&
          !node_fuzz::FailureHappened()) {
        node_fuzz::Fail("to-text refused the bytes to-binary built");
      }
      break;
    }
    case 1: {
      Ran Strict = RunChecked({"to-binary", "--strict", "-"}, Raw, true);
      if (Strict.Status == 0 && Contains(Strict.Err, "warning")) {
        node_fuzz::Fail("to-binary --strict succeeded with a warning");
      }
      break;
    }
    case 2: {  // what --lossless prints converts back to the same bytes
      Ran Printed = RunChecked({"to-text", "--lossless", Hex}, "", true);
      if (Printed.Status != 0 || Contains(Printed.Err, "the path is empty") ||
          Contains(Printed.Err, "the path's text does not convert back") ||
          Contains(Printed.Err, "legacy end node") ||
          Contains(Printed.Err, "which its text gives back as the standard 4")) {
        break;
      }
      Ran Back = RunChecked({"to-binary", "--", Line(Printed.Out)}, "", true);
      devpath::Result<devpath::DevicePath> Path = devpath::RenderPath(Input);
      if (!node_fuzz::FailureHappened() &&
          (Back.Status != 0 || !Path.Ok() || Line(Back.Out) != devpath::ToHex(Path.Value.Data))) {
        node_fuzz::Fail("to-text --lossless printed a text that does not convert back to the same bytes");
      }
      break;
    }
    case 3: {
      Ran Strict = RunChecked(With({"to-text", "--strict", Hex}), "", true);
      if (Strict.Status == 0 && Contains(Strict.Err, "warning")) {
        node_fuzz::Fail("to-text --strict succeeded with a warning");
      }
      break;
    }
    case 4:
      RunChecked(With({"to-text", "-"}), Raw, true);
      break;
    case 5:
      RunChecked(With({"load-option", "-"}), Raw, true);
      break;
    case 6: {
      Ran Json = RunChecked({"load-option", "--json", "-"}, Raw, false);
      if (Json.Status == 0 && !nlohmann::json::accept(Json.Out)) {
        node_fuzz::Fail("load-option --json printed a document that does not parse");
      }
      break;
    }
    default: {
      Ran Json = RunChecked(With({"to-text", "--json", "--check", Hex}), "", false);
      if (!Json.Out.empty() && !nlohmann::json::accept(Json.Out)) {
        node_fuzz::Fail("to-text --json printed a document that does not parse");
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  node_fuzz::InstallPool();
  std::span<const uint8_t> Input = node_fuzz::ChooseFailure(Data, Size);
  bool DisplayOnly = !Input.empty() && (Input[0] & 1);
  devpath::RenderFlags Flags{DisplayOnly, !DisplayOnly};

  devpath::Result<devpath::DevicePath> Path = Checked([&] { return devpath::RenderPath(Input, Flags); });
  if (Path.Ok()) {
    // Arbitrary bytes may print as text that does not read back (an empty
    // path, a separator first); reading it must still be safe.
    Checked([&] { return devpath::TextToPath(Path.Value.Text); });
  }
  Checked([&] { return devpath::DecodeLoadOption(Input, devpath::VariableFraming::Automatic, Flags); });
  CheckTextWalk(Input, Flags);
  CheckCoreWalk(Input, Flags);
  CheckCommands(Input, DisplayOnly);
  node_fuzz::ExpectNoLiveBuffers();
  return 0;
}
