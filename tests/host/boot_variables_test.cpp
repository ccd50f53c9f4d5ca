// ReadBootVariables on the example store and on a store with a problem of
// each kind the listing reports in place.
#include "boot_variables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace {

// Lower-case spelling of the GUID that ends each variable's file name. Where a test makes a twin,
// it spells the same GUID in capitals, so the two names differ only in case.
constexpr const char *kGuid = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

TEST(BootVariables, ExampleStore) {
  devpath::Result<devpath::BootListing> Read =
      devpath::ReadBootVariables(std::string(FWT_SOURCE_DIR) + "/examples/efivars");
  ASSERT_TRUE(Read.Ok());
  const devpath::BootListing &L = Read.Value;
  EXPECT_EQ(L.BootCurrent, 0u);
  EXPECT_EQ(L.BootNext, std::nullopt);
  EXPECT_EQ(L.Timeout, 5u);
  // The Boot entries below follow this order and not their numbers: index 2 is Boot0003.
  EXPECT_EQ(L.BootOrder, (std::vector<unsigned>{0, 1, 3, 2}));
  ASSERT_EQ(L.Boot.size(), 4u);
  EXPECT_EQ(L.Boot[0].Option->Description, u"debian");
  // Positions count from 1, so index 1 has position 2.
  EXPECT_EQ(L.Boot[1].OrderPosition, 2u);
  // A number that BootOrder names without a variable still takes its entry, with the reason in
  // Error.
  EXPECT_EQ(L.Boot[2].Error->Message, "named in BootOrder, but there is no Boot0003 variable");
  EXPECT_EQ(L.Boot[3].Error->Offset, 24u);
  EXPECT_FALSE(L.ConIn.has_value());
  EXPECT_EQ(L.ConOut->Path->Utf8Text(),
            "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/"
            "Uart(115200,8,N,1)");
  EXPECT_EQ(L.Problems.size(), 2u);
}

class BootVariablesStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps runs at the same time apart. Tests within one process get the same
    // name, so TearDown has to remove the directory before the next one starts.
    Directory = std::filesystem::temp_directory_path() /
                ("boot_variables_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + std::to_string(getpid()));
    std::filesystem::create_directories(Directory);
  }
  void TearDown() override { std::filesystem::remove_all(Directory); }

  void Variable(const std::string &Name, const std::string &Bytes) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the store is read. Bytes is written as it stands: the caller supplies the 4-byte
    // attribute prefix.
    std::ofstream(Directory / (Name + kGuid), std::ios::binary) << Bytes;
  }

  std::filesystem::path Directory;
};

TEST_F(BootVariablesStore, EveryProblemInItsPlace) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes; as a plain literal the string would end after \x07. The
  // prefix takes 4 of the 8 bytes, which leaves 4 for a 2-byte value.
  Variable("BootCurrent", "\x07\0\0\0\x01\0\0\0"s);
  Variable("Timeout", "\x07\0"s);
  // Five bytes follow the prefix, so the order is rejected as a whole: the repeated 0001 in it
  // draws no message of its own.
  Variable("BootOrder", "\x07\0\0\0\x01\0\x01\0\x05"s);
  Variable("DriverOrder", "\x07\0\0\0\x02\0\x02\0"s);
  // A plain open of a FIFO for reading waits for a writer, and there is none here, so reading it
  // like a file would hang the test.
  ASSERT_EQ(mkfifo((Directory / ("Driver0002"s + kGuid)).c_str(), 0600), 0);
  Variable("SysPrep0003", "\x07\0\0\0\x01"s);
  Variable("ErrOut", "\x07\0\0\0\x01\x01\x06"s);
  Variable("ConOut", "");
  // Both ConOut files must exist side by side, which needs a file system that tells case apart.
  std::ofstream Twin(Directory / "ConOut-8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
  devpath::Result<devpath::BootListing> Read = devpath::ReadBootVariables(Directory.string());
  ASSERT_TRUE(Read.Ok());
  const devpath::BootListing &L = Read.Value;
  std::string Fifo = (Directory / ("Driver0002"s + kGuid)).string();
  // Comparing the whole vector fixes the order too: ErrOut was written before ConOut but is
  // reported after it.
  EXPECT_EQ(
      L.Problems,
      (std::vector<std::string>{
          "BootCurrent: 4 bytes where 2 belong",
          "Timeout: 2 bytes, without the 4-byte attribute prefix",
          "BootOrder: 5 bytes, not a whole number of 2-byte values",
          "DriverOrder: names 0002 2 times; Driver0002 is listed once, at position 1",
          "Driver0002: cannot be read: " + Fifo + " is a FIFO, not a regular file",
          std::string("SysPrep0003: broken: load option of 1 bytes is shorter than its 6-byte header ") +
              "(attributes, file-path-list length)",
          std::string("ConOut: cannot be read: 2 files hold it, their GUIDs differing only in case ") +
              "(ConOut-8BE4DF61-93CA-11D2-AA0D-00E098032B8C, ConOut-8be4df61-93ca-11d2-aa0d-00e098032b8c); " +
              "none is read",
          "ErrOut: broken: node 1 at byte offset 4 (0x4): 3 bytes left, a node header needs 4",
      }));
  // This asks whether the optionals hold a value; a stored 0 would count as present.
  EXPECT_FALSE(L.BootCurrent || L.Timeout || L.BootOrder);
  EXPECT_EQ(L.Driver.size(), 1u);
  EXPECT_EQ(L.SysPrep[0].OrderPosition, std::nullopt);
  // Offsets count from the start of the file, so the path begins at 4, after the prefix.
  EXPECT_EQ(L.ErrOut->Error->Offset, 4u);
}

