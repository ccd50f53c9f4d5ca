// Runs the built efisim on the real image and the sample variables, and
// checks what it prints and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "host/pe_image_builder.h"
#include "uefi/services.h"

namespace {

// Status holds the exit code, or -1 when the process could not be started or did not exit
// normally. Exit codes run from 0 to 255, so -1 can never equal a status a test expects.
struct Output {
  int Status;
  std::string Text;  // standard output and standard error together
};

// Wraps one argument in single quotes for the shell. A quote inside closes the string, adds an
// escaped quote and opens it again, so it's becomes 'it'\''s'. An empty argument becomes '' and
// still counts as an argument.
std::string Quoted(const std::string &Argument) {
  std::string Text = "'";
  for (char C : Argument) {
    Text += C == '\'' ? std::string("'\\''") : std::string(1, C);
  }
  return Text + "'";
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Occurrences(const std::string &Text, const std::string &Part) {
  size_t Count = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) {
    Count++;
  }
  return Count;
}

#if defined(FWT_EFISIM) && defined(FWT_DRIVER_IMAGE)

// Builds a shell command from quoted parts and runs it through popen. Callers pass everything
// after the program name, including the image path.
Output Efisim(const std::vector<std::string> &Arguments) {
  std::string Command = Quoted(FWT_EFISIM);
  for (const std::string &Argument : Arguments) {
    Command += " " + Quoted(Argument);
  }
  // The redirection stays unquoted so that the shell acts on it. popen captures standard output
  // only; without this the error messages would be absent from Text.
  Command += " 2>&1";
  Output Out{-1, ""};
  FILE *Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) {
    return Out;
  }
  char Buffer[4096];
  size_t Read;
  // Reads until end of file before pclose, so a long trace cannot leave the child blocked on a
  // full pipe. Appending with an explicit length keeps zero bytes and partial reads intact.
  while ((Read = fread(Buffer, 1, sizeof(Buffer), Pipe)) > 0) {
    Out.Text.append(Buffer, Read);
  }
  int Status = pclose(Pipe);
  // pclose returns a wait status, not the exit code, so it has to be unpacked first.
  Out.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Out;
}

// Only builds the path and does not look at the file, which lets the error cases name examples
// that must not exist, such as absent.bin.
std::string Example(const char *Name) {
  return std::string(FWT_SOURCE_DIR) + "/examples/" + Name;
}

// 253 bytes whose options match, as hexadecimal text.
std::string ShortMatchHex() {
  std::string Hex;
  for (int Index = 0; Index < 253; Index++) {
    // Each byte adds two digits, so the text is 506 characters long. Byte 243 is 01 and the last
    // byte, 252, is 02; the rest are zero.
    Hex += Index == 243 ? "01" : Index == 252 ? "02" : "00";
  }
  return Hex;
}

// Each Expected string must occur somewhere in the output, in no particular order, and no
// Unexpected string may occur. An empty list checks nothing.
struct RunCase {
  const char *Name;
  std::vector<std::string> Arguments;  // after the image
  std::vector<std::string> Expected;
  std::vector<std::string> Unexpected;
};

