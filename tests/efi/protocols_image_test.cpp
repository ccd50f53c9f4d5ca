// devpath-protocols.efi, the real image, loaded by the PE loader into the
// simulated firmware: what it installs, and its four conversions called
// through the installed interfaces, with the pool failing at each allocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/printable.h"
#include "common/sim_fixture.h"
#include "efi/protocols/conversions.h"
#include "host/pe/pe_loader.h"
#include "host/sim/names.h"

namespace {

std::vector<uint8_t> FromHex(const std::string &Hex) {
  std::vector<uint8_t> Bytes;
  for (size_t Index = 0; Index + 1 < Hex.size(); Index += 2) {
    Bytes.push_back(static_cast<uint8_t>(std::stoul(Hex.substr(Index, 2), nullptr, 16)));
  }
  return Bytes;
}

// A path's four texts, in the order (display-only, shortcuts): (0,1), (1,1), (0,0), (1,0).
struct PathCase {
  const char16_t *Text;
  const char *Hex;
  const char16_t *Texts[4];
};

const PathCase kPaths[] = {
    {u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/HD(1,GPT,9A2F1C3E-5B7D-4E8F-A1B2-C3D4E5F60718,0x800,"
     u"0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
     "02010C00D041030A0000000001010600021F03120A000000FFFF000004012A00010000000008000000000000000010000000000"
     "03E"
     "1C2F9A7D5B8F4EA1B2C3D4E5F607180202040430005C004500460049005C0042004F004F0054005C0042004F004F00540058003"
     "60"
     "034002E0045004600490000007FFF0400",
     {}},
    {u"Acpi(PNP0A03,0x0)/Pci(0x1,0x0),Acpi(PNP0A03,0x1)/Pci(0x2,0x1)",
     "02010C00D041030A000000000101060000017F01040002010C00D041030A010000000101060001027FFF0400",
     {u"PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x1)/Pci(0x2,0x1)",
      u"PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x1)/Pci(0x2,0x1)",
      u"PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x1)/Pci(0x2,0x1)",
      u"PciRoot(0x0)/Pci(0x1,0x0),PciRoot(0x1)/Pci(0x2,0x1)"}},
    {u"PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(192.168.0.2)",
     "02010C00D041030A00000000010106000002030B250052540012345600000000000000000000000000000000000000000000000"
     "00000"
     "01030C1B0000000000C0A800020000000000000000000000000000007FFF0400",
     {u"PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(192.168.0.2,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)",
      u"PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(192.168.0.2)",
      u"PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(192.168.0.2,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)",
      u"PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/IPv4(192.168.0.2)"}},
    {u"VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/Uart(115200,8,N,1)/VenPcAnsi()",
     "01041400B9731DE684A3CC4AAEAB82E828F3628B030E13000000000000C2010000000000080101030A14005347C1E0BEF9D2119"
     "A0C00"
     "90273FC14D7FFF0400",
     {u"VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/Uart(115200,8,N,1)/VenPcAnsi()",
      u"VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/Uart(115200,8,N,1)/VenPcAnsi()",
      u"VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/Uart(115200,8,N,1)/"
      u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)",
      u"VenHw(E61D73B9-A384-4ACC-AEAB-82E828F3628B)/Uart(115200,8,N,1)/"
      u"VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)"}},
    {u"Path(0x3,0x99,0102AB)", "039907000102AB7FFF0400", {}},
};

constexpr BOOLEAN kFlags[4][2] = {{FALSE, TRUE}, {TRUE, TRUE}, {FALSE, FALSE}, {TRUE, FALSE}};

class ProtocolsImage : public SimFirmwareTest {
 protected:
  void SetUp() override {
    SimFirmwareTest::SetUp();
#ifndef FWT_PROTOCOLS_IMAGE
    GTEST_SKIP() << "built without devpath-protocols.efi";
#else
    pe::LoadResult Loaded = pe::LoadImageFile(FWT_PROTOCOLS_IMAGE);
    ASSERT_TRUE(Loaded.Image) << Loaded.Error;
    Image = std::move(Loaded.Image);
    Firmware.NameImage(Image->Base(), Image->Size());
    ASSERT_EQ(Image->EntryPoint()(Firmware.ImageHandle(), Firmware.SystemTable()), EFI_SUCCESS);
    ToText = static_cast<EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *>(Locate(DevicePathToTextProtocolGuid));
    FromText = static_cast<EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL *>(Locate(DevicePathFromTextProtocolGuid));
    ASSERT_NE(ToText, nullptr);
    ASSERT_NE(FromText, nullptr);
#endif
  }

  // The GUID goes on the stack: the simulator takes pointers from the stack, the pool or the image only.
  VOID *Locate(EFI_GUID Guid) {
    VOID *Interface = nullptr;
    Firmware.SystemTable()->BootServices->LocateProtocol(&Guid, nullptr, &Interface);
    return Interface;
  }

  void Free(VOID *Buffer) {
    if (Buffer != nullptr) {
      Firmware.SystemTable()->BootServices->FreePool(Buffer);
    }
  }

