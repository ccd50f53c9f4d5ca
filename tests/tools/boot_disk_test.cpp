// devpath boot create with --disk, --part and --loader, and with --loader
// alone on a mounted partition: disks made here with sfdisk, each entry's
// path checked byte for byte against the table as sfdisk reads it back.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devpath_runner.h"
#include "mounts.h"

namespace {

using devpath::Bytes;
namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char *kEntry = "/Boot0000-8be4df61-93ca-11d2-aa0d-00e098032b8c";

// The command's output and exit status (standard error included).
std::string Shell(const std::string &Line, int &Status) {
  std::string Out;
  FILE *Pipe = popen((Line + " 2>&1").c_str(), "r");
  if (!Pipe) {
    Status = -1;
    return Out;
  }
  char Chunk[4096];
  for (size_t Read; (Read = fread(Chunk, 1, sizeof Chunk, Pipe)) > 0;) {
    Out.append(Chunk, Read);
  }
  Status = pclose(Pipe);
  return Out;
}

std::string Shell(const std::string &Line) {
  int Status = 0;
  std::string Out = Shell(Line, Status);
  EXPECT_EQ(Status, 0) << Line << "\n" << Out;
  return Out;
}

bool Have(const std::string &Program) {
  int Status = 0;
  Shell("command -v " + Program, Status);
  return Status == 0;
}

std::string Quoted(const std::string &Text) {
  return "'" + Text + "'";
}

void Put(Bytes &To, uint64_t Value, int Width) {
  for (int Index = 0; Index < Width; Index++) {
    To.push_back(uint8_t(Value >> (8 * Index)));
  }
}

// The partition of sfdisk's JSON whose device name ends in Number.
const Json *PartitionOf(const Json &Table, unsigned Number) {
  for (const Json &Each : Table["partitiontable"]["partitions"]) {
    std::string Node = Each["node"];
    size_t Digits = Node.find_last_not_of("0123456789") + 1;
    if (Node.substr(Digits) == std::to_string(Number)) {
      return &Each;
    }
  }
  return nullptr;
}

// The path an entry for partition Number should hold, from sfdisk's reading
// of the table: the hard-drive node, the loader's file-path node, the end.
Bytes ExpectedPath(const Json &Table, unsigned Number, const std::u16string &Loader) {
  const Json &Disk = Table["partitiontable"];
  const Json *Partition = PartitionOf(Table, Number);
  Bytes Path = {0x04, 0x01, 42, 0};
  Put(Path, Number, 4);
  Put(Path, Partition ? Partition->at("start").get<uint64_t>() : 0, 8);
  Put(Path, Partition ? Partition->at("size").get<uint64_t>() : 0, 8);
  if (Disk["label"] == "gpt") {
    std::string Hex = Partition ? Partition->at("uuid").get<std::string>() : "";
    std::erase(Hex, '-');
    Bytes Guid = devpath::ParseHex(Hex).Value;
    Guid.resize(16);
    // The first three fields are little-endian.
    std::reverse(Guid.begin(), Guid.begin() + 4);
    std::reverse(Guid.begin() + 4, Guid.begin() + 6);
    std::reverse(Guid.begin() + 6, Guid.begin() + 8);
    Path.insert(Path.end(), Guid.begin(), Guid.end());
    Path.insert(Path.end(), {2, 2});
  } else {
    Put(Path, std::stoull(Disk["id"].get<std::string>(), nullptr, 16), 4);
    Path.insert(Path.end(), 12, 0);
    Path.insert(Path.end(), {1, 1});
  }
  Path.insert(Path.end(), {0x04, 0x04});
  Put(Path, 4 + 2 * (Loader.size() + 1), 2);
  for (char16_t Unit : Loader + u'\0') {
    Put(Path, Unit, 2);
  }
  Path.insert(Path.end(), {0x7F, 0xFF, 0x04, 0x00});
  return Path;
}

class BootDiskTest : public DevpathTest {
 protected:
  void SetUp() override {
    DevpathTest::SetUp();
    for (const char *Program : {"sfdisk", "mkfs.fat", "mkfs.ext4"}) {
      if (!Have(Program)) {
        GTEST_SKIP() << Program << " is not installed (packages fdisk, dosfstools, e2fsprogs)";
      }
    }
    Dir = fs::canonical(Directory("disks")).string();
    Store = Dir + "/efivars";
    fs::create_directories(Store);
  }
  void TearDown() override {
    Held.clear();
    if (!Dir.empty()) {
      std::error_code Ignored;
      fs::remove_all(Dir, Ignored);
    }
    DevpathTest::TearDown();
  }

