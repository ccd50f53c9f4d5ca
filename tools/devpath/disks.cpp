// Reads a disk's partition table and a partition's file-system type through
// libblkid, which reports starts and sizes in 512-byte sectors whatever the
// disk's logical block size.
#include "disks.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace devpath {

namespace {

struct ProbeRelease {
  void operator()(blkid_struct_probe *Probe) const { blkid_free_probe(Probe); }
};
using Probe = std::unique_ptr<blkid_struct_probe, ProbeRelease>;

struct Descriptor {
  int Number = -1;
  ~Descriptor() {
    if (Number >= 0) {
      close(Number);
    }
  }
};

std::string Reason(const std::string &What) {
  return What + ": " + std::strerror(errno);
}

// Stat before open, so that a FIFO named as the disk is refused rather than
// waited on.
bool OpenDisk(const std::string &Disk, Descriptor &Into, std::string &Error) {
  struct stat Info {};
  if (stat(Disk.c_str(), &Info) != 0) {
    Error = Reason("cannot read " + Disk);
    return false;
  }
  if (!S_ISBLK(Info.st_mode) && !S_ISREG(Info.st_mode)) {
    Error = Disk + " is neither a block device nor a disk image";
    return false;
  }
  Into.Number = open(Disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Into.Number < 0) {
    Error = Reason("cannot read " + Disk);
    return false;
  }
  return true;
}

// A probe of Size bytes of the disk from Offset (0, 0: the whole disk).
Probe ProbeOf(int Disk, uint64_t Offset, uint64_t Size) {
  Probe Made(blkid_new_probe());
  if (Made && blkid_probe_set_device(Made.get(), Disk, blkid_loff_t(Offset), blkid_loff_t(Size)) != 0) {
    Made.reset();
  }
  return Made;
}

std::string Upper(std::string Text) {
  for (char &Each : Text) {
    Each = char(std::toupper(static_cast<unsigned char>(Each)));
  }
  return Text;
}

// A GUID in its 36-character form, or 8 hex digits for an MBR signature; an
// all-zero GUID names no partition.
bool WellFormed(const std::string &Signature, bool Gpt) {
  bool Zero = true;
  for (size_t Index = 0; Index < Signature.size(); Index++) {
    bool Dash = Gpt && (Index == 8 || Index == 13 || Index == 18 || Index == 23);
    if (Dash ? Signature[Index] != '-' : !std::isxdigit(static_cast<unsigned char>(Signature[Index]))) {
      return false;
    }
    Zero = Zero && (Dash || Signature[Index] == '0');
  }
  return Signature.size() == (Gpt ? 36u : 8u) && !(Gpt && Zero);
}

// The table of the whole disk: "gpt" or "dos", the only kinds a hard-drive
// node names.
// blkid_probe_get_partitions probes again on each call, so the list is read
// once, here.
blkid_parttable ReadTable(blkid_probe Disk, const std::string &Name, blkid_partlist &List,
                          std::string &Error) {
  blkid_probe_enable_superblocks(Disk, 0);
  blkid_probe_enable_partitions(Disk, 1);
  int Found = blkid_do_safeprobe(Disk);
  List = Found == 0 ? blkid_probe_get_partitions(Disk) : nullptr;
  blkid_parttable Table = List ? blkid_partlist_get_table(List) : nullptr;
  if (Found == -2) {
    Error = Name + " carries the signatures of more than one partition table (wipefs -n lists them)";
  } else if (Found < 0) {
    Error = Reason("cannot read the partition table of " + Name);
  } else if (!Table) {
    Error = Name + " has no partition table (for a partition, give its disk and --part)";
  } else if (std::strcmp(blkid_parttable_get_type(Table), "gpt") != 0 &&
             std::strcmp(blkid_parttable_get_type(Table), "dos") != 0) {
    Error = Name + " has a partition table of type " + blkid_parttable_get_type(Table) +
            ": a boot entry needs a GPT or MBR disk";
  } else {
    return Table;
  }
  return nullptr;
}

// Partition Number of the table itself (not of a table nested in one of its
// partitions); null with the numbers there are.
blkid_partition FindPartition(blkid_partlist List, blkid_parttable Table, unsigned Number,
                              std::string &Numbers) {
  blkid_partition Found = nullptr;
  for (int Index = 0; Index < blkid_partlist_numof_partitions(List); Index++) {
    blkid_partition Each = blkid_partlist_get_partition(List, Index);
    if (blkid_partition_get_table(Each) != Table) {
      continue;
    }
    int Partno = blkid_partition_get_partno(Each);
    Numbers += (Numbers.empty() ? "" : ", ") + std::to_string(Partno);
    if (Partno > 0 && unsigned(Partno) == Number) {
      Found = Each;
    }
  }
  return Found;
}

// Refuses what no hard-drive node can name well; empty when the partition fits.
std::string Unfit(blkid_partition Partition, uint64_t DiskSectors, const std::string &Name) {
  blkid_loff_t Start = blkid_partition_get_start(Partition), Size = blkid_partition_get_size(Partition);
  if (blkid_partition_is_extended(Partition)) {
    return Name + " is an extended partition, a container of logical ones";
  }
  // A hard-drive node of an MBR disk names one of its four primary entries.
  if (blkid_partition_is_logical(Partition)) {
    return Name + " is a logical partition; firmware finds MBR partitions 1 to 4 only";
  }
  if (Start < 0 || Size <= 0 || uint64_t(Size) > DiskSectors ||
      uint64_t(Start) > DiskSectors - uint64_t(Size)) {
    return Name + " runs past the end of its disk (sectors " + std::to_string(Start) + " to " +
           std::to_string(Start + Size) + " of " + std::to_string(DiskSectors) + "; a truncated image?)";
  }
  return "";
}

// The file-system type libblkid finds in the partition's bytes, empty when
// it finds none; false with Error when it cannot read them or finds more
// than one.
bool FileSystemType(int Disk, uint64_t Offset, uint64_t Size, const std::string &Name, std::string &Type,
                    std::string &Error) {
  Probe Contents = ProbeOf(Disk, Offset, Size);
  if (!Contents) {
    Error = Reason("cannot probe " + Name);
    return false;
  }
  blkid_probe_enable_partitions(Contents.get(), 0);
  blkid_probe_enable_superblocks(Contents.get(), 1);
  blkid_probe_set_superblocks_flags(Contents.get(), BLKID_SUBLKS_TYPE);
  int Found = blkid_do_safeprobe(Contents.get());
  const char *Value = nullptr;
  if (Found == 0 && blkid_probe_lookup_value(Contents.get(), "TYPE", &Value, nullptr) == 0 && Value) {
    Type = Value;
  }
  if (Found == -2) {
    Error = Name + " carries the signatures of more than one file system";
  } else if (Found < 0) {
    Error = Reason("cannot read " + Name);
  }
  return Found >= 0;
}

}  // namespace

