// The devpath commands against input and output that a careful user or an
// attacker would try: directories, devices, closed and full streams.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "devpath_runner.h"

namespace {

// A stream that takes nothing, as a full disk does.
class RefusingBuffer : public std::streambuf {
 protected:
  // This buffer has no put area, so the first character written already arrives here. Returning
  // eof makes the stream record a failure, which the command has to notice.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

// The devpath program next to this test program in the build tree, or empty.
std::string DevpathProgram() {
  // Goes up two levels from the resolved path of the running test: /build/tests/t leads to
  // /build/tools/devpath.
  std::filesystem::path Program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "devpath";
  return std::filesystem::exists(Program) ? Program.string() : "";
}

// Message is a part of standard error; the exit status is 1 for each case, so it is not stored.
struct InputErrorCase {
  std::vector<std::string> Arguments;
  std::string Message;
};

TEST_F(DevpathTest, EveryInputErrorIsAMessageAndExitOne) {
  std::string Dir = Directory("input");
  // The directory is tried through each option that reads a file. /dev/zero never ends, so those
  // cases finish only if reading stops at the cap instead of waiting for end of file.
  const InputErrorCase Cases[] = {
      {{"to-text", "--file", Dir}, " is a directory"},
      {{"load-option", Dir}, " is a directory"},
      {{"edit-load-option", Dir, "-d", "x"}, " is a directory"},
      {{"to-binary", "--lines", Dir}, " is a directory"},
      {{"to-text", "--lines", Dir}, " is a directory"},
      {{"make-load-option", "-d", "x", "-p", "Pci(0,0)", "--data-file", Dir}, " is a directory"},
      {{"to-text", "--file", Dir + "/missing"}, "cannot open " + Dir + "/missing: No such file or directory"},
      {{"load-option", Dir + "/missing"}, "cannot open " + Dir + "/missing: No such file or directory"},
      {{"to-text", "--file", "/dev/zero"}, "/dev/zero is larger than the 16 MiB devpath reads"},
      {{"load-option", "/dev/zero"}, "/dev/zero is larger than the 16 MiB devpath reads"},
  };
  for (const InputErrorCase &Case : Cases) {
    Outcome Result = Command(Case.Arguments);
    // The failure text uses the first two arguments, so every case must have at least two.
    EXPECT_EQ(Result.Status, 1) << Case.Arguments[0] << " " << Case.Arguments[1];
    EXPECT_TRUE(Contains(Result.Err, Case.Message)) << Case.Arguments[1] << " gave: " << Result.Err;
  }
}

TEST_F(DevpathTest, StandardInputIsCappedAndAClosedOneIsNoEmptyText) {
  // 16 MiB is 16,777,216 bytes; this input is one character longer, the smallest that must be
  // refused.
  Outcome Long = Command({"to-text", "-"}, std::string((size_t(16) << 20) + 1, '0'));
  EXPECT_EQ(Long.Status, 1);
  EXPECT_TRUE(Contains(Long.Err, "standard input is larger than the 16 MiB devpath reads")) << Long.Err;

  // Only the first element spells out its type; the element type of the list is deduced from it.
  for (std::vector<std::string> Arguments : {std::vector<std::string>{"to-binary", "-"},
                                             {"to-text", "-"},
                                             {"load-option", "-"},
                                             {"to-binary", "--lines"}}) {
    std::istringstream Closed;
    // A stream that is bad before the first read stands for a closed descriptor. It would
    // otherwise look like empty input, so the exact message is compared.
    Closed.setstate(std::ios::badbit);
    std::ostringstream Out, Err;
    EXPECT_EQ(devpath::RunCommand(Arguments, Closed, Out, Err), 1) << Arguments[0];
    EXPECT_EQ(Err.str(), "devpath: cannot read standard input: it is closed\n") << Arguments[0];
  }
}

TEST_F(DevpathTest, AFifoIsReadLikeAFile) {
  std::string Fifo = Directory("fifo") + "/pipe";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  // Opening a FIFO blocks until the other end is opened too, so the writer needs its own thread;
  // writing and reading in turn on one thread would hang. A FIFO also has no size to ask for, so
  // the reader has to go on to end of file.
  std::thread Writer([&] { WriteFile(Fifo, Hex("0101060002017FFF0400")); });
  Outcome Result = Command({"to-text", "--file", Fifo});
  // Joined before any check, because the thread refers to local variables of this test.
  Writer.join();
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  // In the bytes, 01 01 is the node type, 06 00 the length, then function 02 and device 01. The
  // text gives the device first, and the closing 7F FF 04 00 node prints nothing.
  EXPECT_EQ(Result.Out, "Pci(0x1,0x2)\n");
}

TEST_F(DevpathTest, OutputThatIsNotWrittenFails) {
  for (std::vector<std::string> Arguments : {std::vector<std::string>{"to-binary", "Pci(0x1,0x2)"},
                                             {"to-text", "0101060002017FFF0400"},
                                             {"make-load-option", "-d", "x", "-p", "Pci(0x1,0x2)"}}) {
    // Made anew for each command, because a stream that has failed stays failed.
    RefusingBuffer Refusing;
    std::ostream Out(&Refusing);
    std::istringstream In;
    std::ostringstream Err;
    EXPECT_EQ(devpath::RunCommand(Arguments, In, Out, Err), 1) << Arguments[0];
    EXPECT_TRUE(Contains(Err.str(), "devpath: cannot write standard output")) << Err.str();
  }
  // /dev/full can be opened, but writing to it fails with "no space left". The error therefore
  // appears only when data is written or flushed, not when the file is opened.
  for (std::vector<std::string> Arguments :
       {std::vector<std::string>{"to-binary", "Pci(0x1,0x2)", "-o", "/dev/full"},
        {"make-load-option", "-d", "x", "-p", "Pci(0x1,0x2)", "-o", "/dev/full"}}) {
    Outcome Result = Command(Arguments);
    EXPECT_EQ(Result.Status, 1) << Arguments[0];
    EXPECT_EQ(Result.Err, "devpath: cannot write /dev/full: No space left on device\n");
  }
}

TEST_F(DevpathTest, DashOutputIsStandardOutput) {
  Outcome Path = Command({"to-binary", "Pci(0x1,0x2)", "-o", "-"});
  EXPECT_EQ(Path.Status, 0) << Path.Err;
  // With "-o -" the output is the raw bytes, not the hexadecimal text printed without -o.
  EXPECT_EQ(devpath::Bytes(Path.Out.begin(), Path.Out.end()), Hex("0101060002017FFF0400"));
  // Raw bytes and a JSON document cannot share standard output, so the combination is a usage
  // error with status 2.
  EXPECT_EQ(Command({"to-binary", "Pci(0x1,0x2)", "-o", "-", "--json"}).Status, 2);
  EXPECT_EQ(Command({"make-load-option", "-d", "x", "-p", "Pci(0x1,0x2)", "-o", "-", "--json"}).Status, 2);
  // The report of --check must stay out of standard output, since the bytes there are compared
  // exactly.
  Outcome Option = Command({"make-load-option", "-d", "x", "-p", "Pci(0x1,0x2)", "-o", "-", "--check"});
  EXPECT_EQ(Option.Status, 0) << Option.Err;
  EXPECT_EQ(devpath::Bytes(Option.Out.begin(), Option.Out.end()),
            LoadOption(1, u"x", Hex("0101060002017FFF0400"), {}));
}

// The program itself: stdio holds the text until exit, so only its close
// shows a full disk or a closed descriptor.
TEST(DevpathProgramTest, FullOrClosedStandardOutputExitsOne) {
  std::string Program = DevpathProgram();
  if (Program.empty()) {
    GTEST_SKIP() << "no devpath program in the build tree";
  }
  // The process id keeps test programs that run at the same time from sharing one error file.
  std::string Errors = ::testing::TempDir() + "/devpath-program-errors-" + std::to_string(getpid());
  // The first redirection accepts the open and fails the write; the second starts the program with
  // no standard output at all.
  for (const char *Redirection : {">/dev/full", ">&-"}) {
    std::string Command = Program;
    // The quotes keep the shell from reading the parentheses as syntax.
    Command.append(" to-binary 'Pci(0x1,0x2)' ").append(Redirection).append(" 2>").append(Errors);
    int Status = std::system(Command.c_str());
    // std::system returns a wait status, so the exit code has to be extracted from it.
    EXPECT_EQ(WEXITSTATUS(Status), 1) << Redirection;
    devpath::Bytes Message = ReadFile(Errors);
    EXPECT_TRUE(Contains(std::string(Message.begin(), Message.end()), "cannot write standard output: "))
        << Redirection;
  }
  // Closes standard input instead. The redirection truncates the error file, so no message from
  // the loop is left in it.
  int Closed = std::system((Program + " to-binary - <&- 2>" + Errors).c_str());
  EXPECT_EQ(WEXITSTATUS(Closed), 1);
  devpath::Bytes Message = ReadFile(Errors);
  EXPECT_EQ(std::string(Message.begin(), Message.end()),
            "devpath: cannot read standard input: it is closed\n");
  std::filesystem::remove(Errors);
}

}  // namespace

namespace {

std::string Example(const std::string &Name) {
  return std::string(FWT_SOURCE_DIR) + "/examples/" + Name;
}

TEST_F(DevpathTest, AmbiguousFramingSaysWhatWasTriedAndPrefersTheReadingWhoseLengthsAgree) {
  std::string Dir = Directory("framing");
  devpath::Bytes Whole = ReadFile(Example("boot-debian.efivar"));
  // Dropping the last byte makes both readings fail: the efivarfs one at the length of the path
  // list, the bare one inside the first path. The message must give both reasons, the efivarfs one
  // first.
  WriteFile(Dir + "/truncated", devpath::Bytes(Whole.begin(), Whole.end() - 1));
  Outcome Result = Command({"load-option", Dir + "/truncated"});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_TRUE(Contains(Result.Err,
                       "devpath: neither framing decodes (--efivarfs or --bare chooses one); as an "
                       "efivarfs file (4-byte attribute prefix): file-path-list length"))
      << Result.Err;
  EXPECT_TRUE(Contains(Result.Err, "; as a bare load option: path 1 of the file-path list: node 1"))
      << Result.Err;
  // Editing has to report the same ambiguity as decoding.
  Outcome Edit = Command({"edit-load-option", Dir + "/truncated", "-d", "x"});
  EXPECT_TRUE(Contains(Edit.Err, "neither framing decodes")) << Edit.Err;
  // A bare option whose lengths agree, though it fails further in, is named first.
  devpath::Bytes Bare = LoadOption(1, u"x", Hex("01010600020101"), {});
  // The path list holds a complete six-byte Pci node and a lone 01, too short for a node header.
  // The option's length field covers all seven bytes, so the framing agrees and only the path is
  // wrong.
  WriteFile(Dir + "/bare", Bare);
  Outcome BareResult = Command({"load-option", Dir + "/bare"});
  EXPECT_TRUE(Contains(BareResult.Err,
                       "neither framing decodes (--efivarfs or --bare chooses one); as a bare load "
                       "option: path 1"))
      << BareResult.Err;
  // A clear framing keeps its own message.
  Outcome Chosen = Command({"load-option", "--efivarfs", Dir + "/truncated"});
  EXPECT_FALSE(Contains(Chosen.Err, "neither")) << Chosen.Err;
}

// Every JSON output path through every failing allocation: each run prints
// the whole document, or fails with "out of memory"; none leaks.
TEST_F(DevpathTest, JsonIsWholeOrFailsWhicheverAllocationFails) {
  std::string Dir = Directory("sweep");
  // The path has two instances, split by the 7F 01 node, and the optional data is the UTF-16 text
  // "-x", so the JSON has several nested parts to allocate.
  WriteFile(Dir + "/entry", LoadOption(0x101, u"shell",
                                       Hex("01010600021F"
                                           "7F010400"
                                           "01020800AF112233"
                                           "7FFF0400"),
                                       {'-', 0, 'x', 0}));
  // The adjacent string literals join into one hexadecimal argument. Each command that can print
  // JSON needs a row here to be covered by the sweep.
  const std::vector<std::vector<std::string>> Commands = {
      {"to-text", "--json", "--check",
       "01010600021F"
       "01020800AF112233"
       "7F010400"
       "0105080002000000"
       "7FFF0400"},
      {"to-text", "--json", "--lossless",
       "01020800AF112233"
       "7FFF0400"},
      {"to-binary", "--json", "--check", "Pci(0x1F,0x2)/Pci(0x1C,0x100),Ctrl(0x2)/Path(1,2,ABC)"},
      {"load-option", "--json", Dir + "/entry"},
      {"make-load-option", "--json", "--check", "-d", "x", "-p", "Pci(0x1F,0x2)/\\EFI\\x.efi", "--data-text",
       "y"},
      {"edit-load-option", "--json", Dir + "/entry", "--add-path", "Pci(0x1,0x2)"},
      {"boot", "--json", Example("efivars")},
  };
  for (const std::vector<std::string> &Arguments : Commands) {
    Outcome Whole = Command(Arguments);
    // The undisturbed run is the reference and must parse. Its status is not required to be zero;
    // later runs are only compared with it.
    ASSERT_NO_THROW(Whole.Json()) << Arguments[0];
    size_t Runs = RunWithEachAllocationFailing([&] {
      Outcome Run = Command(Arguments);
      // A failure still armed after the run was never reached, so nothing went wrong and the
      // output must equal the reference. Otherwise an allocation did fail, and the command must
      // say so and exit with 1.
      if (Pool().FailureArmed()) {
        EXPECT_EQ(Run.Status, Whole.Status) << Arguments[0];
        EXPECT_EQ(Run.Out, Whole.Out) << Arguments[0];
        return;
      }
      EXPECT_EQ(Run.Status, 1) << Arguments[0] << " reported success though an allocation failed";
      EXPECT_TRUE(Contains(Run.Err, "out of memory")) << Arguments[0] << ": " << Run.Err;
    });
    // Guards against a sweep that ends almost at once and so proves nothing.
    EXPECT_GT(Runs, 3u) << Arguments[0];
  }
}

}  // namespace