TEST(Efisim, RunsTheImageAndPrintsItsCallsAndTokens) {
  // The quoted tag is the number read from its lowest byte up: 0x24, 0x41, 0x38, 0x30 spell
  // "$A80". The handle number is part of the string, so a change in the order in which handles are
  // created shows up here.
  const std::string kTagged =
      "PlatformServiceProtocol.TaggedCall(PlatformServiceProtocol on handle #3, tag 0x30384124 "
      "\"$A80\") = EFI_SUCCESS";
  // Ends before the result so that each case can append its own. The 295 here is the buffer size
  // the image passes in; the size after the status is the one handed back. A variable of 296 bytes
  // therefore gives EFI_BUFFER_TOO_SMALL.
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
      {"--opt=value",
       {"--setup=" + Example("setup-match.bin"), "--platform=before"},
       {"token 608 = 1", "variable \"Setup\" under SetupVariableGuid: 295 bytes"},
       {}},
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
  // All cases expect exit status 0, also those where the variable or a protocol is absent: a run
  // that sets no token is still a successful run.
  for (const RunCase &C : kCases) {
    SCOPED_TRACE(C.Name);
    // The image goes first and the options of the case follow it; DoubleDashEndsTheOptions covers
    // the opposite order.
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

// Compares offsets in the printed text, which works because the trace is printed in the order of
// the calls.
TEST(Efisim, PlatformTimingOrdersTheTrace) {
  Output Before = Efisim({FWT_DRIVER_IMAGE, "--setup", Example("setup-match.bin"), "--platform", "before"});
  // Stops here on failure, because offsets in the output of a failed run would say nothing about
  // order.
  ASSERT_EQ(Before.Status, 0) << Before.Text;
  size_t Entry = Before.Text.find("DriverEntry(");
  size_t Tagged = Before.Text.find(".TaggedCall(");
  size_t Returned = Before.Text.find("DriverEntry returned EFI_SUCCESS");
  EXPECT_LT(Entry, Tagged);
  // If TaggedCall is absent, Tagged is npos, the largest size_t, and this comparison fails.
  EXPECT_LT(Tagged, Returned) << "the policy runs inside DriverEntry's SignalEvent";

  Output Twice = Efisim({FWT_DRIVER_IMAGE, "--setup", Example("setup-match.bin"), "--platform", "twice"});
  ASSERT_EQ(Twice.Status, 0) << Twice.Text;
  // Two installations must still lead to one tagged call and one token line, so the second
  // installation may not run the policy again.
  EXPECT_EQ(Occurrences(Twice.Text, "the platform installs PlatformServiceProtocol"), 2u);
  EXPECT_EQ(Occurrences(Twice.Text, ".TaggedCall("), 1u);
  EXPECT_EQ(Occurrences(Twice.Text, "token 608 = 1"), 1u);
  // find returns the first match, so this compares the earliest lookup with the return of
  // DriverEntry.
  EXPECT_GT(Twice.Text.find("DriverEntry returned"),
            Twice.Text.find("LocateProtocol(PlatformServiceProtocol"))
      << "the first lookup fails during DriverEntry";
}

// Arguments is the whole command line here, image included, unlike in RunCase. Message needs to be
// only a part of the output.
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
      {"missing value", {FWT_DRIVER_IMAGE, "--platform"}, 2, "efisim: --platform: 1 required WHEN missing"},
      {"negative time limit",
       {FWT_DRIVER_IMAGE, "--time-limit", "-1"},
       2,
       "--time-limit: \"-1\" is not a number of seconds"},
      {"time limit in another form",
       {FWT_DRIVER_IMAGE, "--time-limit", "1e3"},
       2,
       "--time-limit: \"1e3\" is not a number of seconds"},
      {"time limit too long",
       {FWT_DRIVER_IMAGE, "--time-limit", "99999999999999999999"},
       2,
       "--time-limit: \"99999999999999999999\" is out of range"},
      {"missing image",
       {Example("absent.efi")},
       1,
       "efisim: cannot load " + Example("absent.efi") + ": No such file or directory"},
      {"not an image", {Example("setup-match.bin")}, 1, "efisim: cannot load " + Example("setup-match.bin")},
      {"a file name that would drive the terminal",
       {"/nonexistent/\x1b[2J\xe2\x80\xae.efi"},
       1,
       "efisim: cannot load /nonexistent/\\x1B[2J\\u202E.efi: No such file or directory"},
  };
  for (const ErrorCase &C : kCases) {
    SCOPED_TRACE(C.Name);
    Output Out = Efisim(C.Arguments);
    EXPECT_EQ(Out.Status, C.Status) << Out.Text;
    EXPECT_NE(Out.Text.find(C.Message), std::string::npos) << Out.Text;
  }
  Output Help = Efisim({"--help"});
  EXPECT_EQ(Help.Status, 0);
  for (const char *Part :
       {"Usage: efisim [OPTIONS] [IMAGE]", "--setup-hex HEX", "--no-pcd", "Exit status: 0"}) {
    EXPECT_NE(Help.Text.find(Part), std::string::npos) << Part << "\n" << Help.Text;
  }
  Output Version = Efisim({"--version"});
  EXPECT_EQ(Version.Status, 0);
  EXPECT_EQ(Version.Text.rfind("efisim ", 0), 0u) << Version.Text;
}

