// The tools' own input and output paths against hostile input: bytes that
// are not UTF-8, terminal controls, out-of-range numbers, failing writes,
// FIFOs and devices where files belong, and inputs that multiply.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "devpath_runner.h"

namespace {

using devpath::Bytes;

// The GUID of the EFI global variables with its leading dash, so that a name such as Boot0000
// followed by it is the file name efivarfs uses.
constexpr const char *kGlobal = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";
// Pci(0,0) in ten bytes: a node 01 01 of length 06 00 with two zero bytes, then the end node 7F FF
// 04 00.
const Bytes kPci = Hex("0101060000007FFF0400");

// Puts the four attribute bytes of an efivarfs file before the value, here 7 in little-endian
// order. Variable({0, 0}) is 07 00 00 00 00 00, six bytes for a value of two.
Bytes Variable(const Bytes &Value) {
  Bytes Data = {0x07, 0, 0, 0};
  Data.insert(Data.end(), Value.begin(), Value.end());
  return Data;
}

// No byte a terminal acts on: C0 other than newline, DEL, C1 (C2 80..9F),
// and the bidirectional controls U+202A..U+202E (E2 80 AA..AE).
bool TerminalSafe(const std::string &Text) {
  for (size_t Index = 0; Index < Text.size(); Index++) {
    // The cast keeps bytes from 80 up positive; where char is signed, they would otherwise compare
    // below 0x20 and ordinary UTF-8 text would count as a control.
    auto Byte = static_cast<unsigned char>(Text[Index]);
    // Past the end the look-ahead reads as 0, which lies in none of the ranges below, so a C2 or
    // E2 that ends the text is not flagged.
    auto Next = Index + 1 < Text.size() ? static_cast<unsigned char>(Text[Index + 1]) : 0u;
    auto Third = Index + 2 < Text.size() ? static_cast<unsigned char>(Text[Index + 2]) : 0u;
    if ((Byte < 0x20 && Byte != '\n') || Byte == 0x7F || (Byte == 0xC2 && Next >= 0x80 && Next <= 0x9F) ||
        (Byte == 0xE2 && Next == 0x80 && Third >= 0xAA && Third <= 0xAE)) {
      return false;
    }
  }
  return true;
}

// Adds a variable store to the command runner of DevpathTest. A test that uses Put sets Dir first,
// because Put builds its path from it; files that must lack a whole attribute prefix are written
// with WriteFile instead.
class HostileTest : public DevpathTest {
 protected:
  void Put(const std::string &Name, const Bytes &Value) {
    WriteFile(Dir + "/" + Name + kGlobal, Variable(Value));
  }