  std::u16string TakeText(CHAR16 *Text) {
    std::u16string Copy = Text == nullptr ? u"<null>" : std::u16string(Text);
    Free(Text);
    return Copy;
  }

  std::vector<uint8_t> TakePath(EFI_DEVICE_PATH_PROTOCOL *Path) {
    std::vector<uint8_t> Bytes;
    const auto *Data = reinterpret_cast<const uint8_t *>(Path);
    for (size_t Offset = 0; Path != nullptr;) {
      const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Data + Offset);
      Bytes.insert(Bytes.end(), Data + Offset, Data + Offset + NodeLength(Node));
      Offset += NodeLength(Node);
      if (Node->Type == END_DEVICE_PATH_TYPE && Node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
        break;
      }
    }
    Free(Path);
    return Bytes;
  }

  std::unique_ptr<pe::LoadedImage> Image;
  EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText = nullptr;
  EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL *FromText = nullptr;
};

TEST_F(ProtocolsImage, InstallsBothProtocolsAndTheMarkerOnOneNewHandle) {
  std::vector<const sim::TraceEntry *> Installs;
  for (const sim::TraceEntry &Entry : Firmware.Trace()) {
    if (Entry.Service == "InstallProtocolInterface") {
      Installs.push_back(&Entry);
    }
  }
  ASSERT_EQ(Installs.size(), 3u);
  EXPECT_EQ(Installs[0]->Arguments[0], "new handle");
  for (const sim::TraceEntry *Install : Installs) {
    EXPECT_EQ(Install->Status, EFI_SUCCESS) << Install->Text();
    EXPECT_EQ(Install->Arguments[2], "EFI_NATIVE_INTERFACE");
  }
  // The new handle, as the first install reports it, carries the other two.
  std::string Handle = Installs[0]->Result.substr(Installs[0]->Result.find("handle"));
  EXPECT_EQ(Installs[1]->Arguments[0], Handle);
  EXPECT_EQ(Installs[2]->Arguments[0], Handle);
  EXPECT_NE(Locate(FwtoolsDevicePathProtocolsGuid), nullptr);
}

TEST_F(ProtocolsImage, PathsConvertBothWaysInEveryFlagCombination) {
  for (const PathCase &Case : kPaths) {
    SCOPED_TRACE(Printable(Case.Text));
    std::vector<uint8_t> Expected = FromHex(Case.Hex);
    EXPECT_EQ(TakePath(FromText->ConvertTextToDevicePath(Case.Text)), Expected);
    for (size_t Combination = 0; Combination < 4; Combination++) {
      const char16_t *Text = Case.Texts[Combination] != nullptr ? Case.Texts[Combination] : Case.Text;
      auto *Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Expected.data());
      EXPECT_EQ(
          TakeText(ToText->ConvertDevicePathToText(Path, kFlags[Combination][0], kFlags[Combination][1])),
          Text)
          << "combination " << Combination;
    }
  }
}

struct NodeCase {
  const char16_t *Text;
  const char *Hex;          // null: the text gives no node
  const char16_t *Printed;  // null: the text itself
};

const NodeCase kNodes[] = {
    {u"Pci(0x1F,0x2)", "01010600021F", nullptr},
    {u"\\EFI\\BOOT", "040418005C004500460049005C0042004F004F0054000000", nullptr},
    {u"Path(0x3,0x99,0102AB)", "039907000102AB", nullptr},
    {u"Acpi(PNP0A03,0x0)", "02010C00D041030A00000000", u"PciRoot(0x0)"},
    {u"Pci(0x1F,0x2)/Pci(0x0,0x0)", nullptr, nullptr},  // two nodes
    {u"Pci(0x1F,0x2),Pci(0x0,0x0)", nullptr, nullptr},
    {u"NoSuchKeyword(1)", nullptr, nullptr},
    {u"Pci(0x1F", nullptr, nullptr},
    {u"", nullptr, nullptr},
};

TEST_F(ProtocolsImage, NodesConvertBothWays) {
  for (const NodeCase &Case : kNodes) {
    SCOPED_TRACE(Printable(Case.Text));
    EFI_DEVICE_PATH_PROTOCOL *Node = FromText->ConvertTextToDeviceNode(Case.Text);
    if (Case.Hex == nullptr) {
      EXPECT_EQ(Node, nullptr);
      Free(Node);
      continue;
    }
    ASSERT_NE(Node, nullptr);
    std::vector<uint8_t> Bytes(reinterpret_cast<uint8_t *>(Node),
                               reinterpret_cast<uint8_t *>(Node) + NodeLength(Node));
    EXPECT_EQ(Bytes, FromHex(Case.Hex));
    EXPECT_EQ(TakeText(ToText->ConvertDeviceNodeToText(Node, FALSE, TRUE)),
              Case.Printed != nullptr ? Case.Printed : Case.Text);
    Free(Node);
  }
}

