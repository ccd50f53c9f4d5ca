// The format engine: renders a format and a list of 64-bit argument slots as
// UTF-16 or 8-bit text, or only counts the characters of that rendering; and
// its entry points for callers with arguments of their own.
#pragma once

#include "uefi/base.h"

// The flag word. Callers set only FMT_WIDE_OUTPUT, FMT_WIDE_FORMAT and
// FMT_COUNT_ONLY, and the entries ignore every other bit of it; the other
// bits below are the engine's state for one directive, cleared before every
// format character.
constexpr UINTN FMT_LEFT_ALIGN = 0x0001;
constexpr UINTN FMT_PLUS_SIGN = 0x0002;
constexpr UINTN FMT_BLANK_SIGN = 0x0004;
constexpr UINTN FMT_GROUP_DIGITS = 0x0008;
constexpr UINTN FMT_64BIT_VALUE = 0x0010;
constexpr UINTN FMT_ZERO_FILL = 0x0020;
constexpr UINTN FMT_WIDE_OUTPUT = 0x0040;
constexpr UINTN FMT_HEX = 0x0080;
constexpr UINTN FMT_WIDE_FORMAT = 0x0100;
constexpr UINTN FMT_HAS_WIDTH = 0x0200;
constexpr UINTN FMT_WIDE_TEXT = 0x0400;
constexpr UINTN FMT_HAS_PRECISION = 0x0800;
constexpr UINTN FMT_BACKWARD_TEXT = 0x1000;
constexpr UINTN FMT_COUNT_ONLY = 0x2000;
constexpr UINTN FMT_UNSIGNED = 0x4000;
// The bits a caller sets.
constexpr UINTN FormatCallerFlags = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | FMT_COUNT_ONLY;
// Promises that this library's own callers make about their arguments, which
// let the engine skip work. Only the Promised entries below read them; in the
// flag word of any other entry they are bits like any other, and ignored.
// FMT_BOUNDED_FORMAT: the format is no longer than the engine accepts (a
// string literal, whose length the compiler knows), so it is not measured
// before the rendering.
constexpr UINTN FMT_BOUNDED_FORMAT = 0x8000;
// FMT_MEASURED_STRINGS: every string given to "%.*a", "%.*s" or "%.*S" has
// its precision's units, with no terminator among them. The host build then
// copies that many units without looking for one; the image looks anyway.
// The text is the same.
constexpr UINTN FMT_MEASURED_STRINGS = 0x10000;

// Largest buffer size (output characters, terminator included) and longest
// format (characters before its terminator) the engine accepts.
constexpr UINTN FormatMaximumSize = 1000000;

// One 64-bit slot per argument. A slot at or past Count reads as 0, so a format
// that asks for more arguments than it was given never reads past the list.
struct FormatArguments {
  const UINT64 *Slots;
  UINTN Count;
};

// Renders Format into Buffer, BufferSize characters including the terminator.
// Each call reads Arguments through its own cursor, starting at slot 0, so a
// counting call and a printing call can share one list. Returns the characters
// written before the terminator (printing), the characters of the whole
// rendering (counting), or 0 when Buffer, Format or a size is not acceptable.
UINTN FormatToBuffer(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                     FormatArguments Arguments);

// As FormatToBuffer in printing mode, into a buffer of at least one
// character, but the rendering goes on past the end position without writing:
// returns the characters of the whole rendering (what a counting call returns),
// having written those that fit and a terminator. 0, writing nothing, when a
// precondition fails.
UINTN FormatToBufferAndCount(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                             FormatArguments Arguments);

// FormatToBuffer and FormatToBufferAndCount for this library's own callers
// (the text accumulator, FormatUnicode), whose Flags may also hold
// FMT_BOUNDED_FORMAT and FMT_MEASURED_STRINGS. A broken promise takes a format
// of any length or reads past a string, so no other code calls these.
UINTN FormatToBufferPromised(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                             FormatArguments Arguments);
UINTN FormatToBufferAndCountPromised(VOID *Buffer, UINTN BufferSize, UINTN Flags, const VOID *Format,
                                     FormatArguments Arguments);

// Writes Character Count times, Step bytes each (1: low byte; 2: low byte, then
// high byte), only while a whole character fits before EndPosition; a Count of
// zero or less writes nothing. Returns the position after the last write.
UINT8 *FillRepeated(UINT8 *Position, UINT8 *EndPosition, INTN Count, UINTN Character, UINTN Step);

// The slot of one argument: integers widen (signed ones sign-extended, CHAR8
// zero-extended), enums by their value, pointers become their address, nullptr
// 0. Overloads rather than type-trait builtins: the host's C++ library takes
// some of their names.
template <typename T>
UINT64 ToFormatSlot(T *Value) {
  return reinterpret_cast<UINTN>(Value);
}

inline UINT64 ToFormatSlot(decltype(nullptr)) {
  return 0;
}

// CHAR8 is plain char, a character whatever the target makes of its sign: the
// byte 0xE9 is the character U+00E9 for "%c", not U+FFE9.
inline UINT64 ToFormatSlot(CHAR8 Value) {
  return static_cast<UINT8>(Value);
}

template <typename T>
UINT64 ToFormatSlot(T Value) {
  if constexpr (__is_enum(T)) {
    return ToFormatSlot(static_cast<__underlying_type(T)>(Value));
  } else {
    static_assert(sizeof(T) <= sizeof(UINT64) && T(3) / T(2) == T(1), "a format argument is an integer");
    if constexpr (T(-1) < T(0)) {
      return static_cast<UINT64>(static_cast<INT64>(Value));
    } else {
      return static_cast<UINT64>(Value);
    }
  }
}

// FMT_BOUNDED_FORMAT for a literal format short enough for the engine, whose
// length the compiler knows; 0 for a format reached through a pointer.
template <typename Format>
struct LiteralFormatFlags {
  static constexpr UINTN Value = 0;
};

template <UINTN Size>
struct LiteralFormatFlags<CHAR16[Size]> {
  static constexpr UINTN Value = Size - 1 <= FormatMaximumSize ? FMT_BOUNDED_FORMAT : 0;
};

template <UINTN Size>
struct LiteralFormatFlags<const CHAR16[Size]> : LiteralFormatFlags<CHAR16[Size]> {};

template <UINTN Size>
struct LiteralFormatFlags<CHAR8[Size]> : LiteralFormatFlags<CHAR16[Size]> {};

template <UINTN Size>
struct LiteralFormatFlags<const CHAR8[Size]> : LiteralFormatFlags<CHAR16[Size]> {};

// UTF-16 format into a UTF-16 buffer measured in bytes (an odd byte is unused).
template <typename Format, typename... Args>
UINTN FormatUnicode(CHAR16 *Buffer, UINTN BufferSizeInBytes, const Format &Text, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return FormatToBufferPromised(Buffer, BufferSizeInBytes / 2,
                                FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | LiteralFormatFlags<Format>::Value, Text,
                                FormatArguments{Slots, sizeof...(Args)});
}

// BufferSize in output characters. Of Flags, as in FormatToBuffer, only the
// caller's three bits count; a literal format is not measured, as in
// FormatUnicode.
template <typename Format, typename... Args>
UINTN FormatWithFlags(VOID *Buffer, UINTN BufferSize, UINTN Flags, const Format &Text, Args... args) {
  const UINT64 Slots[] = {ToFormatSlot(args)..., 0};
  return FormatToBufferPromised(Buffer, BufferSize,
                                (Flags & FormatCallerFlags) | LiteralFormatFlags<Format>::Value, Text,
                                FormatArguments{Slots, sizeof...(Args)});
}
