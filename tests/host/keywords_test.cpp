// The keyword descriptions against the library's own tables: every keyword
// of the parser table is described, and every example converts to bytes and
// back to the text the description says it prints as.
#include "keywords.h"

#include <gtest/gtest.h>

#include <string>

#include "devpath.h"
#include "devpath_core.h"

namespace {

// The parameters an example gives: its commas outside quotes, plus one.
size_t ExampleParameters(std::string_view Example) {
  std::string_view Inside = Example.substr(Example.find('(') + 1);
  Inside.remove_suffix(1);
  if (Inside.empty()) {
    return 0;
  }
  size_t Count = 1;
  bool Quoted = false;
  for (char Each : Inside) {
    Quoted ^= Each == '"';
    Count += !Quoted && Each == ',';
  }
  return Count;
}

TEST(Keywords, DescribeEveryKeywordOfTheParserTableInItsOrder) {
  std::span<const devpath::KeywordDescription> All = devpath::KeywordDescriptions();
  size_t Index = 0;
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++, Index++) {
    std::string Keyword = devpath::Utf16ToUtf8(Row->Keyword);
    ASSERT_LT(Index, All.size()) << Keyword << " has no description";
    EXPECT_EQ(All[Index].Keyword, Keyword);
    EXPECT_EQ(devpath::FindKeywordDescription(Keyword), &All[Index]);
  }
  EXPECT_EQ(Index, All.size()) << "a description names no keyword of the table";
}

TEST(Keywords, EveryExampleIsItsKeywordsNodeAndRoundTrips) {
  for (const devpath::KeywordDescription &Each : devpath::KeywordDescriptions()) {
    SCOPED_TRACE(Each.Example);
    std::string_view Example(Each.Example);
    ASSERT_TRUE(Example.starts_with(std::string(Each.Keyword) + "("));
    ASSERT_TRUE(Example.ends_with(")"));
    std::span<const devpath::KeywordParameter> Parameters = Each.Given();
    for (const devpath::KeywordParameter &Parameter : Parameters) {
      EXPECT_NE(Parameter.Meaning, nullptr) << Parameter.Name;
    }
    // A list (the last parameter repeated) may give more values than names.
    bool List =
        !Parameters.empty() &&
        std::string_view(Parameters.back().Meaning).find("separated by commas") != std::string_view::npos;
    EXPECT_TRUE(List ? ExampleParameters(Example) >= Parameters.size()
                     : ExampleParameters(Example) == Parameters.size());

    devpath::Result<devpath::DevicePath> Built = devpath::TextToPath(Example);
    ASSERT_TRUE(Built.Ok()) << Built.Error->Message;
    EXPECT_TRUE(Built.Warnings.empty()) << Built.Warnings.front();
    ASSERT_EQ(Built.Value.Nodes.size(), 2u);  // the node and the end of the path
    devpath::Result<devpath::DevicePath> Printed = devpath::RenderPath(Built.Value.Data);
    ASSERT_TRUE(Printed.Ok());
    std::string Expected = Each.PrintsAs != nullptr ? Each.PrintsAs : Each.Example;
    EXPECT_EQ(Printed.Value.Utf8Text(), Expected);
    EXPECT_TRUE(Printed.Warnings.empty()) << Printed.Warnings.front();
    if (Each.PrintsAs != nullptr) {
      EXPECT_NE(Expected, Each.Example);
      devpath::Result<devpath::DevicePath> Again = devpath::TextToPath(std::string_view(Expected));
      ASSERT_TRUE(Again.Ok());
      EXPECT_EQ(Again.Value.Data, Built.Value.Data);
    }

    std::optional<devpath::KeywordNode> Node = devpath::DescribeKeyword(Each.Keyword);
    ASSERT_TRUE(Node.has_value());
    EXPECT_EQ(Node->Description, &Each);
    EXPECT_EQ(devpath::ToHex(Node->ExampleBytes),
              devpath::ToHex(Built.Value.NodeBytes(Built.Value.Nodes[0])));
  }
}

TEST(Keywords, TypeAndSubTypeComeFromTheNodeTheParserBuilds) {
  struct Case {
    const char *Keyword;
    std::optional<uint8_t> Type, SubType;
  };
  const Case Cases[] = {
      {"Pci", 1, 1},           {"PciRoot", 2, 1},   {"AcpiEx", 2, 2},   {"VenPcAnsi", 3, 10}, {"SAS", 3, 10},
      {"SasEx", 3, 0x16},      {"UsbHID", 3, 0x0F}, {"Sata", 3, 0x12},  {"VirtualCD", 4, 9},  {"BBS", 5, 1},
      {"HardwarePath", 1, {}}, {"Msg", 3, {}},      {"BbsPath", 5, {}}, {"Path", {}, {}},
  };
  for (const Case &Each : Cases) {
    SCOPED_TRACE(Each.Keyword);
    std::optional<devpath::KeywordNode> Node = devpath::DescribeKeyword(Each.Keyword);
    ASSERT_TRUE(Node.has_value());
    EXPECT_EQ(Node->Type, Each.Type);
    EXPECT_EQ(Node->SubType, Each.SubType);
  }
}

TEST(Keywords, AnUnknownKeywordHasNoDescription) {
  for (const char *Keyword : {"", "pci", "PCI", "Pci(", "Frobnicate", "Wi-Fi "}) {
    EXPECT_EQ(devpath::FindKeywordDescription(Keyword), nullptr) << Keyword;
    EXPECT_FALSE(devpath::DescribeKeyword(Keyword).has_value()) << Keyword;
  }
  EXPECT_STREQ(devpath::NodeTypeName(3), "messaging");
  EXPECT_EQ(devpath::NodeTypeName(6), nullptr);
}

}  // namespace
