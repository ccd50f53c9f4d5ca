// devpath.efi: prints device paths the way the library converts them, inside
// the firmware. Load options: [--protocol[=ours|firmware]] dump | boot | text TEXT.
#include "efi/app/app.h"
#include "efi/protocols/conversions.h"
#include "support/memory.h"

static const CHAR16 Usage[] =
    u"fwt-error usage: devpath.efi [--protocol[=ours|firmware]] dump | boot | text TEXT";

enum class ProtocolChoice { Linked, Ours, Firmware };

struct Options {
  ProtocolChoice Protocols;
  const CHAR16 *Command;   // the word, ending at a blank or the terminator
  const CHAR16 *Argument;  // after the command word and one blank; empty when none
};

static BOOLEAN WordIs(const CHAR16 *Word, const CHAR16 *Expected) {
  UINTN Index = 0;
  while (Expected[Index] != 0 && Word[Index] == Expected[Index]) {
    Index++;
  }
  return Expected[Index] == 0 && (Word[Index] == 0 || Word[Index] == u' ');
}

static const CHAR16 *SkipBlanks(const CHAR16 *Text) {
  while (*Text == u' ') {
    Text++;
  }
  return Text;
}

static const CHAR16 *NextWord(const CHAR16 *Text) {
  while (*Text != 0 && *Text != u' ') {
    Text++;
  }
  return SkipBlanks(Text);
}