  std::string Dir;
};

// Crashes: whatever bytes reach --json, the document parses and shows no
// terminal control raw.
TEST_F(HostileTest, JsonIsValidWhateverBytesReachIt) {
  std::string Files = Directory("json");
  std::string BadName = Files +
                        "/bad\xff"
                        "name";
  WriteFile(BadName, kPci);
  std::string BadDirectory = Files + "/dir\xff";
  std::filesystem::create_directories(BadDirectory);
  WriteFile(BadDirectory + "/BootOrder" + kGlobal, Variable({0, 0}));
  WriteFile(BadDirectory + "/Boot0000" + kGlobal, Variable(LoadOption(1, u"\u202Eevil\u0085", kPci, {})));
  struct Case {
    const char *Name;
    std::vector<std::string> Arguments;
    std::string Input;
    int Status;
  };
  // Status 0 in the xxd case means that FF FE in the character column is not taken for data. In
  // the C1 case "\x7f" and "a" are separate literals because a hex escape takes in the hex digits
  // that follow it, and "\x7fa" would be one escape.
  const Case Cases[] = {
      {"a line of a byte that is not UTF-8", {"to-text", "--lines", "--json", "-"}, "\xff\n", 1},
      {"an xxd character column",
       {"to-text", "--lines", "--json", "-"},
       "00000000: 7fff 0400  \xff\xfe\n",
       0},
      {"a file name", {"to-text", "--json", "--file", BadName}, "", 0},
      {"a directory name", {"boot", "--json", BadDirectory}, "", 0},
      {"a message quoting a raw byte", {"to-binary", "--lines", "--json", "-"}, "Pci(\xff)\n", 1},
      {"C1 and DEL in the input",
       {"to-binary", "--json",
        "Pci(0,0)/\xc2\x9b\x7f"
        "a"},
       "",
       0},
      {"an output file name",
       {"make-load-option", "--json", "-d", "x", "-p", "Pci(0,0)", "-o", Files + "/o\xff"},
       "",
       0},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Outcome Result = Command(Each.Arguments, Each.Input);
    EXPECT_EQ(Result.Status, Each.Status) << Result.Err;
    EXPECT_NO_THROW((void)Result.Json()) << Result.Out;
    EXPECT_TRUE(TerminalSafe(Result.Out)) << Result.Out;
    EXPECT_TRUE(TerminalSafe(Result.Err)) << Result.Err;
  }
  // Escaping is for display alone: on disk the name has its raw FF byte.
  EXPECT_EQ(ReadFile(Files + "/o\xff"), LoadOption(1, u"x", kPci, {}));
  Outcome Boot = Command({"boot", "--json", BadDirectory});
  // Both halves are needed: the text must hold the escapes, and parsing must turn them back into
  // the same two characters.
  EXPECT_TRUE(Contains(Boot.Out, "\"description\": \"\\u202eevil\\u0085\"")) << Boot.Out;
  EXPECT_EQ(Boot.Json()["boot"][0]["option"]["description"], "\u202Eevil\u0085") << "the escapes are exact";
  // A JSON string has no form for a raw FF, so the directory name cannot be given exactly and
  // standard error has to say so.
  EXPECT_TRUE(Contains(Boot.Err, "shows each byte that is not UTF-8")) << Boot.Err;
}

// Crashes: every number of the command line is checked; one out of range
// is a usage error.
TEST_F(HostileTest, NumbersOutOfRangeAreUsageErrors) {
  std::string Entry = Directory("numbers") + "/entry";
  WriteFile(Entry, LoadOption(1, u"x", kPci, {}));
  struct Case {
    std::vector<std::string> Arguments;
    int Status;
    const char *Message;
  };
  // Status 2 goes with a number out of range, status 1 with text that gets past that check and
  // does not apply: 70000 is too large for a path number, while 2 merely exceeds the one path the
  // entry has. 4294967296 is 0x100000000, one more than 32 bits hold. In "+-1" the plus is split
  // off and "-1" is looked up as a name.
  const Case Cases[] = {
      {{"edit-load-option", Entry, "-p", "99999999999999999999999=Pci(0,0)"},
       2,
       "the path number is out of range"},
      {{"edit-load-option", Entry, "-p", "70000=Pci(0,0)"}, 2, "the path number is out of range"},
      {{"edit-load-option", Entry, "-p", "2=Pci(0,0)"}, 1, "give N=TEXT with N from 1 to 1"},
      {{"edit-load-option", Entry, "-p", "+1=Pci(0,0)"}, 1, "give N=TEXT with N from 1 to 1"},
      {{"edit-load-option", Entry, "-a", "0x100000000"}, 2, "\"0x100000000\" is out of range"},
      {{"make-load-option", "-d", "x", "-p", "Pci(0,0)", "-a", "99999999999999999999"}, 2, "is out of range"},
      {{"make-load-option", "-d", "x", "-p", "Pci(0,0)", "--efivarfs", "--variable-attributes", "4294967296"},
       2,
       "--variable-attributes: \"4294967296\" is out of range"},
      {{"make-load-option", "-d", "x", "-p", "Pci(0,0)", "-a", "+-1"}, 1, "\"-1\" is not one of"},
      {{"make-load-option", "-d", "x", "-p", "Pci(0,0)", "-a", " 0x"}, 1, "\"0x\" is not one of"},
  };
  for (const Case &Each : Cases) {
    Outcome Result = Command(Each.Arguments);
    // Arguments[3] labels the failure, so a case here needs at least four arguments.
    EXPECT_EQ(Result.Status, Each.Status) << Each.Arguments[3] << ": " << Result.Err;
    EXPECT_TRUE(Contains(Result.Err, Each.Message)) << Each.Arguments[3] << ": " << Result.Err;
  }
  Outcome Decimal = Command({"make-load-option", "--json", "-d", "x", "-p", "Pci(0,0)", "-a", "010"});
  EXPECT_EQ(Decimal.Json()["option"]["attributes"], 10) << "a leading zero is no octal";
}

// Lost data: a write that fails leaves the old file whole; one that works
// keeps the file's mode and the link that led to it.
TEST_F(HostileTest, AFailedWriteLeavesTheOldFileWhole) {
  std::string Files = Directory("replace");
  Bytes Original = LoadOption(1, u"old", kPci, {});
  // As UTF-16 the description takes 6000 bytes, beyond the 4096-byte limit set below; the 16000
  // hex digits of the Path case make 8000 bytes.
  std::string Long(3000, 'd');
  struct Case {
    const char *Name;
    std::vector<std::string> Arguments;
  };
  const Case Cases[] = {
      {"edit in place", {"edit-load-option", Files + "/entry", "-d", Long, "-o", Files + "/entry"}},
      {"make over an existing file",
       {"make-load-option", "-d", Long, "-p", "Pci(0,0)", "-o", Files + "/entry"}},
      {"to-binary over an existing file",
       {"to-binary", "Path(1,2," + std::string(16000, 'A') + ")", "-o", Files + "/entry"}},
  };
  // The file-size limit fails the write as a full disk does.
  rlimit Saved{};
  getrlimit(RLIMIT_FSIZE, &Saved);
  // Exceeding the limit raises SIGXFSZ, whose default action ends the process. Ignored, it lets
  // the write return EFBIG, the "File too large" of the expected message.
  signal(SIGXFSZ, SIG_IGN);
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    WriteFile(Files + "/entry", Original);
    rlimit Small = Saved;
    // Lowers the soft limit and leaves the hard one, so an unprivileged process can raise it again
    // after the command.
    Small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &Small);
    Outcome Result = Command(Each.Arguments);
    // The limit covers the whole test process, so it goes back before the checks and before the
    // next round writes its original.
    setrlimit(RLIMIT_FSIZE, &Saved);
    EXPECT_EQ(Result.Status, 1);
    EXPECT_TRUE(Contains(Result.Err, "File too large; the file is left as it was")) << Result.Err;
    EXPECT_EQ(ReadFile(Files + "/entry"), Original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Files), {}), 1) << "no temporary file left";
  }
  signal(SIGXFSZ, SIG_DFL);

  // 0640 differs from the 0600 and 0644 a new file commonly gets, so the check further down tells
  // a kept mode from a fresh one.
  ASSERT_EQ(chmod((Files + "/entry").c_str(), 0640), 0);
  // The target is relative and resolves inside Files. Renaming a new file over the link would turn
  // the link into a plain file and leave entry with the old description, which the checks below
  // would show.
  std::filesystem::create_symlink("entry", Files + "/link");
  Outcome Edited = Command({"edit-load-option", Files + "/link", "-d", "new", "-o", Files + "/link"});
  EXPECT_EQ(Edited.Status, 0) << Edited.Err;
  EXPECT_TRUE(std::filesystem::is_symlink(Files + "/link"));
  EXPECT_EQ(ReadFile(Files + "/entry"), LoadOption(1, u"new", kPci, {}));
  struct stat Info {};
  stat((Files + "/entry").c_str(), &Info);
  EXPECT_EQ(Info.st_mode & 0777, 0640u);
  std::filesystem::create_symlink("missing", Files + "/dangling");
  Outcome Dangling = Command({"to-binary", "Pci(0,0)", "-o", Files + "/dangling"});
  EXPECT_EQ(Dangling.Status, 1);
  EXPECT_TRUE(Contains(Dangling.Err, "is a symbolic link to a missing file")) << Dangling.Err;
}