  // A sparse image of Size (truncate's form) with the sfdisk Script's table;
  // empty Script: no table.
  std::string Image(const std::string &Name, const std::string &Size, const std::string &Script) {
    std::string Path = Dir + "/" + Name;
    Shell("truncate -s " + Size + " " + Quoted(Path));
    if (!Script.empty()) {
      Shell("printf " + Quoted(Script) + " | sfdisk -q " + Quoted(Path));
    }
    return Path;
  }

  Json Table(const std::string &Disk) { return Json::parse(Shell("sfdisk --json " + Quoted(Disk))); }

  // Partition Number of the image formatted FAT or ext4 in place. FAT is made
  // apart and copied in: its hidden-sector count cannot hold a start past
  // 2^32 sectors.
  void Format(const std::string &Disk, unsigned Number, const std::string &Kind) {
    Json Read = Table(Disk);
    const Json *Partition = PartitionOf(Read, Number);
    ASSERT_TRUE(Partition) << Disk << " has no partition " << Number;
    uint64_t Start = Partition->at("start"), Kib = Partition->at("size").get<uint64_t>() / 2;
    std::string Fat = Quoted(Dir + "/fat.part");
    Shell(Kind == "fat" ? "rm -f " + Fat + " && mkfs.fat -C " + Fat + " " + std::to_string(Kib) +
                              " && dd if=" + Fat + " of=" + Quoted(Disk) + " bs=512 seek=" +
                              std::to_string(Start) + " conv=notrunc status=none && rm " + Fat
                        : "mkfs.ext4 -q -F -E offset=" + std::to_string(Start * 512) + " " + Quoted(Disk) +
                              " " + std::to_string(Kib) + "k");
  }

  Outcome Create(std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.begin(), {"boot", "create", "-d", "test"});
    Arguments.insert(Arguments.end(), {"--efivars", Store, "--backup-dir", Dir + "/backups"});
    return Command(Arguments);
  }

  // The first path of the entry create wrote.
  Bytes EntryPath() {
    devpath::Result<devpath::LoadOptionParts> Parts =
        devpath::SplitLoadOption(ReadFile(Store + kEntry), devpath::VariableFraming::Efivarfs);
    return Parts.Ok() && !Parts.Value.Paths.empty() ? Parts.Value.Paths[0] : Bytes{};
  }

  bool StoreEmpty() const { return fs::is_empty(Store); }

  // Undoes a setup step (a mount, a loop device) at the end of the test,
  // whatever its outcome; the latest first.
  struct Undo {
    std::string Line;
    ~Undo() {
      if (!Line.empty()) {
        int Ignored = 0;
        Shell(Line, Ignored);
      }
    }
  };
  void Later(const std::string &Line) {
    Held.insert(Held.begin(), std::make_unique<Undo>());
    Held.front()->Line = Line;
  }

  // The image attached as a loop device with its partitions (sfdisk's table
  // added by partx where the kernel does not read it); skips the test where
  // the machine has no loop devices for it.
  std::string Attach(const std::string &Image, const std::string &Extra = "") {
    int Status = 0;
    std::string Loop = Shell("losetup -f --show -P " + Extra + " " + Quoted(Image), Status);
    if (Status != 0) {
      return "";
    }
    Loop.erase(Loop.find_last_not_of('\n') + 1);
    Later("losetup -d " + Loop);
    std::string Name = fs::path(Loop).filename().string();
    if (!fs::exists("/sys/block/" + Name + "/" + Name + "p1")) {
      Shell("partx -a " + Loop, Status);
    }
    Settle();
    return Loop;
  }

  // Waits for udev, where it runs, to make the partitions' device nodes.
  static void Settle() {
    int Ignored = 0;
    Shell("! command -v udevadm || udevadm settle", Ignored);
  }

  // Device mounted at a new folder under the test's; empty, with the reason
  // in Why, when the machine cannot mount it.
  std::string MountAt(const std::string &Device, const std::string &Folder, std::string &Why,
                      const std::string &How = "", const std::string &Program = "mount") {
    std::string Point = Dir + "/" + Folder;
    fs::create_directories(Point);
    int Status = 0;
    Why = Shell(Program + " " + How + " " + Quoted(Device) + " " + Quoted(Point), Status);
    if (Status != 0) {
      return "";
    }
    Later("umount " + Quoted(Point));
    return Point;
  }