// "--" ends the options: what follows is the image, even when it looks like one.
TEST(Efisim, DoubleDashEndsTheOptions) {
  Output Run = Efisim({"--setup", Example("setup-match.bin"), "--", FWT_DRIVER_IMAGE});
  EXPECT_EQ(Run.Status, 0) << Run.Text;
  EXPECT_NE(Run.Text.find("token 608 = 1"), std::string::npos) << Run.Text;
  // After "--" even "--no-pcd" is taken as an image name, which makes it a second image and so a
  // usage error.
  Output Second = Efisim({"--", FWT_DRIVER_IMAGE, "--no-pcd"});
  EXPECT_EQ(Second.Status, 2);
  EXPECT_NE(Second.Text.find("one image only: \"--no-pcd\""), std::string::npos) << Second.Text;
}

// Hand-assembled x86-64 for small images: .text at 0x1000, and at .data
// (0x2000) the name "Setup" and the GUID at 0x2010 for the code to point at.
class ImageCode {
 public:
  // The addresses are relative to the image base. The name takes 12 bytes in UTF-16 with its
  // terminator, so it ends before the GUID 16 bytes further on.
  static constexpr uint32_t kText = 0x1000;
  static constexpr uint32_t kName = 0x2000;
  static constexpr uint32_t kGuid = 0x2010;

  // Returns the object so that calls chain. The order of the calls is the order of the bytes in
  // .text, and RipTo depends on it.
  ImageCode &Bytes(std::initializer_list<uint8_t> Values) {
    Code.insert(Code.end(), Values);
    return *this;
  }
  ImageCode &Disp32(uint32_t Value) {
    // Emits the lowest byte first, as x86 expects: 0x1000 becomes 00 10 00 00.
    for (int Shift = 0; Shift < 32; Shift += 8) {
      Code.push_back(static_cast<uint8_t>(Value >> Shift));
    }
    return *this;
  }
  // The 32-bit displacement that ends an instruction addressing Rva relative to rip.
  ImageCode &RipTo(uint32_t Rva) { return Disp32(Rva - (kText + static_cast<uint32_t>(Code.size()) + 4)); }

  // Writes the image to a temporary file and returns its path.
  std::string Write(const std::string &Name, uint16_t Subsystem = 11) const {
    pe_test::PeImageBuilder Builder;
    Builder.Subsystem = Subsystem;
    // Everything after the name stays zero, so the GUID prints as all zeros in the expected trace.
    std::vector<uint8_t> Data(0x20, 0);
    const char16_t kSetup[] = u"Setup";
    std::memcpy(Data.data(), kSetup, sizeof(kSetup));
    // The section addresses must agree with kText, kName and kGuid, because RipTo has already
    // fixed the displacements in Code from those constants.
    Builder.Sections = {
        {".text", kText, static_cast<uint32_t>(Code.size()), Code,
         pe_test::kScnCode | pe_test::kScnExecute | pe_test::kScnRead},
        {".data", 0x2000, static_cast<uint32_t>(Data.size()), Data,
         pe_test::kScnInitializedData | pe_test::kScnRead | pe_test::kScnWrite},
    };
    std::vector<uint8_t> File = Builder.Build();
    std::string Path = testing::TempDir() + Name + ".efi";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out. A second image with the same name replaces the first.
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char *>(File.data()), std::streamsize(File.size()));
    return Path;
  }

 private:
  // Its current size is the position of the next instruction byte, which RipTo reads to compute
  // displacements.
  std::vector<uint8_t> Code;
};