TEST_F(ProtocolsImage, RefusesWhatIsNoPathOrNode) {
  EXPECT_EQ(FromText->ConvertTextToDevicePath(nullptr), nullptr);
  EXPECT_EQ(FromText->ConvertTextToDeviceNode(nullptr), nullptr);
  EXPECT_EQ(ToText->ConvertDevicePathToText(nullptr, FALSE, TRUE), nullptr);
  EXPECT_EQ(ToText->ConvertDeviceNodeToText(nullptr, FALSE, TRUE), nullptr);
  for (const char16_t *Text :
       {u"", u"Pci(0x1F", u"Pci(0x1F,0x2))", u"NoSuchKeyword(1)", u"Pci(0,0)//Pci(1,0)"}) {
    EXPECT_EQ(FromText->ConvertTextToDevicePath(Text), nullptr) << Printable(Text);
  }
  // A node length below its header, inside a path and alone.
  std::vector<uint8_t> Short = FromHex("0101020000007FFF0400");
  auto *Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Short.data());
  EXPECT_EQ(ToText->ConvertDevicePathToText(Path, FALSE, TRUE), nullptr);
  EXPECT_EQ(ToText->ConvertDeviceNodeToText(Path, FALSE, TRUE), nullptr);
}

TEST_F(ProtocolsImage, AnEmptyPathIsAnEmptyTextOfItsOwn) {
  std::vector<uint8_t> End = FromHex("7FFF0400");
  CHAR16 *Text =
      ToText->ConvertDevicePathToText(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(End.data()), FALSE, TRUE);
  ASSERT_NE(Text, nullptr);
  EXPECT_EQ(TakeText(Text), u"");
}

// Every allocation of every conversion fails in turn: the result is then null
// or complete, and the pool holds nothing afterwards. Each conversion
// allocates at least once, so each sweep makes more than one run.
TEST_F(ProtocolsImage, EachFailedAllocationGivesNullAndLeaksNothing) {
  const PathCase &Case = kPaths[0];
  std::vector<uint8_t> Bytes = FromHex(Case.Hex);
  auto *Path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
  auto *Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data() + 12);  // Pci(0x1F,0x2)
  EXPECT_GT(RunWithEachAllocationFailing([&] {
              EFI_DEVICE_PATH_PROTOCOL *Built = FromText->ConvertTextToDevicePath(Case.Text);
              if (Built != nullptr) {
                EXPECT_EQ(TakePath(Built), Bytes);
              }
            }),
            1u);
  EXPECT_GT(RunWithEachAllocationFailing([&] {
              CHAR16 *Text = ToText->ConvertDevicePathToText(Path, FALSE, TRUE);
              if (Text != nullptr) {
                EXPECT_EQ(TakeText(Text), Case.Text);
              }
            }),
            1u);
  EXPECT_GT(RunWithEachAllocationFailing([&] {
              EFI_DEVICE_PATH_PROTOCOL *Built = FromText->ConvertTextToDeviceNode(u"Pci(0x1F,0x2)");
              Free(Built);
            }),
            1u);
  EXPECT_GT(RunWithEachAllocationFailing([&] {
              CHAR16 *Text = ToText->ConvertDeviceNodeToText(Node, FALSE, TRUE);
              if (Text != nullptr) {
                EXPECT_EQ(TakeText(Text), u"Pci(0x1F,0x2)");
              }
            }),
            1u);
  std::vector<uint8_t> End = FromHex("7FFF0400");
  EXPECT_GT(RunWithEachAllocationFailing([&] {
              Free(ToText->ConvertDevicePathToText(reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(End.data()),
                                                   FALSE, TRUE));
            }),
            1u);
}

// When one of the three installs fails, the image removes those before it
// and returns the failure: the handle carries all three or none.
class ProtocolsImageInstall : public SimFirmwareTest {};

TEST_F(ProtocolsImageInstall, AFailedInstallLeavesNoProtocolBehind) {
#ifndef FWT_PROTOCOLS_IMAGE
  GTEST_SKIP() << "built without devpath-protocols.efi";
#else
  for (size_t Failing = 0; Failing < 3; Failing++) {
    SCOPED_TRACE("install " + std::to_string(Failing + 1) + " failing");
    pe::LoadResult Loaded = pe::LoadImageFile(FWT_PROTOCOLS_IMAGE);
    ASSERT_TRUE(Loaded.Image) << Loaded.Error;
    Firmware.NameImage(Loaded.Image->Base(), Loaded.Image->Size());
    size_t TraceStart = Firmware.Trace().size();
    Firmware.FailInstallProtocolInterface(Failing, EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(Loaded.Image->EntryPoint()(Firmware.ImageHandle(), Firmware.SystemTable()),
              EFI_OUT_OF_RESOURCES);
    EXPECT_EQ(Firmware.ProtocolCount(), 0u);
    size_t Uninstalls = 0;
    for (size_t Index = TraceStart; Index < Firmware.Trace().size(); Index++) {
      const sim::TraceEntry &Entry = Firmware.Trace()[Index];
      if (Entry.Service == "UninstallProtocolInterface") {
        EXPECT_EQ(Entry.Status, EFI_SUCCESS) << Entry.Text();
        Uninstalls++;
      }
    }
    EXPECT_EQ(Uninstalls, Failing);
  }
#endif
}

}  // namespace
