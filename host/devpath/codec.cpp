/*
 * Converts between UTF-8 and UTF-16 and between bytes and hexadecimal text. The two parsing
 * directions are strict: they stop at the first bad place and return a Failure holding its 0-based
 * position, with the partial value cleared. The printing directions accept any input, and
 * Utf16ToUtf8 replaces what it cannot encode. The functions share no state; UTF-8 input is decoded
 * one code point at a time, and the surrogate tests serve both the conversion to UTF-8 and the
 * printable check.
 */
#include "devpath_core.h"
#include "text_chars.h"

namespace devpath {

// Returns the number of bytes used, or 0 for an invalid sequence, in which case Code keeps its old
// value. Index must lie inside Text: past the end, the lead byte reads as 0 and would pass for a
// NUL.
size_t DecodeUtf8(std::string_view Text, size_t Index, char32_t &Code) {
  auto Byte = [&](size_t At) { return At < Text.size() ? static_cast<unsigned char>(Text[At]) : 0u; };
  unsigned Lead = Byte(Index);
  if (Lead < 0x80) {
    Code = Lead;
    return 1;
  }
  size_t Length = Lead >= 0xC2 && Lead <= 0xDF   ? 2
                  : Lead >= 0xE0 && Lead <= 0xEF ? 3
                  : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                 : 0;
  if (Length == 0) {
    return 0;
  }
  // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC
  // starts as 2, becomes 0x82, then 0x20AC.
  char32_t Value = Lead & (0x7F >> Length);
  for (size_t Next = 1; Next < Length; Next++) {
    unsigned Continuation = Byte(Index + Next);
    // A sequence cut off by the end of the text fails here too, since Byte gives 0 there.
    if ((Continuation & 0xC0) != 0x80) {
      return 0;
    }
    Value = Value << 6 | (Continuation & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (Value < kSmallest[Length] || (Value >= 0xD800 && Value <= 0xDFFF) || Value > 0x10FFFF) {
    return 0;
  }
  Code = Value;
  return Length;
}

Result<std::u16string> Utf8ToUtf16(std::string_view Text) {
  Result<std::u16string> Converted;
  std::u16string &Result = Converted.Value;
  size_t Index = 0;
  while (Index < Text.size()) {
    char32_t Code = 0;
    size_t Length = DecodeUtf8(Text, Index, Code);
    if (Length == 0) {
      Converted.Error = Failure{"the text is not valid UTF-8 at byte " + std::to_string(Index + 1), Index};
      Result.clear();
      return Converted;
    }
    if (Code >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
      Code -= 0x10000;
      Result.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
      Result.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
    } else {
      Result.push_back(static_cast<char16_t>(Code));
    }
    Index += Length;
  }
  return Converted;
}

// Does not check Code; the caller combines surrogate pairs and replaces lone surrogates first.
static void AppendUtf8(std::string &Out, uint32_t Code) {
  if (Code < 0x80) {
    Out.push_back(static_cast<char>(Code));
  } else if (Code < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (Code >> 6)));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  } else if (Code < 0x10000) {
    Out.push_back(static_cast<char>(0xE0 | (Code >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (Code >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((Code >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  }
}

static bool IsHighSurrogate(char16_t Unit) {
  return Unit >= 0xD800 && Unit <= 0xDBFF;
}
static bool IsLowSurrogate(char16_t Unit) {
  return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

std::string Utf16ToUtf8(std::u16string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t Index = 0; Index < Text.size(); Index++) {
    // ASCII, the bulk of any path text, goes over in runs.
    size_t Run = Index;
    while (Run < Text.size() && Text[Run] < 0x80) {
      Run++;
    }
    if (Run != Index) {
      size_t Start = Out.size();
      Out.resize(Start + (Run - Index));
      for (size_t Unit = Index; Unit < Run; Unit++) {
        Out[Start + Unit - Index] = static_cast<char>(Text[Unit]);
      }
      // Stops one short because the loop's own increment then moves to the first unit after the
      // run.
      Index = Run - 1;
      continue;
    }
    char16_t Unit = Text[Index];
    if (IsHighSurrogate(Unit) && Index + 1 < Text.size() && IsLowSurrogate(Text[Index + 1])) {
      AppendUtf8(Out, 0x10000 + ((uint32_t(Unit) - 0xD800) << 10) + (uint32_t(Text[Index + 1]) - 0xDC00));
      Index++;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      AppendUtf8(Out, 0xFFFD);
    } else {
      AppendUtf8(Out, Unit);
    }
  }
  return Out;
}

bool IsPrintableUtf16(std::u16string_view Text) {
  for (size_t Index = 0; Index < Text.size(); Index++) {
    char16_t Unit = Text[Index];
    if (IsHighSurrogate(Unit)) {
      if (Index + 1 >= Text.size() || !IsLowSurrogate(Text[Index + 1])) {
        return false;
      }
      // Steps over the low half, which would otherwise be rejected as unpaired on the next turn.
      Index++;
    } else if (IsLowSurrogate(Unit) || (Unit < 0x20 && Unit != u'\t' && Unit != u'\n' && Unit != u'\r') ||
               Unit == 0x7F) {
      return false;
    }
  }
  return true;
}

std::string ToHex(std::span<const uint8_t> Data) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string Out;
  Out.reserve(Data.size() * 2);
  for (uint8_t Byte : Data) {
    Out.push_back(Digits[Byte >> 4]);
    Out.push_back(Digits[Byte & 0xF]);
  }
  return Out;
}

Result<Bytes> ParseHex(std::string_view Text) {
  Result<Bytes> Parsed;
  auto Fail = [&](std::string Message, size_t Position) {
    Parsed.Value.clear();
    Parsed.Error = Failure{std::move(Message), Position};
    return Parsed;
  };
  Bytes &Out = Parsed.Value;
  size_t Index = 0;
  while (Index < Text.size() && IsBlank(Text[Index])) {
    Index++;
  }
  // Index is at most the text's size here, so substr cannot throw, even for empty or all-blank
  // text, which yields no bytes and no error.
  if (Text.substr(Index, 2) == "0x" || Text.substr(Index, 2) == "0X") {
    Index += 2;
  }
  int High = -1;
  size_t HighPosition = 0;
  for (; Index < Text.size(); Index++) {
    char Character = Text[Index];
    // Blanks are skipped only between pairs; once a high digit is waiting, a blank goes to the
    // digit test like any other character.
    if (IsBlank(Character) && High < 0) {
      continue;
    }
    int Value = HexDigitValue(Character);
    if (Value < 0) {
      return Fail("character " + std::to_string(Index + 1) + " is not a hexadecimal digit", Index);
    }
    if (High < 0) {
      High = Value;
      HighPosition = Index;
    } else {
      Out.push_back(static_cast<uint8_t>(High << 4 | Value));
      High = -1;
    }
  }
  // "ABC" stores AB, then fails with position 2, which the message calls character 3.
  if (High >= 0) {
    return Fail("odd number of hexadecimal digits: the digit at character " +
                    std::to_string(HighPosition + 1) + " has no pair",
                HighPosition);
  }
  return Parsed;
}

}  // namespace devpath
