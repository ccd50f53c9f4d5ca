// Runs the built efisim on the real image and the sample variables, and
// checks what it prints and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Output {
  int Status;
  std::string Text;  // standard output and standard error together
};

std::string Quoted(const std::string &Argument) {
  std::string Text = "'";
  for (char C : Argument) {
    Text += C == '\'' ? std::string("'\\''") : std::string(1, C);
  }
  return Text + "'";
}

size_t Occurrences(const std::string &Text, const std::string &Part) {
  size_t Count = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) {
    Count++;
  }
  return Count;
}

#if defined(FWT_EFISIM) && defined(FWT_DRIVER_IMAGE)

Output Efisim(const std::vector<std::string> &Arguments) {
  std::string Command = Quoted(FWT_EFISIM);
  for (const std::string &Argument : Arguments) {
    Command += " " + Quoted(Argument);
  }
  Command += " 2>&1";
  Output Out{-1, ""};
  FILE *Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) {
    return Out;
  }
  char Buffer[4096];
  size_t Read;
  while ((Read = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0) {
    Out.Text.append(Buffer, Read);
  }
  int Status = pclose(Pipe);
  Out.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Out;
}

std::string Example(const char *Name) {
  return std::string(FWT_SOURCE_DIR) + "/examples/" + Name;
}

// 253 bytes whose options match, as hexadecimal text.
std::string ShortMatchHex() {
  std::string Hex;
  for (int Index = 0; Index < 253; Index++) {
    Hex += Index == 243 ? "01" : Index == 252 ? "02" : "00";
  }
  return Hex;
}

struct RunCase {
  const char *Name;
  std::vector<std::string> Arguments;  // after the image
  std::vector<std::string> Expected;
  std::vector<std::string> Unexpected;
};

TEST(Efisim, RunsTheImageAndPrintsItsCallsAndTokens) {
  const std::string kTagged =
      "PlatformServiceProtocol.TaggedCall(PlatformServiceProtocol on handle #3, tag 0x30384124 "
      "\"$A80\") = EFI_SUCCESS";
  const std::string kRead =
      "GetVariable(\"Setup\", SetupVariableGuid, attributes null, size 295, data out) = ";
  const RunCase kCases[] = {
      {"matching variable",
       {"--setup", Example("setup-match.bin")},
       {kTagged, kRead + "EFI_SUCCESS, size 295", "PcdProtocol.Set8(token 608, value 1) = EFI_SUCCESS",
        "CloseEvent(event #1) = EFI_SUCCESS", "token 608 = 1"},
       {"no configuration token was set"}},
      {"options 1 and 1",
       {"--setup", Example("setup-nomatch.bin")},
       {kTagged, kRead + "EFI_SUCCESS, size 295", "no configuration token was set"},
       {"Set8"}},
      {"296 bytes",
       {"--setup", Example("setup-oversize.bin"), "--platform", "before"},
       {kRead + "EFI_BUFFER_TOO_SMALL, size 296 needed", "no configuration token was set"},
       {"Set8"}},
      {"253 bytes in hexadecimal", {"--setup-hex", ShortMatchHex()}, {"token 608 = 1"}, {}},
      {"no variable",
       {},
       {"no \"Setup\" variable", kRead + "EFI_NOT_FOUND", "no configuration token was set"},
       {}},
      {"variable under another vendor",
       {"--setup", Example("setup-match.bin"), "--setup-guid", "11111111-2222-3333-4444-555555555555"},
       {"under 11111111-2222-3333-4444-555555555555", kRead + "EFI_NOT_FOUND",
        "no configuration token was set"},
       {}},
      {"no configuration database",
       {"--setup", Example("setup-match.bin"), "--no-pcd"},
       {"LocateProtocol(PcdProtocol, registration null, interface out) = EFI_NOT_FOUND",
        "no configuration token was set", "events still open: 0"},
       {"the firmware installs PcdProtocol"}},
      {"platform never installed",
       {"--setup", Example("setup-match.bin"), "--platform", "never"},
       {"the platform service was not called", "no configuration token was set", "events still open: 1"},
       {"GetVariable"}},
  };
  for (const RunCase &C : kCases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Arguments = {FWT_DRIVER_IMAGE};
    Arguments.insert(Arguments.end(), C.Arguments.begin(), C.Arguments.end());
    Output Out = Efisim(Arguments);
    EXPECT_EQ(Out.Status, 0) << Out.Text;
    for (const std::string &Part : C.Expected) {
      EXPECT_NE(Out.Text.find(Part), std::string::npos) << "missing: " << Part << "\n" << Out.Text;
    }
    for (const std::string &Part : C.Unexpected) {
      EXPECT_EQ(Out.Text.find(Part), std::string::npos) << "unexpected: " << Part << "\n" << Out.Text;
    }
  }
}

