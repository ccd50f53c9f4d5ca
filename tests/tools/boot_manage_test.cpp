// devpath boot's subcommands that change a store, on offline stores the tests
// build or copy: the variables they leave, byte for byte, the safe-write
// discipline, the backups and undo.
#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devpath_runner.h"
#include "store.h"

namespace {

using devpath::Bytes;
namespace fs = std::filesystem;

// Starts with the hyphen, so a variable's name plus this suffix is its file name in the store, as
// in "BootOrder" + kGlobal. The GUID is the one UEFI gives its global variables.
constexpr const char *kGlobal = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

// Builds a variable file as efivarfs lays it out: a four-byte little-endian attribute word, then
// the value. Variable(Hex("0500")) gives 07 00 00 00 05 00. The default 0x07 combines
// non-volatile, boot-service and run-time access, and is the "attributes": 7 that the JSON checks
// expect.
Bytes Variable(const Bytes &Value, uint8_t Attributes = 0x07) {
  Bytes Data = {Attributes, 0, 0, 0};
  Data.insert(Data.end(), Value.begin(), Value.end());
  return Data;
}

// In the PCI node the function byte comes before the device byte, so 02 01 reads as Pci(0x1,0x2).
// 7FFF0400 is the node that ends the path.
const Bytes kDiskPath = Hex("0101060002017FFF0400");   // Pci(0x1,0x2)
const Bytes kShellPath = Hex("01010600021F7FFF0400");  // Pci(0x1F,0x2)
const Bytes kDisk = Variable(LoadOption(0x1, u"Disk", kDiskPath, {}));
// 0x101 carries a bit besides the active bit 0x1, so the edit case that renames this entry also
// shows that its attributes are kept.
const Bytes kShell = Variable(LoadOption(0x101, u"Shell", kShellPath, {}));

using Store = std::map<std::string, Bytes>;

// Returns true when the flags were both read and written back. The file is opened read-only
// because an immutable file cannot be opened for writing, and the flag calls work on such a
// descriptor.
bool SetImmutable(const std::string &Path, bool On) {
  int Descriptor = open(Path.c_str(), O_RDONLY);
  int Flags = 0;
  bool Done = Descriptor >= 0 && ioctl(Descriptor, FS_IOC_GETFLAGS, &Flags) == 0;
  // Changes one bit and keeps the file's other flags. After a failed read Flags is still 0, but
  // Done is then false and the next line never reaches the write.
  Flags = On ? Flags | FS_IMMUTABLE_FL : Flags & ~FS_IMMUTABLE_FL;
  Done = Done && ioctl(Descriptor, FS_IOC_SETFLAGS, &Flags) == 0;
  if (Descriptor >= 0) {
    close(Descriptor);
  }
  return Done;
}

// The error code makes a missing folder an empty loop instead of an exception. Results of
// SetImmutable are ignored, since a file system without these flags has nothing to clear.
void ClearImmutable(const std::string &Directory) {
  std::error_code Code;
  for (const auto &Entry : fs::directory_iterator(Directory, Code)) {
    SetImmutable(Entry.path().string(), false);
  }
}

// Gives each test its own store folder and backup folder. A test usually fills the store with
// Fixture, runs commands through Boot and compares Snapshot results from before and after, so a
// stray file or an unexpected change shows up as well as a missing one.
class BootManageTest : public DevpathTest {
 protected:
  void SetUp() override {
    DevpathTest::SetUp();
    // The fault settings outlive a single test, so they are reset here and again in TearDown; a
    // test that stops early with faults set would otherwise make later tests' writes fail.
    devpath::TestStoreFaults() = {};
    Dir = Directory("efivars");
    Backups = Directory("backups");
  }
  void TearDown() override {
    // A failed run of the flag test leaves immutable files: cleared, so that
    // the test's folders can go.
    ClearImmutable(Dir);
    std::filesystem::remove_all(Dir);
    std::filesystem::remove_all(Backups);
    devpath::TestStoreFaults() = {};
    DevpathTest::TearDown();
  }