  // The FAT partition mounted by the kernel, or else by fusefat as a FUSE
  // block-device mount, whose files carry the partition's device number as
  // the kernel's do.
  std::string MountFat(const std::string &Device, std::string &Why) {
    std::string Point = MountAt(Device, "esp", Why, "-t vfat");
    if (Point.empty() && Have("fusefat")) {
      std::string Kernel = Why;
      Point = MountAt(Device, "esp", Why, "-o rw+,blkdev,fsname=" + Device, "fusefat");
      Why = Kernel + "; fusefat: " + Why;
    }
    return Point;
  }

  std::string Dir, Store;
  std::vector<std::unique_ptr<Undo>> Held;
};

// Each image's FAT partition, given with --disk and --part, becomes the HD
// node sfdisk reads back for it; odd starts and sizes, numbers with gaps, a
// start past 2^32 sectors, signatures with leading zeros.
struct DiskCase {
  const char *Name;
  const char *Size;
  const char *Script;
  unsigned Part;
};
const DiskCase kDisks[] = {
    {"gpt-three", "64M",
     "label: gpt\nstart=2048,size=4096\nstart=6145,size=9999,type=uefi\nstart=20000,size=5000\n", 2},
    {"gpt-gaps", "64M",
     "label: gpt\ndisk.img1:start=2048,size=8192\ndisk.img7:start=16383,size=20001,type=uefi\n", 7},
    {"gpt-past-2tib", "2100G", "label: gpt\nstart=2048,size=8192\nstart=4294967303,size=12345,type=uefi\n",
     2},
    {"mbr-primary", "64M",
     "label: dos\nlabel-id: 0xDEADBEEF\nstart=63,size=4000,type=83\nstart=4100,size=8191,type=ef\n", 2},
    {"mbr-leading-zeros", "64M",
     "label: dos\nlabel-id: 0x000000AB\nstart=2048,size=4096,type=83\nstart=6144,size=4096,type=83\n"
     "start=10240,size=10001,type=c\n",
     3},
};

TEST_F(BootDiskTest, DiskPartitionBecomesTheHardDriveNodeOfItsTable) {
  for (const DiskCase &Case : kDisks) {
    SCOPED_TRACE(Case.Name);
    fs::remove_all(Store);
    fs::create_directories(Store);
    std::string Disk = Image("disk.img", Case.Size, Case.Script);
    Format(Disk, Case.Part, "fat");
    Outcome Made =
        Create({"--disk", Disk, "--part", std::to_string(Case.Part), "--loader", "\\EFI\\BOOT\\BOOTX64.EFI"});
    ASSERT_EQ(Made.Status, 0) << Made.Err;
    EXPECT_EQ(devpath::ToHex(EntryPath()),
              devpath::ToHex(ExpectedPath(Table(Disk), Case.Part, u"\\EFI\\BOOT\\BOOTX64.EFI")));
    fs::remove(Disk);
  }
}

TEST_F(BootDiskTest, LoaderInsideThePartitionTakesEitherSeparator) {
  std::string Disk = Image("disk.img", "64M", "label: gpt\nstart=2048,size=8192\n");
  Format(Disk, 1, "fat");
  Outcome Made = Create({"--disk", Disk, "--part", "1", "--loader", "/EFI/debian/shimx64.efi"});
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  EXPECT_EQ(devpath::ToHex(EntryPath()),
            devpath::ToHex(ExpectedPath(Table(Disk), 1, u"\\EFI\\debian\\shimx64.efi")));
}