TEST(Efisim, PlatformTimingOrdersTheTrace) {
  Output Before = Efisim({FWT_DRIVER_IMAGE, "--setup", Example("setup-match.bin"), "--platform", "before"});
  ASSERT_EQ(Before.Status, 0) << Before.Text;
  size_t Entry = Before.Text.find("DriverEntry(");
  size_t Tagged = Before.Text.find(".TaggedCall(");
  size_t Returned = Before.Text.find("DriverEntry returned EFI_SUCCESS");
  EXPECT_LT(Entry, Tagged);
  EXPECT_LT(Tagged, Returned) << "the policy runs inside DriverEntry's SignalEvent";

  Output Twice = Efisim({FWT_DRIVER_IMAGE, "--setup", Example("setup-match.bin"), "--platform", "twice"});
  ASSERT_EQ(Twice.Status, 0) << Twice.Text;
  EXPECT_EQ(Occurrences(Twice.Text, "the platform installs PlatformServiceProtocol"), 2u);
  EXPECT_EQ(Occurrences(Twice.Text, ".TaggedCall("), 1u);
  EXPECT_EQ(Occurrences(Twice.Text, "token 608 = 1"), 1u);
  EXPECT_GT(Twice.Text.find("DriverEntry returned"),
            Twice.Text.find("LocateProtocol(PlatformServiceProtocol"))
      << "the first lookup fails during DriverEntry";
}

struct ErrorCase {
  const char *Name;
  std::vector<std::string> Arguments;
  int Status;
  std::string Message;
};

TEST(Efisim, ReportsBadInputWithAMessageAndStatus) {
  const ErrorCase kCases[] = {
      {"no image", {}, 2, "efisim: no image given"},
      {"unknown option", {FWT_DRIVER_IMAGE, "--fast"}, 2, "unknown option --fast"},
      {"bad timing", {FWT_DRIVER_IMAGE, "--platform", "later"}, 2, "\"later\" is not one of before, after"},
      {"bad GUID",
       {FWT_DRIVER_IMAGE, "--setup-guid", "EC87D643"},
       2,
       "--setup-guid: \"EC87D643\" is not a GUID"},
      {"odd hex",
       {FWT_DRIVER_IMAGE, "--setup-hex", "012"},
       2,
       "--setup-hex: odd number of hexadecimal digits: the digit at character 3 has no pair"},
      {"both sources",
       {FWT_DRIVER_IMAGE, "--setup-hex", "01", "--setup", Example("setup-match.bin")},
       2,
       "give the \"Setup\" bytes once"},
      {"missing setup file",
       {FWT_DRIVER_IMAGE, "--setup", Example("absent.bin")},
       1,
       "cannot open the --setup file " + Example("absent.bin") + ": No such file or directory"},
      {"missing image", {Example("absent.efi")}, 1, "efisim: cannot load " + Example("absent.efi")},
      {"not an image", {Example("setup-match.bin")}, 1, "efisim: cannot load " + Example("setup-match.bin")},
  };
  for (const ErrorCase &C : kCases) {
    SCOPED_TRACE(C.Name);
    Output Out = Efisim(C.Arguments);
    EXPECT_EQ(Out.Status, C.Status) << Out.Text;
    EXPECT_NE(Out.Text.find(C.Message), std::string::npos) << Out.Text;
  }
  Output Help = Efisim({"--help"});
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Text.find("usage: efisim IMAGE [options]"), std::string::npos);
}

#else

TEST(Efisim, RunsTheImageAndPrintsItsCallsAndTokens) {
  GTEST_SKIP() << "built without efisim or the driver image";
}

#endif

}  // namespace