  // Boot0000 and Boot0001 in that order, Timeout 5, BootNext 0001, one
  // driver; a variable of another vendor that must stay untouched.
  void Fixture() {
    // The order is a list of 16-bit little-endian entry numbers: 00 00 01 00 is 0000,0001, and the
    // swapped order is 01 00 00 00.
    Put("BootOrder", Variable(Hex("00000100")));
    Put("Boot0000", kDisk);
    Put("Boot0001", kShell);
    Put("Timeout", Variable(Hex("0500")));
    Put("BootNext", Variable(Hex("0100")));
    Put("DriverOrder", Variable(Hex("0000")));
    Put("Driver0000", Variable(LoadOption(0x1, u"Drv", kDiskPath, {})));
    // This name lacks the kGlobal suffix, so Snapshot keeps it whole, and store comparisons would
    // show a change to it. Its three bytes are too few even for an attribute word.
    WriteFile(Dir + "/Other-11111111-2222-3333-4444-555555555555", {1, 2, 3});
  }

  // Writes straight to the folder, without a command, so no backup is recorded. That also lets a
  // test play another program changing a variable.
  void Put(const std::string &Name, const Bytes &File) { WriteFile(Dir + "/" + Name + kGlobal, File); }

  // Every file of the store by name, the GUID of the global ones left out.
  Store Snapshot() const {
    Store Files;
    for (const auto &Entry : fs::directory_iterator(Dir)) {
      std::string Name = Entry.path().filename().string();
      // The strict comparison leaves a file named by the bare suffix with its full name instead of
      // an empty key. BootOrder-8be4df61-... becomes "BootOrder", the form in which the tests look
      // variables up.
      if (Name.size() > std::strlen(kGlobal) && Name.ends_with(kGlobal)) {
        Name.resize(Name.size() - std::strlen(kGlobal));
      }
      Files[Name] = ReadFile(Entry.path().string());
    }
    return Files;
  }

  // Puts "boot" before the subcommand and the two folders after its arguments, so a test names
  // just what it is about. The vector is taken by value because it is extended here.
  Outcome Boot(std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.begin(), "boot");
    Arguments.insert(Arguments.end(), {"--efivars", Dir, "--backup-dir", Backups});
    return Command(Arguments);
  }

  std::string Dir, Backups;
};

// The store after each command: the fixture with Changed applied (nullopt
// for a variable that is gone).
struct ChangeCase {
  std::vector<std::string> Arguments;
  // Keys are names as Snapshot gives them, without the GUID. A variable not listed must come out
  // unchanged.
  std::map<std::string, std::optional<Bytes>> Changed;
};