// Lost data: a dump whose repeat has no end, or whose offsets do not follow,
// is an error; a whole one expands its repeats.
TEST_F(HostileTest, ADumpMustAccountForEveryRepeatedLine) {
  const std::string Line = "01 02 03 04 05 06 07 08  09 0a 0b 0c 0d 0e 0f 10  |................|\n";
  struct Case {
    const char *Name;
    std::string Dump;
    const char *Message;  // null when it reads
    devpath::PastedFormat Format = devpath::PastedFormat::Hexdump;
  };
  // In the whole dump the star stands for the rows at 10, 20 and 30 hex: the row at 0 and three
  // copies make 64 bytes, and four more bytes end at 0x44. An end at 18 would leave half a row,
  // one at 10 leaves no row to repeat, and a row at 20 straight after the one at 0 skips 16 bytes.
  const Case Cases[] = {
      {"whole", "00000000  " + Line + "*\n00000040  7f ff 04 00 |....|\n00000044\n", nullptr},
      {"ends on the repeat", "00000000  " + Line + "*\n", "the dump ends with a \"*\" line"},
      {"repeat first", "*\n00000000  " + Line, "a \"*\" line before any line of bytes"},
      {"two repeats", "00000000  " + Line + "*\n*\n00000040\n", "two \"*\" lines in a row"},
      {"repeat of no whole line", "00000000  " + Line + "*\n00000018\n",
       "does not end the repeat of the 16-byte"},
      {"repeat of nothing", "00000000  " + Line + "*\n00000010\n", "does not end the repeat"},
      {"offsets out of step", "00000000  " + Line + "00000020  " + Line, "does not follow the 16 bytes"},
      {"xxd repeat without end", "00000000: 0102 0304 0506 0708 090a 0b0c 0d0e 0f10  ................\n*\n",
       "the dump ends with a \"*\" line", devpath::PastedFormat::Xxd},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    devpath::Result<Bytes> Read = devpath::ReadPastedBytes(Each.Dump, Each.Format);
    if (Each.Message == nullptr) {
      ASSERT_TRUE(Read.Ok()) << Read.Error->Message;
      EXPECT_EQ(Read.Value.size(), 0x44u);
      continue;
    }
    ASSERT_FALSE(Read.Ok());
    EXPECT_TRUE(Contains(Read.Error->Message, Each.Message)) << Read.Error->Message;
  }
}

