/*
 * Checks the parsers for IPv6 addresses, IPv4 addresses, GUIDs and runs of hexadecimal digits.
 * Tables of accepted and refused texts are copied into heap blocks of exact size and parsed into
 * destinations filled beforehand with a fixed byte. Accepted texts are compared byte by byte with
 * the expected memory, while after a refusal the fixed byte must still fill the destination, so
 * the parsers may store nothing until the whole input has passed. Separate tests cover null
 * arguments and texts at the length limit.
 */
#include "support/text_parse.h"
#include "common/printable.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/scan.h"

namespace {

// None of the expected results in the tables contains this byte, so finding it means the
// destination was not written there.
constexpr UINT8 kPattern = 0xA5;

// The text and its terminator in a heap block of exactly that size, so that
// the sanitizer build reports any read past the terminator.
std::unique_ptr<CHAR16[]> ExactText(std::u16string_view Text) {
  std::unique_ptr<CHAR16[]> Block(new CHAR16[Text.size() + 1]);
  Text.copy(Block.get(), Text.size());
  // The terminator takes the last unit of the block, so a parser that steps over it leaves the
  // allocation.
  Block[Text.size()] = 0;
  return Block;
}

// Fills the raw bytes of the record, which suits only plain data types such as the address and
// GUID structures used here.
template <typename Record>
Record Patterned() {
  Record Destination;
  std::memset(&Destination, kPattern, sizeof(Destination));
  return Destination;
}

template <typename Record>
bool StillPatterned(const Record &Destination) {
  const Record Pattern = Patterned<Record>();
  // Compares whole records, so even a partly stored address is noticed.
  return std::memcmp(&Destination, &Pattern, sizeof(Record)) == 0;
}

using Bytes16 = std::array<UINT8, 16>;

// An array can be compared and printed by the test macros, which the firmware structure does not
// offer by itself.
Bytes16 AddressBytes(const EFI_IPv6_ADDRESS &Address) {
  Bytes16 Result;
  std::memcpy(Result.data(), Address.Addr, 16);
  return Result;
}

// Bytes left out of an initializer are zero, so {0, 1} stands for a first group of 1 and fourteen
// zero bytes.
struct Ipv6Case {
  const char16_t *Text;
  Bytes16 Address;
};

constexpr Ipv6Case kIpv6Parsed[] = {
    {u"1:2:3:4:5:6:7:8", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
    {u"::", {}},
    {u"::1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {u"1::", {0, 1}},
    {u"fe80::1/64", {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {u"1:2::7:8", {0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 8}},
    {u"1:2:3:4:5:6:7::", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}},
    {u"ABCD:ef01::", {0xAB, 0xCD, 0xEF, 0x01}},
    // Groups of up to four characters, a "0x" prefix and leading zeros included.
    {u"0x12::", {0x00, 0x12}},
    {u"0001:FFFF::", {0x00, 0x01, 0xFF, 0xFF}},
    // Parsing stops at the first character that cannot continue the address.
    {u"1:::2", {0, 1}},
    {u"1:2:3:4:5:6:7:8:9", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
    {u"1:2:3:4:5:6:7:8::", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
    {u"1:2:3:4:5:6:7:8:", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
    {u"::ffff:1.2.3.4", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 1}},
    {u"1::2 trailing", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
    // Prefix lengths: decimal, leading zeros allowed, at most 128, not kept.
    {u"1::/00064", {0, 1}},
    {u"1::2/64", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}},
    {u"1:2:3:4:5:6:7:8/64", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
    {u"1:2:3:4:5:6:7:8/128", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
    {u"::/0", {}},
    {u"1::/64/200", {0, 1}},
    {u"1::/12x", {0, 1}},
};

TEST(ParseIpv6Text, Parsed) {
  for (const auto &c : kIpv6Parsed) {
    auto Text = ExactText(c.Text);
    // Starting from the pattern rather than zeros proves that the parser writes the zero groups
    // too.
    auto Address = Patterned<EFI_IPv6_ADDRESS>();
    EXPECT_EQ(ParseIpv6Text(Text.get(), &Address), EFI_SUCCESS) << Printable(c.Text);
    EXPECT_EQ(AddressBytes(Address), c.Address) << Printable(c.Text);
  }
}

// A double colon must stand for at least one group, so seven groups may be joined by one but eight
// may not. A group is limited by its characters, not its value: "00001" is refused although it
// equals 1. After a complete address, a slash must be followed by a decimal number of at most 128.
constexpr const char16_t *kIpv6Refused[] = {
    u"1::2::3",
    u":1",
    u":",
    u"",
    u" ::1",
    u"g::",
    u"1:2:3:4:5:6:7",        // seven groups without a double colon
    u"1:2:3:4:5:6:7::8",     // eight groups with a double colon
    u"::1:2:3:4:5:6:7:8",    // eight groups with a double colon
    u"1::2:",                // a single colon followed by nothing
    u"12345::",              // group of five characters
    u"00001::",              // leading zeros count
    u"0x123::",              // the prefix counts
    u"1/64",                 // prefix after an incomplete address
    u"1:/64",                // "/" after a single colon
    u"1/:",                  // a colon after "/"
    u"1::/",                 // no prefix length
    u"1::/A",                // prefix length is decimal
    u"1::/ 64",              //
    u"1::/129",              //
    u"1:2:3:4:5:6:7:8/129",  //
    u"1:2:3:4:5:6:7:8/",     //
    u"1::/99999999999999999999999",
};

TEST(ParseIpv6Text, RefusedLeavesTheAddressAsItWas) {
  for (const char16_t *Source : kIpv6Refused) {
    auto Text = ExactText(Source);
    auto Address = Patterned<EFI_IPv6_ADDRESS>();
    // Malformed text gives EFI_UNSUPPORTED; EFI_INVALID_PARAMETER is kept for null arguments.
    EXPECT_EQ(ParseIpv6Text(Text.get(), &Address), EFI_UNSUPPORTED) << Printable(Source);
    EXPECT_TRUE(StillPatterned(Address)) << Printable(Source);
  }
}

TEST(ParseIpv6Text, NullArguments) {
  auto Address = Patterned<EFI_IPv6_ADDRESS>();
  EXPECT_EQ(ParseIpv6Text(nullptr, &Address), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv6Text(u"::1", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(StillPatterned(Address));
}

// The group scan measures the text from the group on: "::1" followed by
// filler holds the group's number 1 at offset 2.
TEST(ParseIpv6Text, GroupScanLimitIsMeasuredFromTheGroup) {
  std::u16string Text = u"::1";
  // The group starts at offset 2, so this length leaves exactly MaximumTextLength units from the
  // group on, although the whole text is two units longer than the limit.
  Text.resize(2 + MaximumTextLength, u'z');
  auto Address = Patterned<EFI_IPv6_ADDRESS>();
  EXPECT_EQ(ParseIpv6Text(Text.c_str(), &Address), EFI_SUCCESS);
  EXPECT_EQ(AddressBytes(Address), (Bytes16{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));

  Text.push_back(u'z');
  // The successful parse above overwrote the record, so the pattern has to be restored before the
  // refusal is tested.
  Address = Patterned<EFI_IPv6_ADDRESS>();
  // One more unit makes the group's scan fail, and the failure refuses the whole address.
  EXPECT_EQ(ParseIpv6Text(Text.c_str(), &Address), EFI_UNSUPPORTED);
  EXPECT_TRUE(StillPatterned(Address));
}

struct Ipv4Case {
  const char16_t *Text;
  std::array<UINT8, 4> Address;
};

// Numbers are decimal even with leading zeros, so "001" is 1. A slash is checked only when a digit
// follows it: "/x" and "/ 33" are ignored, whereas each number in a chain such as "/24/16" is held
// to the limit of 32.
constexpr Ipv4Case kIpv4Parsed[] = {
    {u"192.168.0.1/24", {0xC0, 0xA8, 0x00, 0x01}},
    {u"001.002.003.004", {1, 2, 3, 4}},
    {u"0.0.0.0", {0, 0, 0, 0}},
    {u"255.255.255.255/32", {255, 255, 255, 255}},
    {u"1.2.3.4/0", {1, 2, 3, 4}},
    // Anything after the address that is neither "/" nor a digit is ignored.
    {u"1.2.3.4/", {1, 2, 3, 4}},
    {u"1.2.3.4/x", {1, 2, 3, 4}},
    {u"1.2.3.4/ 33", {1, 2, 3, 4}},
    {u"1.2.3.4abc", {1, 2, 3, 4}},
    {u"1.2.3.4.5", {1, 2, 3, 4}},
    {u"1.2.3.4 5", {1, 2, 3, 4}},
    {u"1.2.3.4/24/16", {1, 2, 3, 4}},
};

TEST(ParseIpv4Text, Parsed) {
  for (const auto &c : kIpv4Parsed) {
    auto Text = ExactText(c.Text);
    auto Address = Patterned<EFI_IPv4_ADDRESS>();
    EXPECT_EQ(ParseIpv4Text(Text.get(), &Address), EFI_SUCCESS) << Printable(c.Text);
    std::array<UINT8, 4> Bytes;
    std::memcpy(Bytes.data(), Address.Addr, 4);
    EXPECT_EQ(Bytes, c.Address) << Printable(c.Text);
  }
}

constexpr const char16_t *kIpv4Refused[] = {
    u"1.2.3",
    u"1.2.3.",
    u"1..2.3.4",
    u"256.1.1.1",
    u"1.2.3.256",
    u"1.2.3.4/33",
    u"1.2.3.4/24/40",
    u" 1.2.3.4",
    u"",
    u"1. 2.3.4",
    u"1.2.3.-4",
    u"a.b.c.d",
    u"1,2,3,4",
    u"1.2.3.99999999999999999999",
    u"1.2.3.4/99999999999999999999",
};

TEST(ParseIpv4Text, RefusedLeavesTheAddressAsItWas) {
  for (const char16_t *Source : kIpv4Refused) {
    auto Text = ExactText(Source);
    auto Address = Patterned<EFI_IPv4_ADDRESS>();
    EXPECT_EQ(ParseIpv4Text(Text.get(), &Address), EFI_UNSUPPORTED) << Printable(Source);
    EXPECT_TRUE(StillPatterned(Address)) << Printable(Source);
  }
}

TEST(ParseIpv4Text, NullArguments) {
  auto Address = Patterned<EFI_IPv4_ADDRESS>();
  EXPECT_EQ(ParseIpv4Text(nullptr, &Address), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseIpv4Text(u"1.2.3.4", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(StillPatterned(Address));
}

TEST(ParseIpv4Text, TextLimitIsMeasuredFromTheFirstNumber) {
  std::u16string Text = u"1.2.3.4";
  // Blanks after the address are ignored by the parser but still count towards the length limit.
  Text.resize(MaximumTextLength, u' ');
  auto Address = Patterned<EFI_IPv4_ADDRESS>();
  EXPECT_EQ(ParseIpv4Text(Text.c_str(), &Address), EFI_SUCCESS);
  // The last number is checked because reaching it takes a successful scan of all four.
  EXPECT_EQ(Address.Addr[3], 4);

  Text.push_back(u' ');
  Address = Patterned<EFI_IPv4_ADDRESS>();
  EXPECT_EQ(ParseIpv4Text(Text.c_str(), &Address), EFI_UNSUPPORTED);
  EXPECT_TRUE(StillPatterned(Address));
}

// Every prefix length of a chain filling the whole limit is tested against 32,
// the last one too.
TEST(ParseIpv4Text, LongChainOfPrefixLengths) {
  std::u16string Text = u"1.2.3.4";
  // The bound keeps three units free for the last prefix length. At a limit of 1,000,000 the text
  // grows from 7 units in steps of 3 to 999,997, so the final piece fills the limit exactly.
  while (Text.size() + 3 <= MaximumTextLength - 3) {
    Text += u"/32";
  }
  auto Address = Patterned<EFI_IPv4_ADDRESS>();
  // The leading zero is allowed, and "/07" counts as 7.
  EXPECT_EQ(ParseIpv4Text((Text + u"/07").c_str(), &Address), EFI_SUCCESS);
  EXPECT_EQ(Address.Addr[0], 1);

  Address = Patterned<EFI_IPv4_ADDRESS>();
  // Only the last number is too large, so a parser that gave up checking early would accept this
  // text.
  EXPECT_EQ(ParseIpv4Text((Text + u"/33").c_str(), &Address), EFI_UNSUPPORTED);
  EXPECT_TRUE(StillPatterned(Address));
}

Bytes16 GuidBytes(const EFI_GUID &Guid) {
  Bytes16 Result;
  std::memcpy(Result.data(), &Guid, 16);
  return Result;
}

// The first three fields lie in memory low byte first, so 12345678 becomes 78 56 34 12, while the
// last eight bytes keep the order of the text.
constexpr Bytes16 kGuidBytes = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

TEST(ParseGuidText, FieldsHoldTheValuesTheTextShows) {
  // Text after the last digit is ignored, which lets a caller pass a GUID followed by a closing
  // brace. Upper and lower case digits give the same bytes.
  for (const char16_t *Source :
       {u"12345678-9ABC-DEF0-1234-56789ABCDEF0", u"12345678-9abc-def0-1234-56789abcdef0",
        u"12345678-9ABC-DEF0-1234-56789ABCDEF0}", u"12345678-9ABC-DEF0-1234-56789ABCDEF0xyz"}) {
    auto Text = ExactText(Source);
    auto Guid = Patterned<EFI_GUID>();
    EXPECT_EQ(ParseGuidText(Text.get(), &Guid), EFI_SUCCESS) << Printable(Source);
    EXPECT_EQ(GuidBytes(Guid), kGuidBytes) << Printable(Source);
    // The fields are checked as numbers as well, which states the byte order in terms of the
    // values a caller sees.
    EXPECT_EQ(Guid.Data1, 0x12345678u);
    EXPECT_EQ(Guid.Data2, 0x9ABC);
    EXPECT_EQ(Guid.Data3, 0xDEF0);
  }
}

// An opening brace or blank is refused, so a caller must skip it first. Each field needs its full
// number of digits, and each of the four separators must be a hyphen; the rows replace them one at
// a time.
constexpr const char16_t *kGuidRefused[] = {
    u"{12345678-9ABC-DEF0-1234-56789ABCDEF0}",
    u" 12345678-9ABC-DEF0-1234-56789ABCDEF0",
    u"1234567-9ABC-DEF0-1234-56789ABCDEF0",
    u"12345678:9ABC-DEF0-1234-56789ABCDEF0",
    u"12345678-9ABC:DEF0-1234-56789ABCDEF0",
    u"12345678-9ABC-DEF0:1234-56789ABCDEF0",
    u"12345678-9ABC-DEF0-1234:56789ABCDEF0",
    u"12345678-9ABC-DEF0-1234-56789ABCDEF",
    u"12345678-9ABC-DEF0-1234-56789ABCDEFG",
    u"12345678-9ABC-DEG0-1234-56789ABCDEF0",
    u"12345678-9ABC",
    u"12345678",
    u"",
};

TEST(ParseGuidText, RefusedLeavesTheGuidAsItWas) {
  for (const char16_t *Source : kGuidRefused) {
    auto Text = ExactText(Source);
    auto Guid = Patterned<EFI_GUID>();
    EXPECT_EQ(ParseGuidText(Text.get(), &Guid), EFI_UNSUPPORTED) << Printable(Source);
    EXPECT_TRUE(StillPatterned(Guid)) << Printable(Source);
  }
}

TEST(ParseGuidText, NullArguments) {
  auto Guid = Patterned<EFI_GUID>();
  EXPECT_EQ(ParseGuidText(nullptr, &Guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(ParseGuidText(u"12345678-9ABC-DEF0-1234-56789ABCDEF0", nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(StillPatterned(Guid));
}

// Length is the number of characters the function is told to convert and may differ from the real
// length of Text. Capacity counts bytes, and Written lists the bytes expected at the start of the
// buffer.
struct HexBytesCase {
  const char16_t *Text;
  UINTN Length;
  UINTN Capacity;
  EFI_STATUS Status;
  std::vector<UINT8> Written;
};

// Two characters make one byte, so six need a capacity of 3. With length 2, "123" gives 0x12 and
// the 3 is left alone. "0A1G" writes nothing although its first pair is valid, so the digits must
// be checked before the first byte is stored.
const HexBytesCase kHexBytes[] = {
    {u"0A1b", 4, 8, EFI_SUCCESS, {0x0A, 0x1B}},
    {u"abCDef", 6, 3, EFI_SUCCESS, {0xAB, 0xCD, 0xEF}},
    {u"123", 2, 8, EFI_SUCCESS, {0x12}},
    {u"", 0, 0, EFI_SUCCESS, {}},
    {u"0A1b", 4, 1, EFI_BUFFER_TOO_SMALL, {}},
    {u"0A1b", 3, 8, EFI_INVALID_PARAMETER, {}},
    {u"0A1G", 4, 8, EFI_UNSUPPORTED, {}},
    {u"12", 4, 8, EFI_UNSUPPORTED, {}},  // the terminator is not a digit
    {u"1 2 ", 4, 8, EFI_UNSUPPORTED, {}},
    // The order of the tests: length limit, odd length, capacity, digits.
    {u"zz", MaximumTextLength + 2, 0, EFI_INVALID_PARAMETER, {}},
    {u"zzz", 3, 0, EFI_INVALID_PARAMETER, {}},
    {u"zz", 2, 0, EFI_BUFFER_TOO_SMALL, {}},
};

TEST(HexTextToBytes, Table) {
  for (const auto &c : kHexBytes) {
    auto Text = ExactText(c.Text);
    std::array<UINT8, 8> Buffer;
    Buffer.fill(kPattern);
    // The buffer has eight bytes, so a row that succeeds must not claim a larger capacity.
    EXPECT_EQ(HexTextToBytes(Text.get(), c.Length, Buffer.data(), c.Capacity), c.Status) << Printable(c.Text);
    std::array<UINT8, 8> Expected;
    Expected.fill(kPattern);
    // Bytes beyond Written keep the pattern, so this also catches writes past the converted part
    // and writes made before a refusal.
    std::copy(c.Written.begin(), c.Written.end(), Expected.begin());
    EXPECT_EQ(Buffer, Expected) << Printable(c.Text);
  }
}

TEST(HexTextToBytes, NullArguments) {
  UINT8 Byte = kPattern;
  EXPECT_EQ(HexTextToBytes(nullptr, 0, &Byte, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(HexTextToBytes(u"12", 2, nullptr, 1), EFI_INVALID_PARAMETER);
  // A null buffer is refused even when there is nothing to convert and no capacity is claimed.
  EXPECT_EQ(HexTextToBytes(u"12", 0, nullptr, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Byte, kPattern);
}

// Real texts of hexadecimal digits: a length of 1,000,000 is converted, one
// of 1,000,002 is refused although the capacity would hold it.
TEST(HexTextToBytes, LengthLimit) {
  std::u16string Text;
  for (size_t Index = 0; Index < MaximumTextLength + 2; Index++) {
    // The digits repeat every sixteen characters, so the bytes repeat every eight, from 0x01 to
    // 0xEF.
    Text.push_back(u"0123456789abcdef"[Index % 16]);
  }
  // Has room for one byte more than the longer text needs, so its refusal below can come only from
  // the length limit.
  std::vector<UINT8> Buffer(MaximumTextLength / 2 + 2, kPattern);
  EXPECT_EQ(HexTextToBytes(Text.c_str(), MaximumTextLength + 2, Buffer.data(), Buffer.size()),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Buffer[0], kPattern);

  // The capacity is exactly half the length, the smallest that is accepted.
  EXPECT_EQ(HexTextToBytes(Text.c_str(), MaximumTextLength, Buffer.data(), MaximumTextLength / 2),
            EFI_SUCCESS);
  EXPECT_EQ(Buffer[0], 0x01);
  EXPECT_EQ(Buffer[7], 0xEF);
  // The 500,000 bytes are a whole number of eight-byte rounds, so the last one is 0xEF again.
  EXPECT_EQ(Buffer[MaximumTextLength / 2 - 1], 0xEF);
  // The byte just after the result must remain untouched.
  EXPECT_EQ(Buffer[MaximumTextLength / 2], kPattern);
}

}  // namespace