std::optional<DiskPartition> ReadPartition(const std::string &Disk, unsigned Number, std::string &Error) {
  Descriptor File;
  if (!OpenDisk(Disk, File, Error)) {
    return std::nullopt;
  }
  Probe Whole = ProbeOf(File.Number, 0, 0);
  if (!Whole) {
    Error = Reason("cannot probe " + Disk);
    return std::nullopt;
  }
  blkid_partlist List = nullptr;
  blkid_parttable Table = ReadTable(Whole.get(), Disk, List, Error);
  if (!Table) {
    return std::nullopt;
  }
  DiskPartition Out;
  Out.Disk = Disk;
  Out.Number = Number;
  Out.Gpt = std::strcmp(blkid_parttable_get_type(Table), "gpt") == 0;
  std::string Name = "partition " + std::to_string(Number) + " of " + Disk, Numbers;
  blkid_partition Partition = FindPartition(List, Table, Number, Numbers);
  if (!Partition) {
    Error = "there is no partition " + std::to_string(Number) + " on " + Disk + " (" +
            (Out.Gpt ? "GPT" : "MBR") + "): " + (Numbers.empty() ? "it has none" : "it has " + Numbers);
    return std::nullopt;
  }
  Error = Unfit(Partition, uint64_t(blkid_probe_get_size(Whole.get())) / 512, Name);
  if (!Error.empty()) {
    return std::nullopt;
  }
  uint64_t Start = uint64_t(blkid_partition_get_start(Partition)) * 512;
  uint64_t Size = uint64_t(blkid_partition_get_size(Partition)) * 512;
  Out.BlockSize = blkid_probe_get_sectorsize(Whole.get());
  if (Out.BlockSize < 512 || Start % Out.BlockSize != 0 || Size % Out.BlockSize != 0) {
    Error = Name + " does not lie on whole blocks of " + std::to_string(Out.BlockSize) + " bytes";
    return std::nullopt;
  }
  Out.Start = Start / Out.BlockSize;
  Out.Size = Size / Out.BlockSize;
  const char *Signature = Out.Gpt ? blkid_partition_get_uuid(Partition) : blkid_parttable_get_id(Table);
  if (!Signature || !WellFormed(Signature, Out.Gpt)) {
    Error = Name + " has no usable " + (Out.Gpt ? "partition GUID" : "disk signature") + " in its table" +
            (Signature ? std::string(" (") + Signature + ")" : "");
    return std::nullopt;
  }
  Out.Signature = Upper(Signature);
  if (!FileSystemType(File.Number, Start, Size, Name, Out.FileSystem, Error)) {
    return std::nullopt;
  }
  return Out;
}

std::string NotFat(const DiskPartition &Partition) {
  std::string Name = "partition " + std::to_string(Partition.Number) + " of " + Partition.Disk;
  if (Partition.FileSystem.empty()) {
    return Name + " holds no file system libblkid knows, so no FAT one";
  }
  return Partition.FileSystem == "vfat" ? ""
                                        : Name + " holds " + Partition.FileSystem +
                                              ", not FAT, the file system every UEFI firmware reads";
}

std::string HardDriveText(const DiskPartition &Partition) {
  char Numbers[64];
  std::snprintf(Numbers, sizeof Numbers, ",0x%llX,0x%llX)", static_cast<unsigned long long>(Partition.Start),
                static_cast<unsigned long long>(Partition.Size));
  return "HD(" + std::to_string(Partition.Number) + (Partition.Gpt ? ",GPT," : ",MBR,0x") +
         Partition.Signature + Numbers;
}

}  // namespace devpath