TEST_F(BootManageTest, EachSubcommandLeavesTheExpectedVariables) {
  const Bytes NewEntry = Variable(LoadOption(0x1, u"new", kShellPath, {}));
  // Several cases check side effects. A plain create takes the free number 0002 and goes first, so
  // 02 00 00 00 01 00 is 0002,0000,0001. Number 1a is hex: the file is Boot001A and the order
  // holds 1A 00. Deleting 0001 also takes it out of BootOrder and removes BootNext, which named
  // it. Adding hidden turns attributes 0x1 into 0x9. Activating the driver, already active,
  // succeeds with no change.
  const ChangeCase Cases[] = {
      {{"create", "-d", "new", "-p", "Pci(0x1F,0x2)"},
       {{"Boot0002", NewEntry}, {"BootOrder", Variable(Hex("020000000100"))}}},
      {{"create", "-d", "new", "-p", "Pci(0x1F,0x2)", "--last", "--number", "1a"},
       {{"Boot001A", NewEntry}, {"BootOrder", Variable(Hex("000001001A00"))}}},
      {{"create", "-d", "new", "-p", "Pci(0x1F,0x2)", "--after", "0", "--inactive", "--data-text", "x"},
       {{"Boot0002", Variable(LoadOption(0x0, u"new", kShellPath, Hex("78000000")))},
        {"BootOrder", Variable(Hex("000002000100"))}}},
      {{"create", "-d", "new", "-p", "Pci(0x1F,0x2)", "--before", "1"},
       {{"Boot0002", NewEntry}, {"BootOrder", Variable(Hex("000002000100"))}}},
      {{"create", "--kind", "driver", "-d", "new", "-p", "Pci(0x1F,0x2)"},
       {{"Driver0001", NewEntry}, {"DriverOrder", Variable(Hex("01000000"))}}},
      {{"delete", "0001"},
       {{"Boot0001", std::nullopt}, {"BootOrder", Variable(Hex("0000"))}, {"BootNext", std::nullopt}}},
      {{"delete", "0", "--kind", "driver"},
       {{"Driver0000", std::nullopt}, {"DriverOrder", Variable(Hex(""))}}},
      {{"order", "1,0"}, {{"BootOrder", Variable(Hex("01000000"))}}},
      {{"order", "--remove", "0"}, {{"BootOrder", Variable(Hex("0100"))}}},
      {{"order", "0,1,0,1", "--dedup"}, {{"BootOrder", Variable(Hex("00000100"))}}},
      {{"order", "--add", "1", "--first"}, {{"BootOrder", Variable(Hex("01000000"))}}},
      {{"order", "7", "--force"}, {{"BootOrder", Variable(Hex("0700"))}}},
      {{"next", "0"}, {{"BootNext", Variable(Hex("0000"))}}},
      {{"next", "--clear"}, {{"BootNext", std::nullopt}}},
      {{"timeout", "0xFFFF"}, {{"Timeout", Variable(Hex("FFFF"))}}},
      {{"timeout", "--clear"}, {{"Timeout", std::nullopt}}},
      {{"deactivate", "0"}, {{"Boot0000", Variable(LoadOption(0x0, u"Disk", kDiskPath, {}))}}},
      {{"activate", "0", "--kind", "driver"}, {}},
      {{"edit", "1", "-d", "UEFI Shell", "--data-text", "-nostartup"},
       {{"Boot0001", Variable(LoadOption(0x101, u"UEFI Shell", kShellPath,
                                         Hex("2D006E006F0073007400610072007400750070000000")))}}},
      {{"edit", "0", "-p", "1=Pci(0x1F,0x2)", "--attributes=+hidden"},
       {{"Boot0000", Variable(LoadOption(0x9, u"Disk", kShellPath, {}))}}},
  };
  for (const ChangeCase &Case : Cases) {
    SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
    // The store is rebuilt for each case, because the expected result is worked out from the
    // untouched fixture. Backups may pile up across cases, as nothing here reads them.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Fixture();
    Store Expected = Snapshot();
    for (const auto &[Name, File] : Case.Changed) {
      if (File) {
        Expected[Name] = *File;
      } else {
        Expected.erase(Name);
      }
    }
    Outcome Result = Boot(Case.Arguments);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    // Compares the whole folder, so a leftover temporary file fails the case too.
    EXPECT_EQ(Snapshot(), Expected) << Result.Out;
  }
}

// In these cases missing or malformed arguments exit with 2, while a request that the store's
// contents or the path text rule out exits with 1. Message needs to be just a part of the error
// output.
struct RefusalCase {
  std::vector<std::string> Arguments;
  int Status;
  const char *Message;
};

