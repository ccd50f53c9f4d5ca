// The core's whole-path walker on its own, as firmware calls it: text to a
// pool path, a path to an accumulator, their errors, the generic form for
// nodes the printers cannot give back, and the pool failing at each of its
// allocations.
#include <string>

#include "common/sim_fixture.h"
#include "devicepath/path.h"
#include "devicepath/tables.h"
#include "node_helpers.h"
#include "support/memory.h"

namespace {

using devpath_test::HexBytes;
using devpath_test::HexString;

// Both helpers fold a walk's outcome into one string, hex or text on success and the problem with
// its place on failure, so one table can hold good and bad cases and a single comparison checks
// status and result together.
class CorePath : public SimFirmwareTest {
 protected:
  // The walk's bytes in hex, or the problem and its position.
  std::string Built(const std::u16string &Text) {
    // The failure return below frees nothing, so the tests count on a failed walk handing out no
    // pool path.
    EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
    UINTN Size = 0;
    DevicePathError Error = {};
    EFI_STATUS Status = TextToDevicePath(Text.c_str(), &Path, &Size, &Error);
    if (EFI_ERROR(Status)) {
      return "problem " + std::to_string(Error.Problem) + " at " + std::to_string(Error.Position) + " node " +
             std::to_string(Error.NodeIndex);
    }
    const auto *Bytes = reinterpret_cast<const UINT8 *>(Path);
    // Size covers the closing end node, which is why each expected string ends in 7F FF 04 00.
    std::string Hex = HexString(devpath::Bytes(Bytes, Bytes + Size));
    FreeBootPool(Path);
    return Hex;
  }

  // The walk's text, or the problem, its offset and its node.
  std::string Printed(const devpath::Bytes &Path, UINTN *Length = nullptr) {
    TextAccumulator Text = {};
    DevicePathError Error = {};
    UINTN PathLength = 0;
    EFI_STATUS Status = DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Path.data()),
                                         Path.size(), FALSE, TRUE, &Text, &PathLength, &Error);
    std::u16string Out = Text.Text == nullptr ? u"" : Text.Text;
    // The text is copied out and released before the status is looked at, so whatever a failed
    // walk had already appended does not stay in the pool.
    if (Text.Text != nullptr) {
      FreeBootPool(Text.Text);
    }
    if (EFI_ERROR(Status)) {
      return "problem " + std::to_string(Error.Problem) + " at " + std::to_string(Error.Position) + " node " +
             std::to_string(Error.NodeIndex);
    }
    // Written only on success; after a problem the caller's value stays as it was.
    if (Length != nullptr) {
      *Length = PathLength;
    }
    return Printable(Out);
  }
};

TEST_F(CorePath, TextToPathSplitsInstancesAndNodesOutsideParentheses) {
  // A slash only starts the next node, while a comma outside parentheses also puts in the instance
  // end 7F 01 04 00. Pci stores its second parameter first, so Pci(0x1C,0x0) ends in 00 1C. Text
  // without parentheses becomes a file name node: \A takes 4 header bytes and three units with the
  // terminator, 10 or 0x0A in all. The comma inside (a,b) starts no new instance.
  const std::pair<std::u16string, const char *> Cases[] = {
      {u"Pci(0x1C,0x0)/Pci(0x0,0x0),Pci(0x2,0x0)",
       "01 01 06 00 00 1C 01 01 06 00 00 00 7F 01 04 00 01 01 06 00 00 02 7F FF 04 00"},
      {u"\\A", "04 04 0A 00 5C 00 41 00 00 00 7F FF 04 00"},
      {u"Path(1,1,0002)", "01 01 06 00 00 02 7F FF 04 00"},
      {u"Path(1,2,(a,b))", "01 02 05 00 00 7F FF 04 00"},
  };
  for (const auto &[Text, Hex] : Cases) {
    EXPECT_EQ(Built(Text), Hex) << Printable(Text);
  }
}

