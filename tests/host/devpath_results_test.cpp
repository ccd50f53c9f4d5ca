// The host library's per-node results and warnings, as a program that links
// it sees them: each node with its bytes, its text and the input it came
// from, and the losses named without the tool.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "devpath.h"

namespace {

// A node stores its place and not its bytes, so it must be passed with the path it belongs to.
std::string NodeHex(const devpath::DevicePath &Path, const devpath::PathNode &Node) {
  return devpath::ToHex(Path.NodeBytes(Node));
}

TEST(DevpathResults, TextToPathGivesEveryNodeWithItsBytesTextAndSource) {
  // The numbers are decimal on purpose: the printed text then differs from the input, and Source
  // can be told from NodeText.
  const std::string Text = "Pci(28,0)/\\EFI,Ctrl(2)";
  devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(std::string_view(Text));
  ASSERT_TRUE(Path.Ok()) << Path.Error->Message;
  EXPECT_TRUE(Path.Warnings.empty());
  const devpath::DevicePath &P = Path.Value;
  EXPECT_EQ(P.Utf8Text(), "Pci(0x1C,0x0)/\\EFI,Ctrl(0x2)");
  struct Expected {
    devpath::NodeRole Role;
    size_t Offset;
    const char *Hex;
    const char16_t *NodeText;
    std::string Source;
    bool EndsInstance;
  };
  // Offsets add up from the node lengths: 6 for Pci, 4 + 2 * 5 = 14 for "\EFI" with its
  // terminator, 4 for the separator and 8 for Ctrl give 0, 6, 20, 24 and 32. The comma prints as a
  // node text but has no source of its own. EndsInstance is set on the node before the separator,
  // not on the last node of the path.
  const Expected Nodes[] = {
      {devpath::NodeRole::Node, 0, "01010600001C", u"Pci(0x1C,0x0)", "Pci(28,0)", false},
      {devpath::NodeRole::Node, 6, "04040E005C004500460049000000", u"\\EFI", "\\EFI", true},
      {devpath::NodeRole::EndOfInstance, 20, "7F010400", u",", "", false},
      {devpath::NodeRole::Node, 24, "0105080002000000", u"Ctrl(0x2)", "Ctrl(2)", false},
      {devpath::NodeRole::EndOfPath, 32, "7FFF0400", u"", "", false},
  };
  ASSERT_EQ(P.Nodes.size(), std::size(Nodes));
  for (size_t Index = 0; Index < std::size(Nodes); Index++) {
    const devpath::PathNode &Node = P.Nodes[Index];
    SCOPED_TRACE(Index);
    EXPECT_EQ(Node.Role, Nodes[Index].Role);
    EXPECT_EQ(Node.Offset, Nodes[Index].Offset);
    EXPECT_EQ(NodeHex(P, Node), Nodes[Index].Hex);
    EXPECT_EQ(P.NodeText(Node), Nodes[Index].NodeText);
    // Source places count from 0, unlike those in messages. substr throws when the start lies past
    // the end, so even a node with an empty source needs a start within the text.
    EXPECT_EQ(Text.substr(Node.SourceStart, Node.SourceLength), Nodes[Index].Source);
    EXPECT_EQ(Node.EndsInstance, Nodes[Index].EndsInstance);
  }
}

TEST(DevpathResults, ALibraryCallerGetsTheLossWarnings) {
  // The second Pci parameter has one byte, so 0x100 keeps its low byte, 0. HD is given three
  // parameters, and the two missing ones share a single warning.
  const std::pair<std::u16string, const char *> Cases[] = {
      {u"Pci(0x1C,0x100)", "parameter 2 \"0x100\": does not fit its field, stored as \"0x0\""},
      {u"Pci(zz,0)", "parameter 1 \"zz\": not understood, stored as \"0x0\""},
      {u"HD(1,GPT,5C1C8A41-1B2E-4D4A-9C0E-4A2F7E1B3D55)",
       "parameters 4 to 5 (2): missing, stored as \"0x0\""},
  };
  for (const auto &[Text, Warning] : Cases) {
    devpath::Result<devpath::DevicePath> Path = devpath::TextToPath(Text);
    ASSERT_TRUE(Path.Ok());
    ASSERT_EQ(Path.Warnings.size(), 1u) << Warning;
    EXPECT_NE(Path.Warnings[0].find(Warning), std::string::npos) << Path.Warnings[0];
    devpath::PathOptions Quiet;
    // Without the check the same texts must yield no warnings at all.
    Quiet.CheckLosses = false;
    EXPECT_TRUE(devpath::TextToPath(Text, Quiet).Warnings.empty());
  }
}

TEST(DevpathResults, RenderPathMarksTheNodesItsTextLosesAndLosslessKeepsThem) {
  // The first node is 8 bytes long: 4 of header, the AF that its text shows, and 3 more that
  // PcCard has no parameter for.
  devpath::Bytes Binary = devpath::ParseHex("01020800AF112233 010106000201 7FFF0400").Value;
  devpath::Result<devpath::DevicePath> Plain = devpath::RenderPath(Binary);
  ASSERT_TRUE(Plain.Ok());
  EXPECT_EQ(Plain.Value.Utf8Text(), "PcCard(0xAF)/Pci(0x1,0x2)");
  EXPECT_TRUE(Plain.Value.Nodes[0].TextLoses);
  EXPECT_FALSE(Plain.Value.Nodes[1].TextLoses);
  ASSERT_EQ(Plain.Warnings.size(), 1u);
  EXPECT_NE(Plain.Warnings[0].find("leaves out 3 of its 8 bytes"), std::string::npos) << Plain.Warnings[0];

  devpath::PathOptions Lossless;
  Lossless.Lossless = true;
  devpath::Result<devpath::DevicePath> Kept = devpath::RenderPath(Binary, Lossless);
  // The generic form spells out type, subtype and the data after the header, so the extra bytes
  // survive, and the text converts back to the same input below.
  EXPECT_EQ(Kept.Value.Utf8Text(), "Path(0x1,0x2,AF112233)/Pci(0x1,0x2)");
  EXPECT_TRUE(Kept.Value.Nodes[0].Generic);
  EXPECT_FALSE(Kept.Value.Nodes[0].TextLoses);
  EXPECT_EQ(devpath::TextToPath(Kept.Value.Text).Value.Data, Binary);
}

// The display forms need not convert back: losses are judged on the text
// the default flags print, whatever flags the walk prints with.
TEST(DevpathResults, LossesAreJudgedOnTheDefaultFormWhateverTheFlags) {
  // With these flags IPv4 prints its first address alone. That shortening must not draw a warning,
  // so the one expected below belongs to Pci.
  devpath::PathOptions Display(devpath::RenderFlags{true, false});
  devpath::Result<devpath::DevicePath> Built =
      devpath::TextToPath(u"IPv4(192.168.0.1,TCP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)/Pci(0x1C,0x100)", Display);
  ASSERT_TRUE(Built.Ok());
  EXPECT_EQ(Built.Value.Utf8Text(), "IPv4(192.168.0.1)/Pci(0x1C,0x0)");
  ASSERT_EQ(Built.Warnings.size(), 1u);
  EXPECT_NE(Built.Warnings[0].find("parameter 2 \"0x100\": does not fit its field"), std::string::npos)
      << Built.Warnings[0];
  devpath::Result<devpath::DevicePath> Printed =
      devpath::RenderPath(devpath::ParseHex("01020800AF112233 7FFF0400").Value, Display);
  ASSERT_EQ(Printed.Warnings.size(), 1u);
  EXPECT_TRUE(Printed.Value.Nodes[0].TextLoses);
}

TEST(DevpathResults, NodeFromTextTakesExactlyOneNode) {
  EXPECT_EQ(devpath::ToHex(devpath::NodeFromText(std::string_view("Pci(0x1,0x2)")).Value), "010106000201");
  // A slash and a comma each make more than one node; the last two are an unknown keyword and an
  // empty text.
  for (const char *Text : {"Pci(0x1,0x2)/Pci(0x1,0x2)", "Pci(0x1,0x2),Pci(0x1,0x2)", "Pcx(1)", ""}) {
    EXPECT_FALSE(devpath::NodeFromText(std::string_view(Text)).Ok()) << Text;
  }
  // The byte FF cannot occur in UTF-8, so the text is refused and not converted with a substitute.
  EXPECT_FALSE(devpath::TextToPath(std::string_view("Pci(\xff)")).Ok());
}

}  // namespace