// Beside its message each problem keeps its kind, which the listing shows
// in place ("malformed: ..."), and a duplicate in an order stays with the
// entry it names.
TEST_F(BootVariablesStore, ProblemsKeepTheirKind) {
  using namespace std::string_literals;
  using Kind = devpath::VariableProblem::Kind;
  Variable("BootNext", "\x07\0\0\0\x01"s);
  ASSERT_EQ(mkfifo((Directory / ("Timeout"s + kGuid)).c_str(), 0600), 0);
  // The values 1, 2, 1 name two variables, hence two entries below.
  Variable("BootOrder", "\x07\0\0\0\x01\0\x02\0\x01\0"s);
  Variable("Boot0001", "\x07\0\0\0\x01"s);
  // Two bytes cannot hold the prefix, which is Malformed. ErrOut below has its prefix and then a
  // path that does not decode, which is Broken.
  Variable("ConIn", "\x07\0"s);
  Variable("ErrOut", "\x07\0\0\0\x01\x01\x06"s);
  devpath::Result<devpath::BootListing> Read = devpath::ReadBootVariables(Directory.string());
  ASSERT_TRUE(Read.Ok());
  const devpath::BootListing &L = Read.Value;
  // BootCurrent is not set in this store, and absence alone is no error.
  EXPECT_FALSE(L.BootCurrentError.has_value());
  EXPECT_EQ(L.BootNextError->What, Kind::Malformed);
  EXPECT_EQ(L.BootNextError->Message, "1 bytes, not a whole number of 2-byte values");
  EXPECT_EQ(L.TimeoutError->What, Kind::Unreadable);
  ASSERT_EQ(L.Boot.size(), 2u);
  EXPECT_EQ(L.Boot[0].Error->What, Kind::Broken);
  EXPECT_EQ(L.Boot[0].OrderWarning, "names 0001 2 times; Boot0001 is listed once, at position 1");
  EXPECT_EQ(L.Boot[1].Error->What, Kind::Missing);
  EXPECT_EQ(L.Boot[1].OrderWarning, std::nullopt);
  EXPECT_EQ(L.ConIn->Error->What, Kind::Malformed);
  EXPECT_EQ(L.ErrOut->Error->What, Kind::Broken);
}

// An overlay is read as the store a change would leave: its variables stand
// for their files (case twins included), and one it removes is not set.
TEST_F(BootVariablesStore, AnOverlayStandsForTheFiles) {
  using namespace std::string_literals;
  Variable("BootOrder", "\x07\0\0\0\x01\0"s);
  Variable("Timeout", "\x07\0\0\0\x05\0"s);
  Variable("BootNext", "\x07\0\0\0\x01\0"s);
  // Read from the files, this twin would make BootNext unreadable, like ConOut in the test above.
  std::ofstream(Directory / "BootNext-8BE4DF61-93CA-11D2-AA0D-00E098032B8C") << "";
  // Overlay bytes carry the attribute prefix just as a file does; nullopt marks a removed
  // variable.
  devpath::VariableOverlay Overlay{{"BootOrder", devpath::Bytes{7, 0, 0, 0, 2, 0}},
                                   {"BootNext", devpath::Bytes{7, 0, 0, 0, 2, 0}},
                                   {"Timeout", std::nullopt}};
  devpath::Result<devpath::BootListing> Read = devpath::ReadBootVariables(Directory.string(), {}, &Overlay);
  ASSERT_TRUE(Read.Ok());
  const devpath::BootListing &L = Read.Value;
  EXPECT_EQ(L.BootOrder, std::vector<unsigned>{2});
  EXPECT_EQ(L.BootNext, 2u);
  EXPECT_FALSE(L.Timeout || L.TimeoutError);
  // The file's order names 0001, which has no variable either. Its absence from the list shows
  // that the replaced order is not consulted.
  EXPECT_EQ(L.Problems,
            std::vector<std::string>{"Boot0002: named in BootOrder, but there is no Boot0002 variable"});

  // With no file behind it, the overlay's variable is added rather than swapped in.
  std::filesystem::path Empty = Directory / "empty";
  std::filesystem::create_directory(Empty);
  devpath::VariableOverlay Created{{"Timeout", devpath::Bytes{7, 0, 0, 0, 3, 0}}};
  Read = devpath::ReadBootVariables(Empty.string(), {}, &Created);
  ASSERT_TRUE(Read.Ok());
  EXPECT_EQ(Read.Value.Timeout, 3u);
  EXPECT_TRUE(Read.Value.Problems.empty());
}

TEST(BootVariables, AnUnreadableDirectoryFails) {
  devpath::Result<devpath::BootListing> Read = devpath::ReadBootVariables("/nonexistent/efivars");
  ASSERT_FALSE(Read.Ok());
  // rfind from position 0 is a starts-with check; the system's reason after the colon is left
  // open.
  EXPECT_EQ(Read.Error->Message.rfind("cannot read the directory /nonexistent/efivars: ", 0), 0u);
}

}  // namespace