// What is refused, with the reason, and leaves the store as it was.
struct Refusal {
  const char *Disk;  // an image of the fixture
  const char *Part;
  const char *Loader;
  int Status;
  const char *Says;  // DIR: the test's folder
};
const Refusal kRefusals[] = {
    {"zero.img", "1", "\\EFI\\x.efi", 1, "has no partition table"},
    {"sun.img", "1", "\\EFI\\x.efi", 1, "partition table of type sun: a boot entry needs a GPT or MBR disk"},
    {"gpt.img", "4", "\\EFI\\x.efi", 1, "there is no partition 4 on DIR/gpt.img (GPT): it has 1, 2, 3"},
    {"gpt.img", "2", "\\EFI\\x.efi", 1,
     "2 of DIR/gpt.img holds no file system libblkid knows, so no FAT one"},
    {"gpt.img", "3", "\\EFI\\x.efi", 1, "holds ext4, not FAT"},
    {"mbr.img", "2", "\\EFI\\x.efi", 1, "is an extended partition"},
    {"mbr.img", "5", "\\EFI\\x.efi", 1, "is a logical partition"},
    {"short.img", "1", "\\EFI\\x.efi", 1, "runs past the end of its disk"},
    {"protective.img", "1", "\\EFI\\x.efi", 1, "has no partition table"},  // a GPT lost
    {"missing.img", "1", "\\EFI\\x.efi", 1, "cannot read"},
    {".", "1", "\\EFI\\x.efi", 1, "is neither a block device nor a disk image"},
    {"gpt.img", "1", "EFI\\x.efi", 1, "is not a path from the partition's root"},
    {"gpt.img", "1", "", 1, "is not a path from the partition's root"},
    {"gpt.img", "1", "\\EFI\\", 1, "has an empty name"},
    {"gpt.img", "1", "\\EFI\\\\x.efi", 1, "has an empty name"},
    {"gpt.img", "1", "\\EFI\\..\\x.efi", 1, "has a \"..\" name"},
    {"gpt.img", "1", "\\EFI\\a*b.efi", 1, "holds '*', which no FAT name holds"},
    {"gpt.img", "1", "\\EFI\\a:b.efi", 1, "holds ':'"},
    {"gpt.img", "1", "\\EFI\\a,b.efi", 1, "holds ',', which the device-path text reads as its own syntax"},
    {"gpt.img", "1", "\\EFI\\a(1).efi", 1, "holds '('"},
    {"gpt.img", "1", "\\EFI\\a\tb.efi", 1, "holds a control character"},
    {"gpt.img", "1", "\\EFI\\\xff.efi", 1, "is not UTF-8"},
    {"gpt.img", "0", "\\EFI\\x.efi", 2, "--part"},
};

TEST_F(BootDiskTest, RefusesWhatNoHardDriveNodeNamesAndChangesNothing) {
  Image("zero.img", "8M", "");
  Image("sun.img", "64M", "label: sun\n,8192\n");
  std::string Gpt = Image("gpt.img", "64M",
                          "label: gpt\nstart=2048,size=8192\nstart=10240,size=8192\n"
                          "start=18432,size=8192\n");
  Format(Gpt, 1, "fat");
  Format(Gpt, 3, "ext4");
  std::string Mbr = Image("mbr.img", "64M",
                          "label: dos\nstart=2048,size=8192,type=c\nstart=10240,size=30000,type=5\n"
                          "start=12288,size=8192,type=c\n");
  Format(Mbr, 1, "fat");
  Format(Mbr, 5, "fat");
  std::string Short = Image("short.img", "64M", "label: dos\nstart=2048,size=100000,type=c\n");
  Shell("truncate -s 32M " + Quoted(Short));
  Image("protective.img", "64M", "label: dos\nstart=1,size=131071,type=ee\n");
  for (const Refusal &Case : kRefusals) {
    SCOPED_TRACE(std::string(Case.Disk) + " " + Case.Part + " " + Case.Loader);
    Outcome Made = Create({"--disk", Dir + "/" + Case.Disk, "--part", Case.Part, "--loader", Case.Loader});
    EXPECT_EQ(Made.Status, Case.Status);
    std::string Says = Case.Says;
    if (size_t At = Says.find("DIR"); At != std::string::npos) {
      Says.replace(At, 3, Dir);
    }
    EXPECT_TRUE(Contains(Made.Err, Says)) << Made.Err;
    EXPECT_TRUE(Case.Status != 1 || Contains(Made.Err, "nothing was changed")) << Made.Err;
    EXPECT_TRUE(StoreEmpty());
  }
}

TEST_F(BootDiskTest, OptionsThatDoNotGoTogetherAreUsageErrors) {
  const std::vector<std::vector<std::string>> Cases = {
      {},
      {"--disk", "x.img", "--loader", "\\a"},
      {"--disk", "x.img", "--part", "1"},
      {"--part", "1", "--loader", "/a"},
      {"--loader", "/a", "-p", "Pci(0x1,0x0)"},
  };
  for (const std::vector<std::string> &Arguments : Cases) {
    EXPECT_EQ(Create(Arguments).Status, 2);
  }
  EXPECT_TRUE(StoreEmpty());
}