namespace {

// With the plain pool, threads convert at once: each gets the result one
// thread gets alone.
TEST(DevpathResults, ThreadsConvertAtOnce) {
  // The pool is chosen before the first thread starts, so no conversion runs while it changes.
  devpath::UsePlainPool();
  // The text has a value that does not fit, one not understood and missing parameters, so the
  // threads have warnings to compare as well as bytes.
  const std::u16string Text =
      u"PciRoot(0x0)/Pci(0x1C,0x100)/Pci(zz,0),HD(1,GPT,5C1C8A41-1B2E-4D4A-9C0E-4A2F7E1B3D55)/\\EFI\\BOOT";
  const devpath::Result<devpath::DevicePath> Alone = devpath::TextToPath(Text);
  ASSERT_TRUE(Alone.Ok());
  const std::u16string Printed = devpath::RenderPath(Alone.Value.Data).Value.Text;
  constexpr int kThreads = 8;
  std::vector<std::thread> Threads;
  Threads.reserve(kThreads);
  // The threads just count differences; the one check on the count runs in the main thread.
  std::atomic<int> Differed{0};
  for (int Thread = 0; Thread < kThreads; Thread++) {
    Threads.emplace_back([&] {
      for (int Round = 0; Round < 200; Round++) {
        devpath::Result<devpath::DevicePath> Built = devpath::TextToPath(Text);
        devpath::Result<devpath::DevicePath> Back = devpath::RenderPath(Built.Value.Data);
        if (!Built.Ok() || Built.Value.Data != Alone.Value.Data || Built.Warnings != Alone.Warnings ||
            Back.Value.Text != Printed) {
          Differed++;
        }
      }
    });
  }
  // Joining comes before the count is read, and before the locals that the threads hold by
  // reference go away. Destroying a thread that is still joinable would end the program.
  for (std::thread &Each : Threads) {
    Each.join();
  }
  EXPECT_EQ(Differed.load(), 0);
}

}  // namespace
