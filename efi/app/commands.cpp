// The three commands: dump (every handle's device path), text (a text to a
// path and back) and boot (the boot variables).
#include "efi/app/app.h"
#include "efi/protocols/conversions.h"
#include "support/memory.h"

static VOID PrintProblem(App *Application, const CHAR16 *Source, const CHAR16 *Problem) {
  TextAccumulator Line = {nullptr, 0, 0};
  AppendFormatted(&Line, u"fwt-error %s: %s", Source, Problem);
  EmitLine(Application, &Line);
  Application->Failed = TRUE;
}

EFI_STATUS DumpHandles(App *Application) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  EFI_STATUS Status =
      Application->Boot->LocateHandleBuffer(ByProtocol, &DevicePathProtocolGuid, nullptr, &Count, &Handles);
  if (EFI_ERROR(Status)) {
    PrintProblem(Application, u"dump", u"no handle carries a device path");
    return Status;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    CHAR16 Source[32];
    FormatUnicode(Source, sizeof(Source), u"handle-%u", Index);
    VOID *Path = nullptr;
    UINTN Size = 0;
    if (EFI_ERROR(Application->Boot->HandleProtocol(Handles[Index], &DevicePathProtocolGuid, &Path)) ||
        Path == nullptr) {
      PrintProblem(Application, Source, u"the device path cannot be opened");
    } else if (!MeasurePath(static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path), MaximumProtocolPathSize, &Size)) {
      PrintProblem(Application, Source,
                   u"no end-of-path node within 16 MiB, or a node shorter than its header");
    } else {
      PrintPath(Application, Source, static_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path), Size);
    }
  }
  ReleasePool(Application, Handles);
  TextAccumulator Line = {nullptr, 0, 0};
  AppendFormatted(&Line, u"fwt-done dump: %u handles", Count);
  EmitLine(Application, &Line);
  return Application->Failed ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}

EFI_STATUS ConvertText(App *Application, const CHAR16 *Text) {
  TextAccumulator Line = {nullptr, 0, 0};
  AppendFormatted(&Line, u"fwt-input: %s", Text);
  EmitLine(Application, &Line);
  EFI_DEVICE_PATH_PROTOCOL *Path = Application->FromText->ConvertTextToDevicePath(Text);
  UINTN Size = 0;
  if (Path == nullptr) {
    PrintProblem(Application, u"text", u"not converted");
  } else if (!MeasurePath(Path, MaximumProtocolPathSize, &Size)) {
    PrintProblem(Application, u"text", u"the converted path has no end-of-path node");
  } else {
    PrintPath(Application, u"text", Path, Size);
  }
  ReleasePool(Application, Path);
  AppendFormatted(&Line, u"fwt-done text");
  EmitLine(Application, &Line);
  return Application->Failed ? EFI_INVALID_PARAMETER : EFI_SUCCESS;
}

// The variable's bytes from the pool, or null when it is absent or unreadable.
static UINT8 *ReadVariable(App *Application, const CHAR16 *Name, UINTN *Size) {
  EFI_GET_VARIABLE GetVariable = Application->System->RuntimeServices->GetVariable;
  UINTN Needed = 0;
  if (GetVariable(Name, &GlobalVariableGuid, nullptr, &Needed, nullptr) != EFI_BUFFER_TOO_SMALL) {
    return nullptr;
  }
  UINT8 *Data = static_cast<UINT8 *>(AllocateBootPool(Needed == 0 ? 1 : Needed));
  if (Data == nullptr) {
    return nullptr;
  }
  if (GetVariable(Name, &GlobalVariableGuid, nullptr, &Needed, Data) != EFI_SUCCESS) {
    FreeBootPool(Data);
    return nullptr;
  }
  *Size = Needed;
  return Data;
}

// BootCurrent, BootNext (one number each) and BootOrder (a list of them).
static VOID PrintNumbers(App *Application, const CHAR16 *Name) {
  UINTN Size = 0;
  UINT8 *Data = ReadVariable(Application, Name, &Size);
  TextAccumulator Line = {nullptr, 0, 0};
  AppendFormatted(&Line, u"fwt-boot %s:", Name);
  if (Data == nullptr) {
    AppendFormatted(&Line, u" absent");
  } else if (Size % 2 != 0) {
    AppendFormatted(&Line, u" malformed, %u bytes", Size);
  }
  for (UINTN Offset = 0; Data != nullptr && Offset + 2 <= Size && Size % 2 == 0; Offset += 2) {
    AppendFormatted(&Line, u" %04X", ReadLittleEndian16(Data + Offset));
  }
  EmitLine(Application, &Line);
  if (Data != nullptr) {
    FreeBootPool(Data);
  }
}