TEST_F(CorePath, TextThatIsNoPathNamesItsProblemAndPlace) {
  // Positions count code units from the start of the whole text, and node indexes run on from 0
  // across instances. An unclosed parenthesis is reported where the outer one opens, at 12, and a
  // trailing slash at the text's end, 9. The two long cases are one step over the 16-bit node
  // length: 4 + 65532 bytes of data, and 4 + 2 * (32765 + 1) for the name, both make 65536.
  const std::pair<std::u16string, std::string> Cases[] = {
      {u"", "problem " + std::to_string(PathProblemEmptyText) + " at 0 node 0"},
      {u"Pci(0,0))", "problem " + std::to_string(PathProblemUnmatchedClose) + " at 8 node 0"},
      {u"Pci(0,0)/Pci((0,0)", "problem " + std::to_string(PathProblemUnclosedOpen) + " at 12 node 1"},
      {u"Pci(0,0)//Pci(0,0)", "problem " + std::to_string(PathProblemEmptyNode) + " at 9 node 1"},
      {u"Pci(0,0)/", "problem " + std::to_string(PathProblemEmptyNode) + " at 9 node 1"},
      {u"Pci(0,0)x", "problem " + std::to_string(PathProblemTextAfterClose) + " at 8 node 0"},
      {u"Pci(0,0),Pcix(0,0)", "problem " + std::to_string(PathProblemUnknownKeyword) + " at 9 node 1"},
      {u"Path(1,2," + std::u16string(size_t{2} * 65532, u'A') + u")",
       "problem " + std::to_string(PathProblemDataTooLong) + " at 0 node 0"},
      {std::u16string(32765, u'a'), "problem " + std::to_string(PathProblemFileNameTooLong) + " at 0 node 0"},
  };
  for (const auto &[Text, Expected] : Cases) {
    // The oversized texts would flood a failure message, so only their first 30 units are shown.
    EXPECT_EQ(Built(Text), Expected) << Printable(Text.substr(0, 30));
  }
  // The longest file name and the longest data still fit a node.
  EXPECT_EQ(Built(std::u16string(32764, u'a')).substr(0, 11), "04 04 FE FF");
  // Eleven characters are the four header bytes in hex. Here 4 + 65531 gives 0xFFFF; the name
  // above gives 4 + 2 * 32765 = 65534, or 0xFFFE.
  EXPECT_EQ(Built(u"Path(1,2," + std::u16string(size_t{2} * 65531, u'A') + u")").substr(0, 11),
            "01 02 FF FF");
}

TEST_F(CorePath, PathToTextJoinsNodesAndInstancesAndStopsAtTheEnd) {
  UINTN Length = 0;
  EXPECT_EQ(Printed(HexBytes("01 01 06 00 00 1C 01 01 06 00 00 00 7F 01 04 00 01 01 06 00 00 02 7F FF 04 00 "
                             "EE EE"),
                    &Length),
            "Pci(0x1C,0x0)/Pci(0x0,0x0),Pci(0x2,0x0)");
  // 6 + 6 + 4 + 6 + 4 bytes up to and including the end node; the two EE bytes behind it are not
  // counted.
  EXPECT_EQ(Length, 26u);
  // In order: the bytes run out where a node should start, one byte is left of a four-byte header,
  // a length of 2 is below the header's own 4, and a length of 9 exceeds the 8 bytes there are.
  const std::pair<const char *, std::string> Broken[] = {
      {"01 01 06 00 00 1C", "problem " + std::to_string(PathProblemNoEndNode) + " at 6 node 1"},
      {"01 01 06 00 00 1C 7F", "problem " + std::to_string(PathProblemShortHeader) + " at 6 node 1"},
      {"01 01 02 00 7F FF 04 00", "problem " + std::to_string(PathProblemLengthBelowHeader) + " at 0 node 0"},
      {"01 01 09 00 00 1C 7F FF", "problem " + std::to_string(PathProblemLengthPastEnd) + " at 0 node 0"},
  };
  for (const auto &[Hex, Expected] : Broken) {
    EXPECT_EQ(Printed(HexBytes(Hex)), Expected) << Hex;
  }
}

