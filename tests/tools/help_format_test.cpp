// Filling the tools' help text: words to the width, continuation lines at
// the indent, the text's own line breaks kept.
#include "help_format.h"

#include <gtest/gtest.h>

namespace {

struct FillCase {
  const char *Text;
  size_t Indent, Width;
  const char *Filled;
};

constexpr FillCase kFill[] = {
    {"one two three", 4, 12, "one two\n    three"},
    {"one two three", 0, 80, "one two three"},
    {"first\nsecond", 2, 80, "first\n  second"},
    {"a\n\nb", 2, 80, "a\n\n  b"},
    {"averyveryverylongword x", 2, 10, "averyveryverylongword\n  x"},
    {"  spaced   words  ", 0, 80, "spaced words"},
    {"", 4, 80, ""},
};

TEST(HelpFormat, FillsToTheWidthAndIndentsContinuations) {
  for (const FillCase &Each : kFill) {
    EXPECT_EQ(fwtools::FillText(Each.Text, Each.Indent, Each.Width), Each.Filled) << Each.Text;
  }
}

}  // namespace