static BOOLEAN IsBootEntryName(const CHAR16 *Name) {
  static constexpr CHAR16 Prefix[] = u"Boot";
  for (UINTN Index = 0; Index < 4; Index++) {
    if (Name[Index] != Prefix[Index]) {
      return FALSE;
    }
  }
  for (UINTN Index = 4; Index < 8; Index++) {
    CHAR16 Unit = Name[Index];
    if (!((Unit >= u'0' && Unit <= u'9') || (Unit >= u'A' && Unit <= u'F'))) {
      return FALSE;
    }
  }
  return Name[8] == 0;
}

// A load option: attributes (4 bytes), file-path list length (2), the
// description (UTF-16, terminated), the file-path list, optional data.
static VOID PrintBootEntry(App *Application, const CHAR16 *Name, const UINT8 *Data, UINTN Size) {
  TextAccumulator Line = {nullptr, 0, 0};
  UINTN Description = 6;
  UINTN Units = Size >= Description ? (Size - Description) / 2 : 0;
  UINTN Length = NodeUnitTextLength(Data + Description, Units);
  UINTN ListStart = Description + (Length + 1) * 2;
  if (Size < Description || Length == Units || ListStart + ReadLittleEndian16(Data + 4) > Size) {
    PrintProblem(Application, Name, u"malformed load option");
    return;
  }
  UINTN ListEnd = ListStart + ReadLittleEndian16(Data + 4);
  AppendFormatted(&Line, u"fwt-boot %s: attributes=0x%x description=%.*s", Name, ReadLittleEndian32(Data),
                  Length, Data + Description);
  EmitLine(Application, &Line);
  for (UINTN Offset = ListStart, Index = 0; Offset < ListEnd; Index++) {
    CHAR16 Source[32];
    FormatUnicode(Source, sizeof(Source), u"%s/%u", Name, Index);
    const auto *Path = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Data + Offset);
    UINTN PathSize = 0;
    if (!MeasurePath(Path, ListEnd - Offset, &PathSize)) {
      PrintProblem(Application, Source, u"a path of the file-path list does not end inside it");
      break;
    }
    PrintPath(Application, Source, Path, PathSize);
    Offset += PathSize;
  }
  AppendFormatted(&Line, u"fwt-boot %s: data=", Name);
  AppendHex(&Line, Data + ListEnd, Size - ListEnd);
  EmitLine(Application, &Line);
}

// Every Boot#### under the global vendor GUID, in the variable store's order.
static VOID PrintBootEntries(App *Application) {
  EFI_GET_NEXT_VARIABLE_NAME NextName = Application->System->RuntimeServices->GetNextVariableName;
  UINTN Allocated = 128;
  CHAR16 *Name = static_cast<CHAR16 *>(AllocateBootPool(Allocated));
  if (Name == nullptr) {
    PrintProblem(Application, u"boot", u"out of resources");
    return;
  }
  Name[0] = 0;
  EFI_GUID Vendor = {};
  for (;;) {
    UINTN Size = Allocated;
    EFI_STATUS Status = NextName(&Size, Name, &Vendor);
    if (Status == EFI_BUFFER_TOO_SMALL) {
      CHAR16 *Grown = static_cast<CHAR16 *>(ReallocateBootPool(Allocated, Size, Name));
      if (Grown == nullptr) {
        PrintProblem(Application, u"boot", u"out of resources");
        break;
      }
      Name = Grown;
      Allocated = Size;
      continue;
    }
    if (EFI_ERROR(Status)) {
      break;
    }
    if (GuidsEqual(Vendor, GlobalVariableGuid) && Size >= 18 && IsBootEntryName(Name)) {
      UINTN DataSize = 0;
      UINT8 *Data = ReadVariable(Application, Name, &DataSize);
      if (Data == nullptr) {
        PrintProblem(Application, Name, u"unreadable");
      } else {
        PrintBootEntry(Application, Name, Data, DataSize);
        FreeBootPool(Data);
      }
    }
  }
  FreeBootPool(Name);
}

EFI_STATUS DumpBootVariables(App *Application) {
  PrintNumbers(Application, u"BootCurrent");
  PrintNumbers(Application, u"BootNext");
  PrintNumbers(Application, u"BootOrder");
  PrintBootEntries(Application);
  TextAccumulator Line = {nullptr, 0, 0};
  AppendFormatted(&Line, u"fwt-done boot");
  EmitLine(Application, &Line);
  return Application->Failed ? EFI_DEVICE_ERROR : EFI_SUCCESS;
}