// A node without a row, shorter than its layout, or whose terminated texts
// run to its end has no text of its printer that gives it back.
TEST_F(CorePath, NodesThePrintersCannotGiveBackPrintInTheGenericForm) {
  // The generic form gives type, subtype and the bytes after the header in hex. The AcpiEx, file
  // name and BBS cases come in pairs that differ in whether their texts are terminated, so the
  // terminator alone decides between the generic form and the printer's own.
  const std::pair<const char *, const char *> Cases[] = {
      {"01 0E 05 00 AB", "Path(0x1,0xE,AB)"},
      {"01 01 05 00 00", "Path(0x1,0x1,00)"},
      {"02 02 14 00 D0 41 03 0A 00 00 00 00 00 00 00 00 41 42 43 44",
       "Path(0x2,0x2,D041030A000000000000000041424344)"},
      {"02 02 14 00 D0 41 03 0A 00 00 00 00 00 00 00 00 41 00 00 00", "AcpiEx(PNP0A03,@@@0000,0x0,A,,)"},
      {"04 04 08 00 41 00 42 00", "Path(0x4,0x4,41004200)"},
      {"04 04 0A 00 41 00 42 00 00 00", "AB"},
      {"05 01 0A 00 01 00 00 00 41 42", "Path(0x5,0x1,010000004142)"},
      {"05 01 0A 00 01 00 00 00 41 00", "BBS(Floppy,A,0x0)"},
  };
  for (const auto &[Node, Text] : Cases) {
    devpath::Bytes Path = HexBytes(Node);
    devpath::Bytes End = HexBytes("7F FF 04 00");
    // Without an end node the walk would report PathProblemNoEndNode instead of giving text.
    Path.insert(Path.end(), End.begin(), End.end());
    EXPECT_EQ(Printed(Path), Text) << Node;
  }
}

// A text far above the format engine's room limit of 1,000,000 units: the
// walk's own growth keeps each append's room within it.
TEST_F(CorePath, LongPathsPrintWholeAndLinearly) {
  // Each node text is 33 units, so with the slashes the whole is 3,399,999 units.
  std::u16string Text;
  for (int Index = 0; Index < 100000; Index++) {
    Text += Index == 0 ? u"" : u"/";
    Text += u"MemoryMapped(0xB,0x10000,0x1FFFF)";
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = nullptr;
  UINTN Size = 0;
  DevicePathError Error = {};
  ASSERT_EQ(TextToDevicePath(Text.c_str(), &Path, &Size, &Error), EFI_SUCCESS);
  const auto *Bytes = reinterpret_cast<const UINT8 *>(Path);
  // The node texts are written just as their printer gives them, so the input serves as the
  // expected output.
  EXPECT_EQ(Printed(devpath::Bytes(Bytes, Bytes + Size)), Printable(Text));
  FreeBootPool(Path);
}

TEST_F(CorePath, EachAllocationFailingFailsTheWalkAndLeaksNothing) {
  const std::u16string Text = u"Pci(0x1C,0x0)/\\EFI\\BOOT,Path(1,2,ABCD)/Ctrl(0x2)";
  // Taken before any allocation is made to fail, as the reference for a complete walk.
  const std::string Whole = Built(Text);
  size_t Runs = RunWithEachAllocationFailing([&] {
    std::string Result = Built(Text);
    // A path cut short matches none of these and fails the test. PathProblemNotBuilt is accepted
    // in this direction only.
    EXPECT_TRUE(Result == Whole ||
                Result.starts_with("problem " + std::to_string(PathProblemOutOfResources)) ||
                Result.starts_with("problem " + std::to_string(PathProblemNotBuilt)))
        << Result;
  });
  // Guards against a pass in which hardly any allocation was made to fail.
  EXPECT_GT(Runs, 4u);
  devpath::Bytes Binary = HexBytes(Whole);
  const std::string WholeText = Printed(Binary);
  RunWithEachAllocationFailing([&] {
    std::string Result = Printed(Binary);
    EXPECT_TRUE(Result == WholeText ||
                Result.starts_with("problem " + std::to_string(PathProblemOutOfResources)))
        << Result;
  });
}

}  // namespace