// Success on failure: --data-hex is hex, automatic detection names base64
// when it chose it, and -o is written in every mode.
TEST_F(HostileTest, HexMeansHexAndEveryOutputIsWritten) {
  struct Case {
    const char *Name;
    std::vector<std::string> Arguments;
    int Status;
    const char *Message;
  };
  // The typo is a letter O as the last of 24 characters. The text is also well-formed base64, so a
  // reader that guessed would accept it as 18 other bytes. AQEGAAAAf/8EAA== decodes to the ten
  // bytes of kPci, and there a note has to name the guess.
  const Case Cases[] = {
      {"a typo in --data-hex",
       {"make-load-option", "-d", "x", "-p", "Pci(0,0)", "--data-hex", "DEADBEEFCAFEBABE1234567O"},
       1,
       "--data-hex: character 24: \"O\" is not a hexadecimal digit"},
      {"base64 given as --data-hex",
       {"make-load-option", "-d", "x", "-p", "Pci(0,0)", "--data-hex", "aGVsbG8="},
       1,
       "--data-hex: character 2: \"G\" is not a hexadecimal digit"},
      {"a non-ASCII character in --data-hex",
       {"make-load-option", "-d", "x", "-p", "Pci(0,0)", "--data-hex", "00\xc3\xa9"},
       1,
       "character 3: \"\xc3\xa9\" is not a hexadecimal digit"},
      {"base64 asked for",
       {"make-load-option", "-d", "x", "-p", "Pci(0,0)", "--data-hex", "aGk=", "--input-format", "base64"},
       0,
       ""},
      {"base64 detected",
       {"to-text", "AQEGAAAAf/8EAA=="},
       0,
       "note: the input read as base64; as hex: character 2: \"Q\" is not a hexadecimal digit"},
      {"hex detected", {"to-text", "0101060000007FFF0400"}, 0, ""},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Outcome Result = Command(Each.Arguments);
    EXPECT_EQ(Result.Status, Each.Status) << Result.Err;
    // An empty message asks for an empty standard error; searching for an empty text would prove
    // nothing, since it is found in any string.
    EXPECT_TRUE(std::string(Each.Message).empty() ? Result.Err.empty() : Contains(Result.Err, Each.Message))
        << Result.Err;
  }
  std::string Out = Directory("json-output") + "/path.bin";
  Outcome Json = Command({"to-binary", "--json", "Pci(0,0)", "-o", Out});
  EXPECT_EQ(Json.Status, 0) << Json.Err;
  EXPECT_EQ(Json.Json()["path"]["hex"], "0101060000007FFF0400");
  EXPECT_EQ(ReadFile(Out), kPci);
}