// Taken from the structures in uefi/services.h, so the generated code follows their layout if it
// changes.
constexpr uint32_t kRuntimeServices = offsetof(EFI_SYSTEM_TABLE, RuntimeServices);
constexpr uint32_t kBootServices = offsetof(EFI_SYSTEM_TABLE, BootServices);

// GetVariable("Setup", the GUID, Attributes, &size 0, null); with no
// Attributes, the attributes go to .data.
std::string GetVariableImage(const std::string &Name, std::optional<uint32_t> Attributes) {
  ImageCode Code;
  // r8 carries the third argument. The 32-bit move clears the upper half of the register, so
  // Attributes 1 arrives as the pointer 0x1.
  if (Attributes) {
    Code.Bytes({0x41, 0xB8}).Disp32(*Attributes);  // mov r8d, Attributes
  } else {
    // Three opcode bytes precede the displacement, so it is 0x2020 - (0x1000 + 3 + 4) = 0x1019,
    // counted from the next instruction at 0x1007.
    Code.Bytes({0x4C, 0x8D, 0x05}).RipTo(ImageCode::kGuid + 0x10);  // lea r8, [rip + guid + 0x10]
  }
  // rdx holds the system table on entry, so the services pointer must be loaded before rdx is
  // reused for the GUID. The 0x38 bytes are 32 of shadow space, the fifth argument at 0x20, the
  // size at 0x28 and 8 that keep the stack aligned to 16 at the call. The service's result stays
  // in rax and becomes the image's own return value.
  return Code
      .Bytes({0x48, 0x83, 0xEC, 0x38})  // sub rsp, 0x38
      .Bytes({0x48, 0x8B, 0x82})        // mov rax, [rdx + RuntimeServices]
      .Disp32(kRuntimeServices)
      .Bytes({0x48, 0x8D, 0x0D})  // lea rcx, [rip + name]
      .RipTo(ImageCode::kName)
      .Bytes({0x48, 0x8D, 0x15})  // lea rdx, [rip + guid]
      .RipTo(ImageCode::kGuid)
      .Bytes({0x48, 0xC7, 0x44, 0x24, 0x28, 0, 0, 0, 0})  // mov qword [rsp + 0x28], 0
      .Bytes({0x4C, 0x8D, 0x4C, 0x24, 0x28})              // lea r9, [rsp + 0x28]
      .Bytes({0x48, 0xC7, 0x44, 0x24, 0x20, 0, 0, 0, 0})  // mov qword [rsp + 0x20], 0
      .Bytes({0xFF, 0x90})                                // call [rax + GetVariable]
      .Disp32(offsetof(EFI_RUNTIME_SERVICES, GetVariable))
      .Bytes({0x48, 0x83, 0xC4, 0x38, 0xC3})  // add rsp, 0x38; ret
      .Write(Name);
}

// LocateProtocol(the GUID, null, Interface).
std::string LocateProtocolImage(uint32_t Interface) {
  // Three register arguments need only the 32 bytes of shadow space plus 8 for alignment. As
  // above, the table is read through rdx before rdx is cleared to pass a null registration.
  return ImageCode()
      .Bytes({0x48, 0x83, 0xEC, 0x28})  // sub rsp, 0x28
      .Bytes({0x48, 0x8B, 0x82})        // mov rax, [rdx + BootServices]
      .Disp32(kBootServices)
      .Bytes({0x48, 0x8D, 0x0D})  // lea rcx, [rip + guid]
      .RipTo(ImageCode::kGuid)
      .Bytes({0x31, 0xD2})  // xor edx, edx
      .Bytes({0x41, 0xB8})  // mov r8d, Interface
      .Disp32(Interface)
      .Bytes({0xFF, 0x90})  // call [rax + LocateProtocol]
      .Disp32(offsetof(EFI_BOOT_SERVICES, LocateProtocol))
      .Bytes({0x48, 0x83, 0xC4, 0x28, 0xC3})  // add rsp, 0x28; ret
      .Write("efisim_locate");
}

// CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Function, null, &event on the stack).
std::string CreateEventImage(uint32_t Function) {
  // The fifth argument, at rsp + 0x20, is the address of the slot at rsp + 0x28 where the event is
  // to be stored. That address goes through r10 because x86 has no move from an address
  // computation straight to memory.
  return ImageCode()
      .Bytes({0x48, 0x83, 0xEC, 0x38})  // sub rsp, 0x38
      .Bytes({0x48, 0x8B, 0x82})        // mov rax, [rdx + BootServices]
      .Disp32(kBootServices)
      .Bytes({0xB9, 0x00, 0x02, 0x00, 0x00})  // mov ecx, EVT_NOTIFY_SIGNAL
      .Bytes({0xBA, 0x08, 0x00, 0x00, 0x00})  // mov edx, TPL_CALLBACK
      .Bytes({0x41, 0xB8})                    // mov r8d, Function
      .Disp32(Function)
      .Bytes({0x45, 0x31, 0xC9})              // xor r9d, r9d
      .Bytes({0x4C, 0x8D, 0x54, 0x24, 0x28})  // lea r10, [rsp + 0x28]
      .Bytes({0x4C, 0x89, 0x54, 0x24, 0x20})  // mov [rsp + 0x20], r10
      .Bytes({0xFF, 0x90})                    // call [rax + CreateEvent]
      .Disp32(offsetof(EFI_BOOT_SERVICES, CreateEvent))
      .Bytes({0x48, 0x83, 0xC4, 0x38, 0xC3})  // add rsp, 0x38; ret
      .Write("efisim_create_event");
}

TEST(Efisim, ReportsAServiceGivenAPointerItCannotUse) {
  // All the images are written while this table is built, before the first run, so each needs a
  // file name of its own.
  const ErrorCase kCases[] = {
      {"GetVariable attributes 0x1",
       {GetVariableImage("efisim_attributes", 1)},
       3,
       "simulator: GetVariable: the attributes pointer 0x1 (4 bytes to write) is not memory the image may "
       "pass"},
      {"LocateProtocol interface into nowhere",
       {LocateProtocolImage(0x10)},
       3,
       "simulator: LocateProtocol: the interface pointer 0x10 (8 bytes to write)"},
      {"CreateEvent notification function outside the image",
       {CreateEventImage(1)},
       3,
       "simulator: CreateEvent: the notification function 0x1 is not inside the image"},
      {"a pointer into the image is fine",
       {GetVariableImage("efisim_attributes_ok", std::nullopt)},
       0,
       "GetVariable(\"Setup\", 00000000-0000-0000-0000-000000000000, attributes out, size 0, data null) = "
       "EFI_NOT_FOUND"},
  };
  // A rejected pointer must end the run with status 3. The last case returns EFI_NOT_FOUND from
  // the image and still expects 0, so an image's error is not a simulator failure.
  for (const ErrorCase &C : kCases) {
    SCOPED_TRACE(C.Name);
    Output Out = Efisim(C.Arguments);
    EXPECT_EQ(Out.Status, C.Status) << Out.Text;
    EXPECT_NE(Out.Text.find(C.Message), std::string::npos) << Out.Text;
  }
}

TEST(Efisim, ACrashInTheImageHasItsOwnStatus) {
  // The code is xor eax, eax; mov rax, [rax]; ret. The first instruction takes two bytes, so the
  // read through null happens at 0x1002, the address in the expected message.
  std::string Path = ImageCode().Bytes({0x31, 0xC0, 0x48, 0x8B, 0x00, 0xC3}).Write("efisim_crash");
  Output Out = Efisim({Path});
  EXPECT_EQ(Out.Status, 4) << Out.Text;
  EXPECT_NE(Out.Text.find("simulator: the image crashed: SEGV at image+0x1002 (address (nil))"),
            std::string::npos)
      << Out.Text;
}