// boot edit --loader puts the built path in place of the entry's first.
TEST_F(BootDiskTest, EditReplacesTheFirstPath) {
  std::string Disk = Image("disk.img", "64M", "label: gpt\nstart=4096,size=8192\n");
  Format(Disk, 1, "fat");
  ASSERT_EQ(Create({"-p", "Pci(0x1,0x0)", "-p", "Pci(0x2,0x0)"}).Status, 0);
  Outcome Edited = Command({"boot", "edit", "0000", "--disk", Disk, "--part", "1", "--loader", "\\EFI\\x.efi",
                            "--efivars", Store, "--backup-dir", Dir + "/backups"});
  ASSERT_EQ(Edited.Status, 0) << Edited.Err;
  devpath::Result<devpath::LoadOptionParts> Parts =
      devpath::SplitLoadOption(ReadFile(Store + kEntry), devpath::VariableFraming::Efivarfs);
  ASSERT_TRUE(Parts.Ok());
  ASSERT_EQ(Parts.Value.Paths.size(), 2u);
  EXPECT_EQ(devpath::ToHex(Parts.Value.Paths[0]),
            devpath::ToHex(ExpectedPath(Table(Disk), 1, u"\\EFI\\x.efi")));
  EXPECT_EQ(devpath::ToHex(Parts.Value.Paths[1]), "0101060000027FFF0400");  // Pci(0x2,0x0)
}

// The loop devices and mounts below need root; a machine that cannot make
// one skips the test and says what failed.
#define NEED_ROOT()                                           \
  if (getuid() != 0) {                                        \
    GTEST_SKIP() << "needs root for loop devices and mounts"; \
  }

TEST_F(BootDiskTest, MountedLoaderOffAFatPartitionIsRefused) {
  NEED_ROOT();
  std::string Disk =
      Image("disk.img", "64M", "label: gpt\nstart=2048,size=8192,type=uefi\nstart=10240,size=8192\n");
  Format(Disk, 2, "ext4");
  std::string Whole = Image("whole.img", "16M", "");
  Shell("mkfs.ext4 -q -F " + Quoted(Whole));
  std::string Loop = Attach(Disk), WholeLoop = Attach(Whole);
  if (Loop.empty() || WholeLoop.empty()) {
    GTEST_SKIP() << "no loop device could be attached (losetup failed)";
  }
  std::string Why, Ext = MountAt(Loop + "p2", "ext4", Why), Plain = MountAt(WholeLoop, "whole", Why);
  std::string Memory = Ext.empty() || Plain.empty() ? "" : MountAt("tmpfs", "tmpfs", Why, "-t tmpfs");
  if (Memory.empty()) {
    GTEST_SKIP() << "cannot mount the test's file systems: " << Why;
  }
  for (const std::string &Folder : {Ext, Plain, Memory}) {
    Shell("mkdir -p " + Quoted(Folder + "/EFI/test") + " && touch " + Quoted(Folder + "/EFI/test/boot.efi"));
  }
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {Ext + "/EFI/test/boot.efi",
       "is on " + Loop + "p2, but partition 2 of " + Loop + " holds ext4, not FAT"},
      {Plain + "/EFI/test/boot.efi",
       "is on " + WholeLoop + " (ext4 mounted at " + Plain + "), which is not a partition"},
      {Memory + "/EFI/test/boot.efi", "is on tmpfs mounted at " + Memory + ", not on a disk partition"},
      {Ext + "/EFI/test", "is not a regular file"},
      {Ext + "/EFI/test/none.efi", "cannot find"},
  };
  for (const auto &[Loader, Says] : Cases) {
    Outcome Made = Create({"--loader", Loader});
    EXPECT_EQ(Made.Status, 1) << Loader;
    EXPECT_TRUE(Contains(Made.Err, Says) && Contains(Made.Err, "nothing was changed")) << Made.Err;
  }
  // The place is found on any file system, through a bind mount of a folder too.
  std::string Bound = MountAt(Ext + "/EFI", "bound", Why, "--bind");
  ASSERT_FALSE(Bound.empty()) << Why;
  for (const std::string &Loader : {Ext + "/EFI/test/boot.efi", Bound + "/test/../test/boot.efi"}) {
    std::string Error;
    std::optional<devpath::FilePlace> Place = devpath::LocateFile(Loader, Error);
    ASSERT_TRUE(Place) << Error;
    Json Read = Table(Disk);
    const Json *Partition = PartitionOf(Read, 2);
    EXPECT_EQ(Place->Disk, Loop);
    EXPECT_EQ(Place->Partition, Loop + "p2");
    EXPECT_EQ(Place->Number, 2u);
    EXPECT_EQ(Place->Start, Partition->at("start").get<uint64_t>());
    EXPECT_EQ(Place->Size, Partition->at("size").get<uint64_t>());
    EXPECT_EQ(Place->Inside, "/EFI/test/boot.efi");
  }
  // A table changed under the kernel's partitions is refused.
  Shell("printf " + Quoted("label: gpt\nstart=2048,size=8192\nstart=10240,size=4096\n") +
        " | sfdisk -q --force --no-reread --no-tell-kernel " + Loop);
  Outcome Stale = Create({"--loader", Ext + "/EFI/test/boot.efi"});
  EXPECT_EQ(Stale.Status, 1);
  EXPECT_TRUE(
      Contains(Stale.Err, "starts at sector 10240 and holds 8192, but partition 2 of the table on " + Loop +
                              " starts at 10240 and holds 4096: the table changed since the kernel read it"))
      << Stale.Err;
  EXPECT_TRUE(StoreEmpty());
}