// Hangs: a FIFO where a variable belongs is reported, one the listing does
// not need is never opened, and --check never reads its output back.
TEST_F(HostileTest, FifosNeverBlock) {
  Dir = Directory("fifo");
  Put("BootOrder", {0, 0});
  // A plain open of a FIFO for reading waits until a writer opens it, and none does here, so a
  // command that did so on either one would hang the test.
  ASSERT_EQ(mkfifo((Dir + "/Boot0000" + kGlobal).c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((Dir + "/Unrelated" + kGlobal).c_str(), 0600), 0);
  Outcome Listed = Command({"boot", "-v", Dir});
  EXPECT_EQ(Listed.Status, 1);
  EXPECT_TRUE(Contains(Listed.Out, "Boot0000 (BootOrder 1): cannot be read: " + Dir + "/Boot0000" + kGlobal +
                                       " is a FIFO, not a regular file\n"))
      << Listed.Out;
  EXPECT_FALSE(Contains(Listed.Out + Listed.Err, "Unrelated")) << Listed.Err;

  std::string Fifo = Directory("fifo-out") + "/pipe";
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  Bytes Received;
  // Opening the FIFO for writing waits for a reader, so a second thread has to drain it while the
  // command runs. Received belongs to that thread until the join, which is why it is compared
  // after it.
  std::thread Reader([&] { Received = ReadFile(Fifo); });
  // The bytes are gone once the reader has taken them, so a --check that opened the FIFO again
  // would wait for a writer that does not come.
  Outcome Made = Command({"make-load-option", "-d", "x", "-p", "Pci(0,0)", "-o", Fifo, "--check"});
  Reader.join();
  EXPECT_EQ(Made.Status, 0) << Made.Err;
  EXPECT_EQ(Received, LoadOption(1, u"x", kPci, {}));
}

// Unbounded output: an order that names one entry many times lists it once.
TEST_F(HostileTest, DuplicatesInAnOrderAreListedOnce) {
  Dir = Directory("duplicates");
  Put("BootOrder", Bytes(size_t{2} * 64000, 0));
  // The 60000 data bytes make 120000 hex digits; repeated for the 64000 namings they would come to
  // about 7.7 GB.
  Put("Boot0000", LoadOption(1, u"Disk", kPci, Bytes(60000, 0xAB)));
  for (bool Json : {false, true}) {
    Outcome Result = Command(Json ? std::vector<std::string>{"boot", "--json", Dir}
                                  : std::vector<std::string>{"boot", Dir});
    EXPECT_EQ(Result.Status, 1);
    // The order alone takes 1.2 MiB of JSON in its two forms; the entry
    // shown for each naming would take gigabytes.
    EXPECT_LT(Result.Out.size(), size_t{2} << 20) << "the entry is shown once";
    EXPECT_TRUE(Contains(Result.Err,
                         "devpath: BootOrder: names 0000 64000 times; Boot0000 is listed once, "
                         "at position 1\n"))
        << Result.Err;
    // The listing drops the repeats, but boot_order still gives the order as stored, with all
    // 64000 numbers.
    if (Json) {
      EXPECT_EQ(Result.Json()["boot"].size(), 1u);
      EXPECT_EQ(Result.Json()["boot_order"].size(), 64000u);
    }
  }
}

// Misleading output: every value that is there but unusable is shown in its
// place with the reason.
TEST_F(HostileTest, UnusableValuesAreShownInPlaceWithTheReason) {
  Dir = Directory("values");
  // Put adds its own prefix, so these four bytes are the value, twice the two a boot number takes.
  Put("BootCurrent", {1, 0, 0, 0});
  Put("Timeout", {5});
  WriteFile(Dir + "/ConOut" + kGlobal, {7, 0});
  Put("BootOrder", {0, 0, 1, 0, 2, 0, 3, 0, 4, 0});
  std::filesystem::create_directory(Dir + "/Boot0000" + kGlobal);
  // The link names itself, so opening it ends in ELOOP.
  std::filesystem::create_symlink("Boot0001" + std::string(kGlobal), Dir + "/Boot0001" + kGlobal);
  // /dev/zero has no end; a reader that followed the link and read up to the end of the file would
  // not return.
  std::filesystem::create_symlink("/dev/zero", Dir + "/Boot0002" + kGlobal);
  WriteFile(Dir + "/Boot0003" + kGlobal, {});
  // Growing an empty file leaves a hole, so where the file system supports holes the 2 GiB take
  // almost no disk space.
  std::filesystem::resize_file(Dir + "/Boot0003" + kGlobal, uintmax_t{2} << 30);
  Put("Boot0004", LoadOption(1, u"a", kPci, {}));
  // Names that differ in case are separate files on a case-sensitive file system. The two hold
  // different descriptions, and the listing has to report the conflict instead of picking one.
  WriteFile(Dir + "/Boot0004-8BE4DF61-93CA-11D2-AA0D-00E098032B8C", Variable(LoadOption(1, u"b", kPci, {})));
  Outcome Result = Command({"boot", "-v", Dir});
  EXPECT_EQ(Result.Status, 1);
  const std::string Lines[] = {
      "BootCurrent: malformed: 4 bytes where 2 belong\n",
      "Timeout: malformed: 1 bytes, not a whole number of 2-byte values\n",
      "ConOut: malformed: 2 bytes, without the 4-byte attribute prefix\n",
      "Boot0000 (BootOrder 1): cannot be read: " + Dir + "/Boot0000" + kGlobal +
          " is a directory, not a regular file\n",
      "Boot0001 (BootOrder 2): cannot be read: cannot open " + Dir + "/Boot0001" + kGlobal +
          ": Too many levels of symbolic links\n",
      "Boot0002 (BootOrder 3): cannot be read: " + Dir + "/Boot0002" + kGlobal +
          " is a character device, not a regular file\n",
      "Boot0003 (BootOrder 4): cannot be read: " + Dir + "/Boot0003" + kGlobal +
          " is larger than the 16 MiB devpath reads\n",
      "Boot0004 (BootOrder 5): cannot be read: 2 files hold it, their GUIDs differing only in case",
  };
  for (const std::string &Line : Lines) {
    EXPECT_TRUE(Contains(Result.Out, Line)) << "missing: " << Line << "\n" << Result.Out;
  }
  EXPECT_FALSE(Contains(Result.Out, "variable of 0 bytes"));

  Outcome Elsewhere = Command({"boot", Directory("not-a-store")});
  EXPECT_EQ(Elsewhere.Status, 1);
  EXPECT_TRUE(Contains(Elsewhere.Err, "does not look like a variable store")) << Elsewhere.Err;
}

// Misleading output: no input, file name or description can put a control
// or format character on the terminal or start a line of its own.
TEST_F(HostileTest, NothingForgesTerminalOutput) {
  std::string Files = Directory("forgery");
  WriteFile(Files + "/entry", LoadOption(1, u"\u202Eevil\u0085\u200B", kPci, Bytes{'a', 0x1B, 'b'}));
  struct Case {
    const char *Name;
    std::vector<std::string> Arguments;
    std::string Input;
    const char *Shown;  // in standard output or error
  };
  // ESC [2J clears a terminal and ESC ]0; sets its title. The hex path is a file path node of
  // length 0A 00 holding 41 00, 2E 20 and a terminating 00 00: an A followed by U+202E.
  const Case Cases[] = {
      {"a newline inside a message",
       {"make-load-option", "-d", "x", "-p", "Pci(0,0)/X\ndevpath: round trip: the bytes survive\n(1)"},
       "",
       "unknown keyword \"X\\x0Adevpath: round trip: the bytes survive"},
      // to-binary reads each line as a path of its own: the forged line is
      // a file path, in hex on standard output.
      {"a newline in to-binary's text",
       {"to-binary", "-"},
       "Pci(0,0)/X\ndevpath: round trip: the bytes survive\n(1)",
       "devpath: line 3: character 1: unknown keyword \"\"\n"},
      {"a description", {"load-option", Files + "/entry"}, "", "Description: \\u202Eevil\\x85\\u200B\n"},
      {"a file name",
       {"load-option", Files + "/\x1b[2Jx\xe2\x80\xae"},
       "",
       "/\\x1B[2Jx\\u202E: No such file"},
      {"a byte that is not UTF-8", {"to-text", "-"}, "\xff", "byte 0xFF is not a hexadecimal digit"},
      {"an option value", {"to-text", "--input-format", "\x1b]0;x\x07", "00"}, "", "\\x1B]0;x\\x07"},
      {"a bidirectional control in a path", {"to-text", "04040A0041002E2000007FFF0400"}, "", "A\\u202E"},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Name);
    Outcome Result = Command(Each.Arguments, Each.Input);
    EXPECT_TRUE(Contains(Result.Out + Result.Err, Each.Shown)) << Result.Out << Result.Err;
    EXPECT_TRUE(TerminalSafe(Result.Out)) << Result.Out;
    EXPECT_TRUE(TerminalSafe(Result.Err)) << Result.Err;
    // Looks at the start of each line that follows a newline. Twenty is the length of "devpath:
    // round trip:", the opening the forged inputs imitate. At a final newline At + 1 equals the
    // size, which compare accepts.
    for (size_t At = Result.Err.find('\n'); At != std::string::npos; At = Result.Err.find('\n', At + 1)) {
      EXPECT_NE(Result.Err.compare(At + 1, 20, "devpath: round trip:"), 0) << Result.Err;
    }
  }
}

}  // namespace