// An image that never returns is stopped at the time limit, with the place
// it spun at or the service it was calling; what was printed before, the
// trace included, survives a redirected output.
TEST(Efisim, AnImageThatNeverReturnsIsStoppedAtTheTimeLimit) {
  std::string Path = ImageCode().Bytes({0x90, 0xEB, 0xFE}).Write("efisim_spin");
  Output Out = Efisim({Path, "--time-limit", "0.2"});
  EXPECT_EQ(Out.Status, 5) << Out.Text;
  for (const char *Part :
       {"DriverEntry(handle #1, system table)",
        "simulator: the image ran past the time limit of 0.2 seconds: stopped at image+0x1001"}) {
    EXPECT_NE(Out.Text.find(Part), std::string::npos) << Part << "\n" << Out.Text;
  }
  EXPECT_EQ(Efisim({ImageCode().Bytes({0x31, 0xC0, 0xC3}).Write("efisim_quick"), "--time-limit", "0"}).Status,
            0);
  // push rbx; sub rsp,0x20; mov rbx,[rdx+0x60]; loop: RestoreTPL(RaiseTPL(TPL_CALLBACK)); jmp loop
  std::string Calls =
      ImageCode()
          .Bytes({0x53, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0x5A, 0x60})
          .Bytes({0xB9, 0x04, 0x00, 0x00, 0x00, 0xFF, 0x53, 0x18, 0x48, 0x89, 0xC1, 0xFF, 0x53, 0x20})
          .Bytes({0xEB, 0xF0})
          .Write("efisim_call_loop");
  Output Looping = Efisim({Calls, "--time-limit", "0.2"});
  EXPECT_EQ(Looping.Status, 5) << Looping.Text.substr(0, 2000);
  bool Placed = Looping.Text.find("time limit of 0.2 seconds: stopped in a call to R") != std::string::npos ||
                Looping.Text.find("time limit of 0.2 seconds: stopped at image+0x10") != std::string::npos;
  EXPECT_TRUE(Placed) << "in a service call or in its own code";
}

// The first bytes decide: a large file that is not an image is refused
// without being read.
TEST(Efisim, ALargeFileThatIsNotAnImageIsRefusedFromItsHeader) {
  std::string Path = testing::TempDir() + "efisim_large.bin";
  std::ofstream(Path, std::ios::binary).put('Z');
  std::filesystem::resize_file(Path, uintmax_t{512} << 20);
  Output Out = Efisim({Path});
  std::filesystem::remove(Path);
  EXPECT_EQ(Out.Status, 1) << Out.Text;
  EXPECT_NE(Out.Text.find("is not \"MZ\""), std::string::npos) << Out.Text;
}

TEST(Efisim, RefusesAnImageAFirmwareRefusesUnlessAllowed) {
  // The code is xor eax, eax; ret, which returns zero, or EFI_SUCCESS. Only the subsystem, 10
  // instead of 11, stands in the way of loading it.
  std::string Path = ImageCode().Bytes({0x31, 0xC0, 0xC3}).Write("efisim_application", 10);
  Output Strict = Efisim({Path});
  EXPECT_EQ(Strict.Status, 1) << Strict.Text;
  EXPECT_NE(Strict.Text.find("efisim: cannot load " + Path +
                             ": subsystem 10 marks an EFI application, not a driver (11 or 12)"),
            std::string::npos)
      << Strict.Text;
  EXPECT_EQ(Occurrences(Strict.Text, Path), 1u) << "the path is printed once";
  // The same file must load and run once the option is given, which shows that the subsystem was
  // the only objection.
  Output Loose = Efisim({Path, "--allow-loose-image"});
  EXPECT_EQ(Loose.Status, 0) << Loose.Text;
  EXPECT_NE(Loose.Text.find("DriverEntry returned EFI_SUCCESS"), std::string::npos) << Loose.Text;
}

#else

// Keeps the suite present under the same test name when either macro is undefined, and reports it
// as skipped.
TEST(Efisim, RunsTheImageAndPrintsItsCallsAndTokens) {
  GTEST_SKIP() << "built without efisim or the driver image";
}

#endif

}  // namespace