TEST_F(BootManageTest, RefusalsChangeNothingAndSayWhy) {
  const RefusalCase Cases[] = {
      {{"delete", "5"}, 1, "there is no Boot0005 and BootOrder does not name it"},
      {{"create", "-d", "x", "-p", "Pci(0,0)", "--number", "1"}, 1, "Boot0001 exists"},
      {{"create", "-d", "x", "-p", "Pci(0,0)", "--before", "9"}, 1, "BootOrder does not name 9"},
      {{"create", "-d", "x", "-p", "Pci(0,0", "--last"}, 1, "is never closed"},
      {{"order", "0,1,7"}, 1, "BootOrder would name Boot0007, which is not there; nothing was changed"},
      {{"order", "--remove", "9"}, 1, "BootOrder does not name 9"},
      {{"order", "0,xyz"}, 2, "give an entry number of 1 to 4 hex digits"},
      {{"order"}, 2, "give LIST, --add, --remove or --dedup"},
      {{"next", "9"}, 1, "there is no Boot0009"},
      {{"next"}, 2, "give XXXX or --clear"},
      {{"timeout", "65536"}, 2, "give the seconds, 0 to 65535"},
      {{"activate", "12345"}, 2, "1 to 4 hex digits"},
      {{"deactivate", "7"}, 1, "there is no Boot0007"},
      {{"edit", "0"}, 2, "give what to change"},
      {{"edit", "0", "-p", "2=Pci(0,0)"}, 1, "give N=TEXT with N from 1 to 1"},
      {{"undo"}, 1, "nothing to undo"},
  };
  // One fixture serves the whole list, since a refused command must leave it as it was.
  Fixture();
  Store Before = Snapshot();
  for (const RefusalCase &Case : Cases) {
    SCOPED_TRACE(::testing::PrintToString(Case.Arguments));
    Outcome Result = Boot(Case.Arguments);
    EXPECT_EQ(Result.Status, Case.Status) << Result.Err;
    EXPECT_TRUE(Contains(Result.Err, Case.Message)) << Result.Err;
    EXPECT_EQ(Snapshot(), Before);
  }
  // The first case is a delete, so a record wrongly kept for it would have the first number and
  // that command's name.
  EXPECT_FALSE(fs::exists(Backups + "/000001-delete")) << "a refused command leaves no backup";
  // Boot0000 is already active, so there is nothing to write. The full text is compared here, not
  // a part of it.
  EXPECT_EQ(Boot({"activate", "0"}).Err,
            "devpath: nothing to change: the store already holds what was asked for\n");
}

