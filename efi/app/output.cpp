#include "devicepath/path.h"
#include "efi/app/app.h"
#include "support/memory.h"

VOID ReleasePool(App *Application, VOID *Buffer) {
  if (Buffer != nullptr) {
    Application->Boot->FreePool(Buffer);
  }
}

VOID EmitLine(App *Application, TextAccumulator *Line) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = Application->System->ConOut;
  if (Line->Text != nullptr) {
    ConOut->OutputString(ConOut, Line->Text);
    FreeBootPool(Line->Text);
  } else {
    ConOut->OutputString(ConOut, u"fwt-error: out of resources for a line");
    Application->Failed = TRUE;
  }
  ConOut->OutputString(ConOut, u"\r\n");
  *Line = TextAccumulator{nullptr, 0, 0};
}

VOID AppendHex(TextAccumulator *Line, const VOID *Bytes, UINTN Size) {
  const UINT8 *Data = static_cast<const UINT8 *>(Bytes);
  for (UINTN Index = 0; Index < Size; Index++) {
    AppendFormatted(Line, u"%02X", Data[Index]);
  }
}

BOOLEAN MeasurePath(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Limit, UINTN *Size) {
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Path);
  DevicePathError Error;
  for (UINTN Offset = 0, Index = 0;; Index++) {
    if (!CheckNextNode(Bytes, Limit, Offset, Index, &Error)) {
      return FALSE;
    }
    const auto *Node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes + Offset);
    Offset += NodeLength(Node);
    if (IsEndOfPathNode(Node)) {
      *Size = Offset;
      return TRUE;
    }
  }
}

// The first code unit at which the two texts differ.
static UINTN FirstDifference(const CHAR16 *Ours, const CHAR16 *Theirs) {
  UINTN Index = 0;
  while (Ours[Index] != 0 && Ours[Index] == Theirs[Index]) {
    Index++;
  }
  return Index;
}

static BOOLEAN SameText(const CHAR16 *Ours, const CHAR16 *Theirs) {
  UINTN Index = FirstDifference(Ours, Theirs);
  return Ours[Index] == Theirs[Index];
}

static VOID PrintFirmwareText(App *Application, const EFI_DEVICE_PATH_PROTOCOL *Path, const CHAR16 *Ours,
                              BOOLEAN DisplayOnly, BOOLEAN AllowShortcuts) {
  CHAR16 *Theirs = Application->FirmwareToText->ConvertDevicePathToText(Path, DisplayOnly, AllowShortcuts);
  TextAccumulator Line = {nullptr, 0, 0};
  AppendFormatted(&Line, u"fwt-firmware d=%d s=%d ", DisplayOnly, AllowShortcuts);
  if (Theirs == nullptr) {
    AppendFormatted(&Line, u"failed");
  } else if (Ours != nullptr && SameText(Ours, Theirs)) {
    AppendFormatted(&Line, u"same");
  } else {
    AppendFormatted(&Line, u"differs at %u: %s", Ours == nullptr ? 0 : FirstDifference(Ours, Theirs), Theirs);
  }
  EmitLine(Application, &Line);
  ReleasePool(Application, Theirs);
}

// The four combinations in a fixed order: the default (shortcuts, full
// text) first.
static const BOOLEAN FlagCombinations[4][2] = {{FALSE, TRUE}, {TRUE, TRUE}, {FALSE, FALSE}, {TRUE, FALSE}};

VOID PrintPath(App *Application, const CHAR16 *Source, const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size) {
  TextAccumulator Line = {nullptr, 0, 0};
  AppendFormatted(&Line, u"fwt-path %s hex=", Source);
  AppendHex(&Line, Path, Size);
  EmitLine(Application, &Line);
  for (const BOOLEAN *Flags : FlagCombinations) {
    CHAR16 *Text = Application->ToText->ConvertDevicePathToText(Path, Flags[0], Flags[1]);
    AppendFormatted(&Line, u"fwt-text d=%d s=%d", Flags[0], Flags[1]);
    if (Text == nullptr) {
      AppendFormatted(&Line, u" failed");
      Application->Failed = TRUE;
    } else {
      AppendFormatted(&Line, u": %s", Text);
    }
    EmitLine(Application, &Line);
    if (Application->FirmwareToText != nullptr) {
      PrintFirmwareText(Application, Path, Text, Flags[0], Flags[1]);
    }
    ReleasePool(Application, Text);
  }
}
