// The driver image keeps the three tables although nothing in it refers to
// them: each is found in the mapped image with the rows of the host build, in
// the same order, its pointers relocated to where the loader put the image.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "devicepath/tables.h"
#include "host/pe/pe_loader.h"

namespace {

#ifdef FWT_DRIVER_IMAGE

class ImageTables : public ::testing::Test {
 protected:
  void SetUp() override {
    pe::LoadResult Result = pe::LoadImageFile(FWT_DRIVER_IMAGE);
    ASSERT_NE(Result.Image, nullptr) << Result.Error;
    Image = std::move(Result.Image);
  }

  UINT64 Word(size_t Offset) const {
    UINT64 Value;
    memcpy(&Value, Image->Base() + Offset, sizeof(Value));
    return Value;
  }

  bool InImage(UINT64 Address) const {
    auto Base = reinterpret_cast<UINT64>(Image->Base());
    return Address >= Base && Address < Base + Image->Size();
  }

  // The UTF-16 text at a relocated address inside the image.
  std::optional<std::u16string> TextAt(UINT64 Address) const {
    if (!InImage(Address) || Address % 2 != 0) {
      return std::nullopt;
    }
    std::u16string Text;
    for (; InImage(Address + 1); Address += 2) {
      char16_t Unit;
      memcpy(&Unit, reinterpret_cast<const void *>(Address), sizeof(Unit));
      if (Unit == 0) {
        return Text;
      }
      Text += Unit;
    }
    return std::nullopt;
  }

  // Offset of the first table of RowSize-byte rows whose rows all match and
  // whose next row is all zero.
  template <typename Matches>
  std::optional<size_t> FindTable(size_t Rows, size_t RowSize, Matches RowMatches) const {
    for (size_t Offset = 0; Offset + (Rows + 1) * RowSize <= Image->Size(); Offset += 8) {
      size_t Row = 0;
      while (Row < Rows && RowMatches(Offset + Row * RowSize, Row)) {
        Row++;
      }
      if (Row == Rows && IsZero(Offset + Rows * RowSize, RowSize)) {
        return Offset;
      }
    }
    return std::nullopt;
  }

  bool IsZero(size_t Offset, size_t Size) const {
    for (size_t Index = 0; Index < Size; Index++) {
      if (Image->Base()[Offset + Index] != 0) {
        return false;
      }
    }
    return true;
  }

  std::unique_ptr<pe::LoadedImage> Image;
};

template <typename Row, typename End>
size_t CountRows(const Row *Table, End IsEnd) {
  size_t Rows = 0;
  while (!IsEnd(Table[Rows])) {
    Rows++;
  }
  return Rows;
}

TEST_F(ImageTables, ImageHasBaseRelocations) {
  EXPECT_GT(Image->RelocationsApplied(), 0u);
}

TEST_F(ImageTables, NodeParserTableIsKept) {
  size_t Rows = CountRows(NodeParserTable, [](const NodeParserRow &R) { return R.Keyword == nullptr; });
  auto RowMatches = [&](size_t Offset, size_t Row) {
    return TextAt(Word(Offset)) == std::u16string(NodeParserTable[Row].Keyword) && InImage(Word(Offset + 8));
  };
  EXPECT_TRUE(FindTable(Rows, sizeof(NodeParserTable[0]), RowMatches).has_value());
}

TEST_F(ImageTables, NodeTypeNameTableIsKept) {
  size_t Rows = CountRows(NodeTypeNameTable, [](const NodeTypeNameRow &R) { return R.Keyword == nullptr; });
  auto RowMatches = [&](size_t Offset, size_t Row) {
    return Image->Base()[Offset] == NodeTypeNameTable[Row].Type &&
           TextAt(Word(Offset + 8)) == std::u16string(NodeTypeNameTable[Row].Keyword);
  };
  EXPECT_TRUE(FindTable(Rows, sizeof(NodeTypeNameTable[0]), RowMatches).has_value());
}

TEST_F(ImageTables, NodePrinterTableIsKept) {
  size_t Rows = CountRows(NodePrinterTable, [](const NodePrinterRow &R) { return R.Printer == nullptr; });
  auto RowMatches = [&](size_t Offset, size_t Row) {
    return Image->Base()[Offset] == NodePrinterTable[Row].Type &&
           Image->Base()[Offset + 1] == NodePrinterTable[Row].SubType && InImage(Word(Offset + 8)) &&
           Image->Base()[Offset + 16] == NodePrinterTable[Row].MinimumLength;
  };
  EXPECT_TRUE(FindTable(Rows, sizeof(NodePrinterTable[0]), RowMatches).has_value());
}

#endif

}  // namespace