// TRUE when the word ends in ".efi", in any case: the image's own name.
static BOOLEAN IsImageName(const CHAR16 *Word) {
  UINTN Length = 0;
  while (Word[Length] != 0 && Word[Length] != u' ') {
    Length++;
  }
  static constexpr CHAR16 Suffix[] = u".efi";
  if (Length < 4) {
    return FALSE;
  }
  for (UINTN Index = 0; Index < 4; Index++) {
    CHAR16 Unit = Word[Length - 4 + Index];
    if ((Unit >= u'A' && Unit <= u'Z' ? Unit + (u'a' - u'A') : Unit) != Suffix[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// A UEFI shell passes the whole command line, the image's name first;
// U-Boot's bootefi and a boot manager pass the arguments alone.
static BOOLEAN ParseOptions(const CHAR16 *Text, Options *Parsed) {
  Parsed->Protocols = ProtocolChoice::Linked;
  Text = SkipBlanks(Text);
  if (IsImageName(Text)) {
    Text = NextWord(Text);
  }
  if (WordIs(Text, u"--protocol") || WordIs(Text, u"--protocol=ours")) {
    Parsed->Protocols = ProtocolChoice::Ours;
    Text = NextWord(Text);
  } else if (WordIs(Text, u"--protocol=firmware")) {
    Parsed->Protocols = ProtocolChoice::Firmware;
    Text = NextWord(Text);
  }
  Parsed->Command = Text;
  const CHAR16 *Rest = Text;
  while (*Rest != 0 && *Rest != u' ') {
    Rest++;
  }
  Parsed->Argument = *Rest == u' ' ? Rest + 1 : Rest;
  if (WordIs(Text, u"text")) {
    return *Parsed->Argument != 0;
  }
  return (WordIs(Text, u"dump") || WordIs(Text, u"boot")) && *SkipBlanks(Parsed->Argument) == 0;
}

// The load options as a terminated text from the pool; U-Boot and boot
// managers need not terminate them.
static CHAR16 *LoadOptionsText(EFI_LOADED_IMAGE_PROTOCOL *Image) {
  UINTN Units = Image->LoadOptions == nullptr ? 0 : Image->LoadOptionsSize / sizeof(CHAR16);
  CHAR16 *Text = static_cast<CHAR16 *>(AllocateBootPool((Units + 1) * sizeof(CHAR16)));
  if (Text != nullptr) {
    CopyBytes(Text, Image->LoadOptions, Units * sizeof(CHAR16));
    Text[Units] = 0;
  }
  return Text;
}

// The first handle carrying Guid that carries the marker of
// devpath-protocols.efi (Ours) or does not (not Ours); its interface of Guid.
static VOID *FindProtocol(App *Application, const EFI_GUID *Guid, BOOLEAN Ours) {
  UINTN Count = 0;
  EFI_HANDLE *Handles = nullptr;
  if (EFI_ERROR(Application->Boot->LocateHandleBuffer(ByProtocol, Guid, nullptr, &Count, &Handles))) {
    return nullptr;
  }
  VOID *Found = nullptr;
  for (UINTN Index = 0; Index < Count && Found == nullptr; Index++) {
    VOID *Marker = nullptr;
    BOOLEAN Marked = !EFI_ERROR(
        Application->Boot->HandleProtocol(Handles[Index], &FwtoolsDevicePathProtocolsGuid, &Marker));
    VOID *Interface = nullptr;
    if (Marked == Ours && !EFI_ERROR(Application->Boot->HandleProtocol(Handles[Index], Guid, &Interface))) {
      Found = Interface;
    }
  }
  ReleasePool(Application, Handles);
  return Found;
}

static VOID Say(App *Application, const CHAR16 *Text) {
  Application->System->ConOut->OutputString(Application->System->ConOut, Text);
  Application->System->ConOut->OutputString(Application->System->ConOut, u"\r\n");
}

// Chooses the conversions; FALSE, having said why, when a protocol asked for is missing.
static BOOLEAN ChooseConversions(App *Application, ProtocolChoice Choice, BOOLEAN NeedsFromText) {
  Application->FirmwareToText = static_cast<const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *>(
      FindProtocol(Application, &DevicePathToTextProtocolGuid, FALSE));
  Application->ToText = &FwtDevicePathToText;
  Application->FromText = &FwtDevicePathFromText;
  if (Choice == ProtocolChoice::Linked) {
    Say(Application, u"fwt-using: linked library");
    return TRUE;
  }
  BOOLEAN Ours = Choice == ProtocolChoice::Ours;
  Application->ToText = static_cast<const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *>(
      FindProtocol(Application, &DevicePathToTextProtocolGuid, Ours));
  Application->FromText = static_cast<const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL *>(
      FindProtocol(Application, &DevicePathFromTextProtocolGuid, Ours));
  if (!Ours) {
    Application->FirmwareToText = nullptr;
  }
  if (Application->ToText == nullptr || (NeedsFromText && Application->FromText == nullptr)) {
    Say(Application, Ours ? u"fwt-error: devpath-protocols.efi is not loaded"
                          : u"fwt-error: the firmware has no device-path text protocol for this command");
    return FALSE;
  }
  Say(Application, Ours ? u"fwt-using: installed protocols of devpath-protocols.efi"
                        : u"fwt-using: installed protocols of the firmware");
  return TRUE;
}

static EFI_STATUS Run(App *Application, const CHAR16 *OptionText) {
  Options Parsed;
  if (!ParseOptions(OptionText, &Parsed)) {
    Say(Application, Usage);
    return EFI_INVALID_PARAMETER;
  }
  BOOLEAN IsText = WordIs(Parsed.Command, u"text");
  if (!ChooseConversions(Application, Parsed.Protocols, IsText)) {
    return EFI_NOT_FOUND;
  }
  if (IsText) {
    return ConvertText(Application, Parsed.Argument);
  }
  return WordIs(Parsed.Command, u"dump") ? DumpHandles(Application) : DumpBootVariables(Application);
}

extern "C" EFI_STATUS EFIAPI DevpathMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  App Application = {SystemTable, SystemTable->BootServices, nullptr, nullptr, nullptr, FALSE};
  SetPoolServices(SystemTable->BootServices);
  VOID *Image = nullptr;
  if (EFI_ERROR(Application.Boot->HandleProtocol(ImageHandle, &LoadedImageProtocolGuid, &Image))) {
    Say(&Application, u"fwt-error: no loaded-image protocol on the image handle");
    return EFI_LOAD_ERROR;
  }
  CHAR16 *OptionText = LoadOptionsText(static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(Image));
  if (OptionText == nullptr) {
    Say(&Application, u"fwt-error: out of resources");
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = Run(&Application, OptionText);
  FreeBootPool(OptionText);
  return Status;
}