TEST_F(BootDiskTest, MountedFatLoaderBecomesItsPartitionsEntry) {
  NEED_ROOT();
  std::string Disk =
      Image("disk.img", "64M", "label: gpt\nstart=2048,size=4096\nstart=6145,size=10001,type=uefi\n");
  Format(Disk, 2, "fat");
  std::string Loop = Attach(Disk);
  if (Loop.empty()) {
    GTEST_SKIP() << "no loop device could be attached (losetup failed)";
  }
  std::string Why, Fat = MountFat(Loop + "p2", Why);
  if (Fat.empty()) {
    GTEST_SKIP() << "this machine cannot mount FAT (no vfat in the kernel, no fusefat), so the mounted FAT "
                    "cases did not run: "
                 << Why;
  }
  Shell("mkdir -p " + Quoted(Fat + "/EFI/debian") + " && touch " + Quoted(Fat + "/EFI/debian/shimx64.efi"));
  Outcome Made = Create({"--loader", Fat + "/EFI/debian/shimx64.efi"});
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  EXPECT_EQ(devpath::ToHex(EntryPath()),
            devpath::ToHex(ExpectedPath(Table(Disk), 2, u"\\EFI\\debian\\shimx64.efi")));
  // With --disk, a mounted partition must hold the loader.
  fs::remove(Store + kEntry);
  Outcome Missing = Create({"--disk", Loop, "--part", "2", "--loader", "\\EFI\\debian\\grubx64.efi"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_TRUE(Contains(Missing.Err, "is not on partition 2 of " + Loop + ", which is mounted"))
      << Missing.Err;
  EXPECT_EQ(Create({"--disk", Loop, "--part", "2", "--loader", "\\EFI\\debian\\shimx64.efi"}).Status, 0);
}

// On a block device of 4096-byte sectors the node counts 4096-byte blocks,
// as sfdisk does on it.
TEST_F(BootDiskTest, BlockDeviceCountsItsLogicalBlocks) {
  NEED_ROOT();
  std::string Disk = Image("4k.img", "64M", "");
  std::string Loop = Attach(Disk, "-b 4096");
  if (Loop.empty()) {
    GTEST_SKIP() << "no loop device of 4096-byte sectors could be attached (losetup -b 4096 failed)";
  }
  Shell("printf " + Quoted("label: gpt\nstart=257,size=2047,type=uefi\n") + " | sfdisk -q " + Loop);
  int Ignored = 0;
  Shell("partx -a " + Loop, Ignored);
  Settle();
  Shell("mkfs.fat " + Loop + "p1");
  Json Sectors = Table(Loop);
  ASSERT_EQ(Sectors["partitiontable"]["sectorsize"], 4096);
  Outcome Made = Create({"--disk", Loop, "--part", "1", "--loader", "\\EFI\\x.efi"});
  ASSERT_EQ(Made.Status, 0) << Made.Err;
  EXPECT_EQ(devpath::ToHex(EntryPath()), devpath::ToHex(ExpectedPath(Sectors, 1, u"\\EFI\\x.efi")));
}

}  // namespace
