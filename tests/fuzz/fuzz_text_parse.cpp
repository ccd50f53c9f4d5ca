// Feeds arbitrary UTF-16 text to the number scanners and the address, GUID
// and byte-string parsers. The text lies in a block of exactly its size, so a
// read past its terminator is reported; each property below aborts when it
// does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/scan.h"
#include "support/text_parse.h"

namespace {

// Fills destinations before a call, so that a byte still holding this value afterwards counts as
// not written.
constexpr UINT8 kPattern = 0xA5;

void Require(bool Holds) {
  if (!Holds) {
    std::abort();
  }
}

// Compares the object's raw bytes, padding included, which works because CheckParser fills the
// whole object with memset first.
template <typename Record>
bool StillPatterned(const Record &Destination) {
  const auto *Bytes = reinterpret_cast<const UINT8 *>(&Destination);
  for (size_t Index = 0; Index < sizeof(Record); Index++) {
    if (Bytes[Index] != kPattern) {
      return false;
    }
  }
  return true;
}

// A parser that refuses its text must leave the destination wholly untouched, not half filled.
template <typename Record, typename Parse>
void CheckParser(const CHAR16 *Text, Parse Parser) {
  Record Destination;
  std::memset(&Destination, kPattern, sizeof(Destination));
  EFI_STATUS Status = Parser(Text, &Destination);
  Require(Status == EFI_SUCCESS || Status == EFI_UNSUPPORTED);
  Require(Status == EFI_SUCCESS || StillPatterned(Destination));
}

void CheckScanners(const CHAR16 *Text, size_t Length) {
  const CHAR16 *End = nullptr;
  UINT64 Decimal = 0;
  EFI_STATUS Status = ScanDecimal(Text, &End, &Decimal);
  Require(Status == EFI_SUCCESS || Status == EFI_UNSUPPORTED);
  // End may rest on the terminator itself, at Text + Length, but never past it.
  Require(End >= Text && End <= Text + Length);
  // A refused decimal must yield all ones; the reverse is not required, since success may give
  // that value too.
  Require(Status == EFI_SUCCESS || Decimal == ~0ull);

  const CHAR16 *UnmeasuredEnd = nullptr;
  UINT64 Unmeasured = 0;
  Require(ScanDecimalUnmeasured(Text, &UnmeasuredEnd, &Unmeasured) == Status);
  Require(Unmeasured == Decimal && UnmeasuredEnd == End);

  UINT64 Hex = 0;
  Status = ScanHex(Text, &End, &Hex);
  Require(Status == EFI_SUCCESS || Status == EFI_UNSUPPORTED);
  Require(End >= Text && End <= Text + Length);
  // HexTextToUint64 returns no status, so its value must equal ScanHex's even when the scan
  // refuses the text.
  Require(HexTextToUint64(Text) == Hex);

  Require(ScanHexUnmeasured(Text, &UnmeasuredEnd, &Unmeasured) == Status);
  Require(Unmeasured == Hex && UnmeasuredEnd == End);
}

// A parsed GUID printed back in the 8-4-4-4-12 form matches the text's first
// 36 characters, digits compared in upper case.
void CheckGuidRoundTrip(const CHAR16 *Text) {
  EFI_GUID Guid;
  if (ParseGuidText(Text, &Guid) != EFI_SUCCESS) {
    return;
  }
  UINT8 Bytes[16];
  std::memcpy(Bytes, &Guid, sizeof(Bytes));
  // The first three GUID fields lie in memory low byte first but print high byte first: bytes 78
  // 56 34 12 print as 12345678. The last eight bytes print in memory order.
  const int Order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  const char Digits[] = "0123456789ABCDEF";
  char Printed[37];
  size_t At = 0;
  for (int Index = 0; Index < 16; Index++) {
    if (Index == 4 || Index == 6 || Index == 8 || Index == 10) {
      Printed[At++] = '-';
    }
    Printed[At++] = Digits[Bytes[Order[Index]] >> 4];
    Printed[At++] = Digits[Bytes[Order[Index]] & 15];
  }
  // A text shorter than 36 units aborts at its terminator, which equals no printed character, so
  // the loop never reads beyond it.
  for (size_t Index = 0; Index < 36; Index++) {
    CHAR16 Unit = Text[Index];
    if (Unit >= u'a' && Unit <= u'f') {
      Unit = static_cast<CHAR16>(Unit - u'a' + u'A');
    }
    Require(Unit == static_cast<CHAR16>(Printed[Index]));
  }
}

void CheckHexTextToBytes(const CHAR16 *Text, size_t Length) {
  // Even lengths within the text and two past it, where the terminator is met.
  const size_t Even = Length & ~static_cast<size_t>(1);
  for (size_t Count : {static_cast<size_t>(2), Even, Even + 2}) {
    // A count beyond the text is refused without looking at its digits, which keeps this loop
    // inside the block. Length 5 gives counts 2, 4 and 6, and 6 must fail.
    bool AllDigits = Count <= Length;
    for (size_t Index = 0; AllDigits && Index < Count; Index++) {
      AllDigits = HexDigitValue(Text[Index]) < 16;
    }
    // The extra byte shows a write past the output and must keep its pattern even on success.
    std::vector<UINT8> Buffer(Count / 2 + 1, kPattern);
    Require(HexTextToBytes(Text, Count, Buffer.data(), Count / 2) ==
            (AllDigits ? EFI_SUCCESS : EFI_UNSUPPORTED));
    for (size_t Index = 0; Index < Buffer.size(); Index++) {
      // After a refusal every byte must still be patterned, so digits converted before the bad one
      // may not show. On success "4F" gives 4 << 4 | 15 = 0x4F.
      UINT8 Expected = kPattern;
      if (AllDigits && Index < Count / 2) {
        Expected =
            static_cast<UINT8>(HexDigitValue(Text[2 * Index]) << 4 | HexDigitValue(Text[2 * Index + 1]));
      }
      Require(Buffer[Index] == Expected);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // An odd last byte is dropped: 5 input bytes give 2 units plus the terminator.
  const size_t Units = Size / 2;
  std::vector<CHAR16> Block(Units + 1);
  std::memcpy(Block.data(), Data, Units * sizeof(CHAR16));
  Block[Units] = 0;
  const CHAR16 *Text = Block.data();
  size_t Length = 0;
  // A zero unit within the input ends the text early, so Length may be less than Units.
  while (Text[Length] != 0) {
    Length++;
  }

  // Maxima on both sides of the terminator: for a text of 2 units, 0, 1, 2 and 3 must measure 0,
  // 1, 2 and 2.
  for (UINTN Maximum : {static_cast<size_t>(0), static_cast<size_t>(1), Length, Length + 1, Units + 1}) {
    UINTN Measured = BoundedLength(Text, Maximum);
    Require(Measured == (Length < Maximum ? Length : Maximum));
  }
  CheckScanners(Text, Length);
  CheckParser<EFI_IPv6_ADDRESS>(Text, ParseIpv6Text);
  CheckParser<EFI_IPv4_ADDRESS>(Text, ParseIpv4Text);
  CheckParser<EFI_GUID>(Text, ParseGuidText);
  CheckGuidRoundTrip(Text);
  CheckHexTextToBytes(Text, Length);
  return 0;
}