TEST_F(BootManageTest, DryRunPrintsTheChangeAndWritesNothing) {
  Fixture();
  Store Before = Snapshot();
  // Removed first so that the check below can tell whether the dry run creates it.
  fs::remove_all(Backups);
  Outcome Result = Boot({"order", "1,0", "--dry-run"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  // Boot0000 has both a "-" and a "+" line although its variable does not change: entries are
  // listed in boot order, so swapping the order moves its line below Boot0001.
  EXPECT_TRUE(
      Contains(Result.Out,
               "  Timeout: 5 seconds\n- BootOrder: 0000,0001\n- Boot0000* Disk  Pci(0x1,0x2)\n"
               "+ BootOrder: 0001,0000\n  Boot0001* Shell  Pci(0x1F,0x2)\n+ Boot0000* Disk  Pci(0x1,0x2)\n"
               "  DriverOrder: 0000\n"))
      << Result.Out;
  EXPECT_EQ(Snapshot(), Before);
  EXPECT_FALSE(fs::exists(Backups)) << "not even the backup folder is made";
  nlohmann::json Doc = Boot({"delete", "1", "--dry-run", "--json"}).Json();
  EXPECT_EQ(Doc["dry_run"], true);
  EXPECT_TRUE(Doc["backup"].is_null());
  // Deleting entry 1 touches three variables: BootOrder loses the number, and Boot0001 and
  // BootNext go. A removed variable is reported with a null "new".
  ASSERT_EQ(Doc["changes"].size(), 3u) << Doc.dump(1);
  EXPECT_EQ(Doc["changes"][0], nlohmann::json::parse(R"({"variable": "BootOrder",
      "old": {"attributes": 7, "hex": "00000100"}, "new": {"attributes": 7, "hex": "0000"}})"));
  EXPECT_TRUE(Doc["changes"][2]["new"].is_null());
  EXPECT_EQ(Snapshot(), Before);
}

TEST_F(BootManageTest, JsonReportsTheChangeAndItsBackup) {
  Fixture();
  nlohmann::json Doc = Boot({"timeout", "3", "--json"}).Json();
  EXPECT_EQ(Doc["store"], Dir);
  EXPECT_EQ(Doc["dry_run"], false);
  EXPECT_EQ(Doc["backup"], Backups + "/000001-timeout");
  EXPECT_EQ(Doc["changes"], nlohmann::json::parse(R"([{"variable": "Timeout",
      "old": {"attributes": 7, "hex": "0500"}, "new": {"attributes": 7, "hex": "0300"}}])"));
  // The backup keeps the old file whole, attribute word included, under the name it has in the
  // store.
  EXPECT_EQ(ReadFile(Backups + "/000001-timeout/Timeout" + kGlobal), Variable(Hex("0500")));
}

// A session of every kind of change, undone step by step, ends byte for byte
// where it started; on the fixture and on a copy of examples/efivars.
TEST_F(BootManageTest, SessionUndoneStepByStepEndsWhereItStarted) {
  for (bool Example : {false, true}) {
    SCOPED_TRACE(Example ? "examples/efivars" : "fixture");
    fs::remove_all(Dir);
    // The records go too; otherwise the second round's final undo could find those of the first
    // instead of running out.
    fs::remove_all(Backups);
    if (Example) {
      // Dir was just removed, so the copy creates it. Without options, fs::copy takes the files
      // directly in the folder and does not descend into subfolders.
      fs::copy(std::string(FWT_SOURCE_DIR) + "/examples/efivars", Dir);
    } else {
      fs::create_directories(Dir);
      Fixture();
    }
    // The steps depend on one another: entry 9 must exist before it is moved, made next,
    // deactivated or edited. The closing delete then has an entry, an order and a BootNext to
    // change together, and a single undo must bring them all back.
    const std::vector<std::vector<std::string>> Session = {
        {"create", "-d", "new", "-p", "Pci(0x1F,0x2)/\\EFI\\new.efi", "--number", "9"},
        {"order", "--add", "9", "--last"},
        {"next", "9"},
        {"timeout", "1"},
        {"deactivate", "9"},
        {"edit", "9", "-d", "renamed", "--add-path", "Pci(0x1,0x0)"},
        {"delete", "9"},
    };
    // States[N] is the store before step N, counting from 0, so the seven steps leave eight
    // states.
    std::vector<Store> States = {Snapshot()};
    for (const std::vector<std::string> &Step : Session) {
      Outcome Result = Boot(Step);
      ASSERT_EQ(Result.Status, 0) << ::testing::PrintToString(Step) << Result.Err;
      States.push_back(Snapshot());
      // A step that changed nothing would still match its neighbour's state when undone, and so
      // would prove nothing.
      ASSERT_NE(States.back(), States[States.size() - 2]) << ::testing::PrintToString(Step);
    }
    // Testing before decrementing walks the unsigned index from 6 down to 0 without wrapping
    // inside the loop. Each plain undo takes the latest command not yet undone, so undoing step
    // index 6 must give States[6].
    for (size_t Step = Session.size(); Step-- > 0;) {
      Outcome Result = Boot({"undo"});
      ASSERT_EQ(Result.Status, 0) << Result.Err;
      EXPECT_EQ(Snapshot(), States[Step]) << "undo of step " << Step + 1;
    }
    EXPECT_EQ(Boot({"undo"}).Status, 1) << "everything is undone";
  }
}

TEST_F(BootManageTest, UndoRefusesAVariableChangedSinceUnlessForced) {
  Fixture();
  ASSERT_EQ(Boot({"timeout", "3"}).Status, 0);
  // The store now holds 9, neither the 3 that the command wrote nor the 5 it replaced, which is
  // how undo can tell that something else wrote since.
  Put("Timeout", Variable(Hex("0900")));
  Outcome Refused = Boot({"undo", "000001-timeout"});
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_TRUE(Contains(Refused.Err, "Timeout has changed since")) << Refused.Err;
  EXPECT_EQ(Snapshot()["Timeout"], Variable(Hex("0900")));
  // The refused attempt did not use up the record, so undo without a name finds it again. Forcing
  // restores the 5 from the backup and discards the 9.
  EXPECT_EQ(Boot({"undo", "--force"}).Status, 0);
  EXPECT_EQ(Snapshot()["Timeout"], Variable(Hex("0500")));
}

// The Nth store write fails (as a full store would) or reads back wrong: the
// variables written before it are put back, the backup holds the old values
// and undo restores exactly the starting store.
TEST_F(BootManageTest, FailedOrMismatchedWriteLeavesTheStoreWhole) {
  struct FaultCase {
    // Both count writes from 1, and 0 means no fault. Create writes the new entry first and
    // BootOrder second, so a fault at 2 leaves one earlier variable to put back and a fault at 1
    // leaves none. BootOrder's file is 4 + 3 * 2 = 10 bytes, so the differing byte 9, counted from
    // 0, is its last.
    int FailWrite, CorruptReadBack;
    const char *Message;
  };
  const FaultCase Cases[] = {
      {2, 0,
       "cannot write BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c: no space left in the firmware's "
       "variable store; the 1 variable written before it was put back"},
      {1, 0, "no space left in the firmware's variable store; nothing was changed"},
      {0, 2,
       "BootOrder-8be4df61-93ca-11d2-aa0d-00e098032b8c reads back differently from what was written: the "
       "bytes differ from byte 9 (10 bytes read, 10 written); the old value was put back; the 1 variable "
       "written before it was put back"},
  };
  for (const FaultCase &Case : Cases) {
    SCOPED_TRACE(Case.Message);
    fs::remove_all(Dir);
    fs::remove_all(Backups);
    fs::create_directories(Dir);
    Fixture();
    Store Original = Snapshot();
    // A command that succeeds comes first, so that record 000001 exists for the last undo to reach
    // past the failed 000002. Original and Before therefore differ in Timeout.
    ASSERT_EQ(Boot({"timeout", "9"}).Status, 0);
    Store Before = Snapshot();
    devpath::TestStoreFaults() = {Case.FailWrite, Case.CorruptReadBack};
    Outcome Result = Boot({"create", "-d", "new", "-p", "Pci(0x1F,0x2)"});
    // Cleared straight after the command under test, so that the undo commands below write without
    // faults.
    devpath::TestStoreFaults() = {};
    EXPECT_EQ(Result.Status, 1);
    EXPECT_TRUE(Contains(Result.Err, Case.Message)) << Result.Err;
    EXPECT_EQ(Snapshot(), Before);
    const std::string Record = Backups + "/000002-create";
    // The old value is in the record even though the command failed and was rolled back.
    EXPECT_EQ(ReadFile(Record + "/BootOrder" + kGlobal), Before["BootOrder"]);
    devpath::Bytes Manifest = ReadFile(Record + "/manifest.json");
    EXPECT_TRUE(Contains(std::string(Manifest.begin(), Manifest.end()), "\"state\": \"rolled back\""));
    Outcome Again = Boot({"undo", Record});
    EXPECT_EQ(Again.Status, 1);
    EXPECT_TRUE(Contains(Again.Err, "changed nothing: its command failed and was rolled back")) << Again.Err;
    // Undo passes over the rolled-back record to the command before it.
    EXPECT_EQ(Boot({"undo"}).Status, 0);
    EXPECT_EQ(Snapshot(), Original);
  }
}

// Also false when the file cannot be opened or its flags cannot be read, so true means the flag
// was really seen.
bool Immutable(const std::string &Path) {
  int Descriptor = open(Path.c_str(), O_RDONLY);
  int Flags = 0;
  bool Read = Descriptor >= 0 && ioctl(Descriptor, FS_IOC_GETFLAGS, &Flags) == 0;
  if (Descriptor >= 0) {
    close(Descriptor);
  }
  return Read && (Flags & FS_IMMUTABLE_FL) != 0;
}

// Both backends: a directory's temporary file and rename, and the in-place
// single write efivarfs needs; an immutable variable is written and stays
// immutable, and a deleted one is gone.
TEST_F(BootManageTest, ImmutableVariablesAreWrittenAndKeepTheirFlag) {
  for (bool InPlace : {false, true}) {
    SCOPED_TRACE(InPlace ? "in place" : "temporary file and rename");
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    Fixture();
    std::string Order = Dir + "/BootOrder" + kGlobal, Entry = Dir + "/Boot0001" + kGlobal;
    // If the second call fails, BootOrder may already be immutable; TearDown clears it before
    // removing the folder.
    if (!SetImmutable(Order, true) || !SetImmutable(Entry, true)) {
      GTEST_SKIP() << "the file system of " << Dir << " keeps no immutable flag, or the test is not root";
    }
    struct stat Was {};
    // The inode number tells the two ways of writing apart: a rename puts a new file under the
    // name, while an in-place write keeps the old one.
    stat(Order.c_str(), &Was);
    devpath::TestStoreFaults().InPlace = InPlace;
    Outcome Result = Boot({"order", "1,0"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(ReadFile(Order), Variable(Hex("01000000")));
    EXPECT_TRUE(Immutable(Order));
    struct stat Now {};
    stat(Order.c_str(), &Now);
    EXPECT_EQ(Now.st_ino == Was.st_ino, InPlace) << "in place keeps the file, a rename replaces it";
    // The delete must lift the flag from Boot0001 to remove it, and must also rewrite BootOrder,
    // which is still immutable.
    Result = Boot({"delete", "1"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_FALSE(fs::exists(Entry));
    // Undoes the delete alone; the earlier order command stays in force.
    EXPECT_EQ(Boot({"undo"}).Status, 0);
    EXPECT_EQ(ReadFile(Entry), kShell);
    EXPECT_FALSE(Immutable(Entry)) << "a restored file is a new one";
    // Without this the next pass could not remove the folder, since an immutable file cannot be
    // unlinked.
    SetImmutable(Order, false);
    devpath::TestStoreFaults().InPlace = false;
  }
}

// Runs the command in a child process whose own mount namespace has the store
// bind-mounted read-only over itself, as efivarfs is mounted over a firmware
// without run-time variable writes. Nullopt where the mount cannot be made
// (not root, or no mount namespaces).
std::optional<Outcome> OnReadOnlyMount(const std::string &Dir, const std::function<Outcome()> &Command) {
  int Pipe[2];
  if (pipe(Pipe) != 0) {
    return std::nullopt;
  }
  // The child does the mounting, so the parent's view of the store stays writable. The outcome
  // comes back through the pipe as the exit status, a newline and the error text, or as a lone "-"
  // when the mount failed.
  pid_t Child = fork();
  if (Child == 0) {
    close(Pipe[0]);
    // The order matters. The new namespace comes first, then its mounts are made private so that
    // nothing spreads back to the parent's. The bind turns the folder into a mount point, and a
    // separate remount makes it read-only, because Linux ignores the read-only flag on the first
    // bind call.
    bool Mounted = unshare(CLONE_NEWNS) == 0 &&
                   mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   mount(Dir.c_str(), Dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   mount(nullptr, Dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    std::string Report = Mounted ? "" : "-";
    if (Mounted) {
      Outcome Result = Command();
      Report = std::to_string(Result.Status) + "\n" + Result.Err;
    }
    ssize_t Written = write(Pipe[1], Report.data(), Report.size());
    // _exit skips the exit handlers and the flushing of output buffers copied from the parent,
    // which could otherwise print the same text twice.
    _exit(Written == ssize_t(Report.size()) ? 0 : 1);
  }
  // While the parent held the write end open, the read loop below would never see end of file.
  close(Pipe[1]);
  std::string Report;
  char Buffer[4096];
  // Reads to the end before waiting for the child: a report larger than the pipe's buffer would
  // otherwise block the child's write while the parent waited for it to exit. After a failed fork
  // no writer is left, so the loop ends at once.
  for (ssize_t Got; (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) {
    Report.append(Buffer, size_t(Got));
  }
  close(Pipe[0]);
  int Status = 0;
  // A report without a newline means the child ended before sending an outcome, so it counts as no
  // result.
  if (Child < 0 || waitpid(Child, &Status, 0) != Child || Report == "-" ||
      Report.find('\n') == std::string::npos) {
    return std::nullopt;
  }
  size_t Line = Report.find('\n');
  // Splits at the first newline, so "1\ndevpath: ..." becomes status 1 and the error text, which
  // may hold further newlines. Standard output is not sent, so that field is empty.
  return Outcome{std::stoi(Report.substr(0, Line)), "", Report.substr(Line + 1)};
}

// A read-only store is refused before anything is saved or written, with the
// reason; --dry-run still shows the change.
TEST_F(BootManageTest, ReadOnlyStoreIsRefusedWithTheReason) {
  Fixture();
  Store Before = Snapshot();
  std::optional<Outcome> Result = OnReadOnlyMount(Dir, [&] { return Boot({"timeout", "3"}); });
  if (!Result) {
    GTEST_SKIP() << "cannot mount " << Dir << " read-only in a mount namespace of its own (needs root)";
  }
  EXPECT_EQ(Result->Status, 1);
  EXPECT_EQ(Result->Err,
            "devpath: nothing was changed: the variable store " + Dir + " is mounted read-only\n");
  EXPECT_EQ(Snapshot(), Before);
  EXPECT_FALSE(fs::exists(Backups + "/000001-timeout")) << "no backup of a write that cannot happen";
  Result = OnReadOnlyMount(Dir, [&] { return Boot({"timeout", "3", "--dry-run"}); });
  // An assertion rather than a skip, because the first call has shown that the mount can be made
  // here.
  ASSERT_TRUE(Result);
  EXPECT_EQ(Result->Status, 0) << Result->Err;
}

TEST_F(BootManageTest, AHeldLockKeepsAnotherWriterOut) {
  Fixture();
  Store Before = Snapshot();
  int Held = open((Backups + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
  // flock locks belong to the open file, not the process, so this one also blocks a command that
  // opens the lock file anew within this same process.
  ASSERT_EQ(flock(Held, LOCK_EX), 0);
  Outcome Result = Boot({"timeout", "1", "--lock-wait", "0.1"});
  EXPECT_EQ(Result.Status, 1);
  EXPECT_TRUE(Contains(Result.Err, "another devpath command holds the lock")) << Result.Err;
  EXPECT_EQ(Snapshot(), Before);
  // Closing the descriptor releases the lock, so the next command succeeds even with no time to
  // wait.
  close(Held);
  EXPECT_EQ(Boot({"timeout", "1", "--lock-wait", "0"}).Status, 0);
}

TEST_F(BootManageTest, ListingIsOneLinePerEntryAndBootDirStillLists) {
  Fixture();
  // 0x100 lacks the active bit, so this entry is listed without the "*". Its data 2D 00 00 00 is
  // UTF-16 "-" with a terminator, shown as "data: -".
  Put("Boot0001", Variable(LoadOption(0x100, u"Shell", kShellPath, Hex("2D000000"))));
  Outcome Result = Command({"boot", Dir});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out,
            "BootCurrent: not set\nBootNext: 0001\nTimeout: 5 seconds\nBootOrder: 0000,0001\n"
            "Boot0000* Disk  Pci(0x1,0x2)\nBoot0001  Shell  Pci(0x1F,0x2)  data: -\n"
            "DriverOrder: 0000\nDriver0000* Drv  Pci(0x1,0x2)\n"
            "ConIn: not set\nConOut: not set\nErrOut: not set\n");
  // The two ways of naming the store must print the same text, and -v must work on either side of
  // the folder.
  EXPECT_EQ(Command({"boot", "list", "--efivars", Dir}).Out, Result.Out);
  EXPECT_EQ(Command({"boot", "list", Dir, "-v"}).Out, Command({"boot", "-v", Dir}).Out);
}

}  // namespace
