#include "tests/firmware/recording_platform.h"

#include "uefi/protocols.h"

// The pool routines of support/memory.cpp, linked for memcpy and memset, reach
// the firmware through this pointer.
EFI_BOOT_SERVICES *gBootServices;

// Image-wide state of the test platform. The 8-bit set service receives no
// interface pointer, so what it records has to live here.
struct PlatformRecord {
  EFI_SYSTEM_TABLE *SystemTable;
  // Null until the hook is in place, which RestoreGetVariable relies on.
  EFI_GET_VARIABLE FirmwareGetVariable;
  UINTN Step;  // counts recorded calls of every kind, to order them
  UINTN TaggedCalls;
  UINTN TaggedStep;
  UINT32 Tag;
  bool TaggedWithOwnInterface;
  UINTN SetupReads;
  UINTN SetupReadStep;
  // The capacity the driver passed in, noted before the firmware can overwrite it.
  UINTN SetupSizeIn;
  EFI_STATUS SetupStatus;
  UINTN Sets;
  UINTN Token;
  UINT8 Value;
  // Copied from the options because InstallPlatformInstance receives only an interface pointer.
  bool InstallAtCallbackLevel;
  // The first failure recorded; null at the end means a pass.
  const CHAR16 *Failure;
};
// Static storage starts at zero, so a Step of 0 means that no call has been recorded and a null
// Failure that nothing has gone wrong.
static PlatformRecord gRecord;

static constexpr UINT16 DebugExitPort = 0xF4;
static constexpr CHAR16 SetupName[] = u"Setup";

// The platform's side of the two protocols, written apart from driver/ so that
// a wrong GUID, slot or constant there cannot agree with itself here.
static constexpr EFI_GUID PlatformServiceGuid = {
    0x3724CF01, 0x00C2, 0x9762, {0x11, 0xB3, 0x0E, 0xA8, 0xAA, 0x89, 0x72, 0x00}};
static constexpr EFI_GUID PcdGuid = {
    0x11B34006, 0xD85B, 0x4D0A, {0xA2, 0x90, 0xD5, 0xA5, 0x71, 0x31, 0x0E, 0xF7}};
static constexpr UINT32 ExpectedTag = 0x30384124u;  // "$A80", lowest byte first
static constexpr UINTN ExpectedReadSize = 295;
static constexpr UINTN ExpectedToken = 608;
static constexpr UINT8 ExpectedValue = 1;

struct RecordingPlatformService {
  // Padding up to the slot the driver calls: 113 pointers of 8 bytes put TaggedCall at offset 904.
  VOID *Unused[113];
  EFI_STATUS(EFIAPI *TaggedCall)(VOID *This, UINT32 Tag);
};
static_assert(EFI_OFFSET_OF(RecordingPlatformService, TaggedCall) == 904, "tagged service slot");

struct RecordingPcd {
  // 15 pointers of 8 bytes put Set8 at offset 120.
  VOID *Unused[15];
  EFI_STATUS(EFIAPI *Set8)(UINTN TokenNumber, UINT8 Value);
};
static_assert(EFI_OFFSET_OF(RecordingPcd, Set8) == 120, "8-bit set slot");

// Declared ahead because the instances below hold this function's address while its body compares
// against the first instance.
static EFI_STATUS EFIAPI RecordTaggedCall(VOID *This, UINT32 Tag);
static EFI_STATUS EFIAPI RecordSet8(UINTN TokenNumber, UINT8 Value);

// Two instances: the first one the driver must use, the second one installed
// later must change nothing. Unused slots stay null.
static RecordingPlatformService gPlatformInstances[2] = {{{}, RecordTaggedCall}, {{}, RecordTaggedCall}};
static RecordingPcd gPcd = {{}, RecordSet8};

static EFI_STATUS EFIAPI RecordTaggedCall(VOID *This, UINT32 Tag) {
  gRecord.TaggedCalls++;
  // Incremented before it is stored, so the first recorded call has step 1 and 0 still means that
  // it has not happened.
  gRecord.TaggedStep = ++gRecord.Step;
  gRecord.Tag = Tag;
  // Describes the latest call; CheckFirstNotification looks at it only after establishing that
  // there was exactly one.
  gRecord.TaggedWithOwnInterface = This == &gPlatformInstances[0];
  return EFI_SUCCESS;
}

static EFI_STATUS EFIAPI RecordSet8(UINTN TokenNumber, UINT8 Value) {
  gRecord.Sets++;
  // No step of its own is kept for a set, but the counter must move so that ExpectNoCallsYet and
  // the second-installation check notice it.
  ++gRecord.Step;
  gRecord.Token = TokenNumber;
  gRecord.Value = Value;
  return EFI_SUCCESS;
}

// Stops at the first difference or at the end of A, so the final comparison holds only if both
// strings ended together: "Set" against "Setup" stops at 0 against 'u' and is unequal.
static bool TextEquals(const CHAR16 *A, const CHAR16 *B) {
  for (; *A != 0 && *A == *B; A++, B++) {
  }
  return *A == *B;
}

// Passes every call on to the firmware unchanged; notes the reads of "Setup".
static EFI_STATUS EFIAPI HookedGetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                           UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  // The null check protects TextEquals, which dereferences at once. Only the name is compared, so
  // a read under another vendor GUID counts too.
  bool IsSetup = VariableName != nullptr && TextEquals(VariableName, SetupName);
  if (IsSetup) {
    gRecord.SetupReads++;
    gRecord.SetupReadStep = ++gRecord.Step;
    // DataSize is both input and output, so it has to be read before the call is passed on.
    gRecord.SetupSizeIn = DataSize != nullptr ? *DataSize : 0;
  }
  EFI_STATUS Status = gRecord.FirmwareGetVariable(VariableName, VendorGuid, Attributes, DataSize, Data);
  if (IsSetup) {
    gRecord.SetupStatus = Status;
  }
  return Status;
}

static VOID RestoreGetVariable() {
  // ReportAndExit can run before BeginPlatform has saved the pointer, and storing null would leave
  // the firmware without a GetVariable. Once saved, it must go back, because the hook's code may
  // be unloaded after the image returns.
  if (gRecord.FirmwareGetVariable != nullptr) {
    gRecord.SystemTable->RuntimeServices->GetVariable = gRecord.FirmwareGetVariable;
  }
}

// Keeps the first message, since later failures are often consequences of it. The pointer is
// stored without copying the text, so the message must outlive the call, as string literals do.
VOID RecordFailure(const CHAR16 *Message) {
  if (gRecord.Failure == nullptr) {
    gRecord.Failure = Message;
  }
}

// A fixed-size console line; text past its end is dropped.
struct LineBuffer {
  // Room for 239 characters and the terminator.
  CHAR16 Text[240];
  UINTN Length;
};

static VOID AppendText(LineBuffer &Line, const CHAR16 *Text) {
  // The + 1 keeps one place free, so the terminator written after the loop fits even when the text
  // is cut.
  for (; *Text != 0 && Line.Length + 1 < sizeof(Line.Text) / sizeof(Line.Text[0]); Text++) {
    Line.Text[Line.Length++] = *Text;
  }
  Line.Text[Line.Length] = 0;
}

// Digits come out lowest first and are then reversed: 608 in base 10 gives 8, 0, 6 and prints as
// 608. The do loop makes zero print as one digit. A 64-bit value needs at most 20 digits in base
// 10 and 16 in base 16, so 24 places hold it with its terminator.
static VOID AppendNumber(LineBuffer &Line, UINT64 Value, UINT64 Base) {
  CHAR16 Digits[24];
  UINTN Count = 0;
  do {
    UINT64 Digit = Value % Base;
    Digits[Count++] = static_cast<CHAR16>(Digit < 10 ? u'0' + Digit : u'A' + (Digit - 10));
    Value /= Base;
  } while (Value != 0);
  CHAR16 Text[24];
  for (UINTN Index = 0; Index < Count; Index++) {
    Text[Index] = Digits[Count - 1 - Index];
  }
  Text[Count] = 0;
  AppendText(Line, Text);
}

// Writes a leading space, so fields can be chained: the expected tag in base 16 appears as "
// tag=0x30384124".
static VOID AppendField(LineBuffer &Line, const CHAR16 *Name, UINT64 Value, UINT64 Base) {
  AppendText(Line, u" ");
  AppendText(Line, Name);
  AppendText(Line, Base == 16 ? u"=0x" : u"=");
  AppendNumber(Line, Value, Base);
}

static VOID PrintLine(const LineBuffer &Line) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut = gRecord.SystemTable->ConOut;
  ConOut->OutputString(ConOut, Line.Text);
  ConOut->OutputString(ConOut, u"\r\n");
}

static VOID OutputToPort(UINT16 Port, UINT8 Value) {
  // The value goes out in AL, and the port is either an 8-bit constant or in DX. The asm has no
  // output, and volatile keeps the compiler from dropping or merging it.
  __asm__ volatile("outb %0, %1" : : "a"(Value), "Nd"(Port));
}

// The hook is removed and the line printed before the port write, because that write can end the
// machine. If it does not, the returned status carries the verdict, and every verdict but a pass
// becomes an error that makes the entry points stop.
EFI_STATUS ReportAndExit(PlatformVerdict Verdict, const CHAR16 *Message) {
  RestoreGetVariable();
  LineBuffer Line = {};
  AppendText(Line, Verdict == VerdictPass ? u"fwt-verdict: PASS" : u"fwt-verdict: FAIL: ");
  AppendText(Line, Message);
  PrintLine(Line);
  OutputToPort(DebugExitPort, Verdict);
  // Only reached without the debug-exit device.
  return Verdict == VerdictPass ? EFI_SUCCESS : EFI_ABORTED;
}

// Bounded by End because load options need not be zero-terminated.
static const CHAR16 *SkipSpaces(const CHAR16 *Text, const CHAR16 *End) {
  while (Text < End && *Text == u' ') {
    Text++;
  }
  return Text;
}

// The whole word must match: a shorter word meets End inside the loop, and a longer one has
// characters left when the literal is used up.
static bool WordIs(const CHAR16 *Word, const CHAR16 *End, const CHAR16 *Literal) {
  for (; *Literal != 0; Word++, Literal++) {
    if (Word == End || *Word != *Literal) {
      return false;
    }
  }
  return Word == End;
}

// Parses [0x]HEX up to Stop or End; false when no digit is found or it overflows.
static bool ParseHex(const CHAR16 *&Text, const CHAR16 *End, CHAR16 Stop, UINT64 *Value) {
  // The prefix is not counted as digits, so "0x" alone fails. Text is a reference and moves
  // forward even when parsing fails.
  if (End - Text >= 2 && Text[0] == u'0' && (Text[1] == u'x' || Text[1] == u'X')) {
    Text += 2;
  }
  UINT64 Result = 0;
  const CHAR16 *Start = Text;
  for (; Text < End && *Text != Stop; Text++) {
    CHAR16 C = *Text;
    UINT64 Digit;
    if (C >= u'0' && C <= u'9') {
      Digit = C - u'0';
    } else if (C >= u'a' && C <= u'f') {
      Digit = C - u'a' + 10;
    } else if (C >= u'A' && C <= u'F') {
      Digit = C - u'A' + 10;
    } else {
      return false;
    }
    // Multiplying by 16 would push out the top four bits, so they must still be clear. Sixteen
    // significant digits fit; a seventeenth is refused.
    if (Result >> 60 != 0) {
      return false;
    }
    Result = Result * 16 + Digit;
  }
  *Value = Result;
  return Text != Start;
}

// Both numbers are hexadecimal with or without the prefix: driver=0x1000:200 gives address 4096
// and size 512.
static bool ParseDriverLocation(const CHAR16 *Text, const CHAR16 *End, PlatformOptions *Options) {
  static constexpr CHAR16 Prefix[] = u"driver=";
  for (const CHAR16 *Literal = Prefix; *Literal != 0; Literal++, Text++) {
    if (Text == End || *Text != *Literal) {
      return false;
    }
  }
  // ParseHex stops at the colon or at the end of the word; stopping at the end means the size is
  // missing.
  if (!ParseHex(Text, End, u':', &Options->DriverAddress) || Text == End) {
    return false;
  }
  Text++;
  // A size of zero is refused because DriverSize 0 already means that the option was not given.
  return ParseHex(Text, End, 0, &Options->DriverSize) && Options->DriverSize != 0;
}

// Defaults come first and words change them, in any order; when expect is repeated, the last one
// wins. An expectation is mandatory, so empty options are rejected rather than run with a guessed
// outcome.
static bool ParseOptions(const CHAR16 *Text, UINTN Length, PlatformOptions *Options) {
  *Options = {false, true, true, 0, 0};
  bool HaveExpectation = false;
  const CHAR16 *End = Text + Length;
  // Ends at Length or at a zero character, so the options may or may not include a terminator.
  for (const CHAR16 *Word = SkipSpaces(Text, End); Word < End && *Word != 0; Word = SkipSpaces(Word, End)) {
    const CHAR16 *WordEnd = Word;
    while (WordEnd < End && *WordEnd != u' ' && *WordEnd != 0) {
      WordEnd++;
    }
    if (WordIs(Word, WordEnd, u"expect=set") || WordIs(Word, WordEnd, u"expect=none")) {
      Options->ExpectSet = WordIs(Word, WordEnd, u"expect=set");
      HaveExpectation = true;
    } else if (WordIs(Word, WordEnd, u"pcd=absent")) {
      Options->InstallPcd = false;
    } else if (WordIs(Word, WordEnd, u"install=direct")) {
      // A word that matched nothing above must be a driver location; anything else fails the whole
      // parse, so a misspelt option cannot pass unnoticed.
      Options->InstallAtCallbackLevel = false;
    } else if (!ParseDriverLocation(Word, WordEnd, Options)) {
      return false;
    }
    Word = WordEnd;
  }
  return HaveExpectation;
}

EFI_STATUS BeginPlatform(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable, PlatformOptions *Options) {
  // Both pointers are set before anything can fail, because ReportAndExit prints through
  // gRecord.SystemTable.
  gRecord.SystemTable = SystemTable;
  gBootServices = SystemTable->BootServices;

  VOID *Interface = nullptr;
  if (EFI_ERROR(gBootServices->HandleProtocol(ImageHandle, &LoadedImageProtocolGuid, &Interface))) {
    return ReportAndExit(VerdictSetupError, u"no loaded-image protocol on the image handle");
  }
  EFI_LOADED_IMAGE_PROTOCOL *LoadedImage = static_cast<EFI_LOADED_IMAGE_PROTOCOL *>(Interface);
  const CHAR16 *Text = static_cast<const CHAR16 *>(LoadedImage->LoadOptions);
  // LoadOptionsSize is in bytes, so it is halved to count characters. Null options count as empty
  // and fail for lack of an expectation.
  UINTN Length = Text != nullptr ? LoadedImage->LoadOptionsSize / sizeof(CHAR16) : 0;
  if (!ParseOptions(Text, Length, Options)) {
    return ReportAndExit(
        VerdictBadOptions,
        u"load options must be: expect=set|expect=none [pcd=absent] [install=direct] [driver=ADDR:SIZE]");
  }

  gRecord.InstallAtCallbackLevel = Options->InstallAtCallbackLevel;
  // The firmware's function is saved before the hook replaces it, since the hook calls through the
  // saved pointer. This comes after the options are accepted, so a rejected start leaves the table
  // untouched.
  gRecord.FirmwareGetVariable = SystemTable->RuntimeServices->GetVariable;
  SystemTable->RuntimeServices->GetVariable = HookedGetVariable;
  return EFI_SUCCESS;
}

static EFI_STATUS InstallOnNewHandle(const EFI_GUID &Guid, VOID *Interface) {
  // A null handle makes the firmware create a new one. The second platform instance needs that,
  // because one handle cannot carry the same protocol twice.
  EFI_HANDLE Handle = nullptr;
  return gBootServices->InstallProtocolInterface(&Handle, &Guid, EFI_NATIVE_INTERFACE, Interface);
}

// By default at TPL_CALLBACK, as a platform driver installs from its own
// notification: the driver's notification then runs when RestoreTPL lowers the
// level. "install=direct" installs at the caller's level, where the firmware
// runs the notification from inside InstallProtocolInterface.
static EFI_STATUS InstallPlatformInstance(VOID *Interface) {
  if (!gRecord.InstallAtCallbackLevel) {
    return InstallOnNewHandle(PlatformServiceGuid, Interface);
  }
  EFI_TPL OldTpl = gBootServices->RaiseTPL(TPL_CALLBACK);
  EFI_STATUS Status = InstallOnNewHandle(PlatformServiceGuid, Interface);
  // The level is restored whether or not the installation succeeded; otherwise notifications at
  // TPL_CALLBACK would stay blocked.
  gBootServices->RestoreTPL(OldTpl);
  return Status;
}

EFI_STATUS InstallRecordingPcd() {
  return InstallOnNewHandle(PcdGuid, &gPcd);
}

EFI_STATUS InstallRecordingPlatform() {
  return InstallPlatformInstance(&gPlatformInstances[0]);
}

// Moment becomes the failure text. The run goes on, and the verdict comes from ConcludePlatform.
VOID ExpectNoCallsYet(const CHAR16 *Moment) {
  if (gRecord.Step != 0) {
    RecordFailure(Moment);
  }
}

// Reports the first check that fails, in an order where later ones build on earlier ones:
// comparing steps means something only once there is exactly one tagged call and one read.
static VOID CheckFirstNotification(const PlatformOptions &Options) {
  if (gRecord.TaggedCalls != 1) {
    RecordFailure(u"the tagged service was not called exactly once");
  } else if (gRecord.Tag != ExpectedTag) {
    RecordFailure(u"the tagged service got the wrong tag");
  } else if (!gRecord.TaggedWithOwnInterface) {
    RecordFailure(u"the tagged service got the wrong interface pointer");
  } else if (gRecord.SetupReads != 1) {
    RecordFailure(u"\"Setup\" was not read exactly once");
  } else if (gRecord.SetupReadStep < gRecord.TaggedStep) {
    RecordFailure(u"\"Setup\" was read before the tagged call");
  } else if (gRecord.SetupSizeIn != ExpectedReadSize) {
    // Sets must be exactly 1 or 0 according to the expectation; token and value are compared only
    // when a set was expected.
    RecordFailure(u"\"Setup\" was read with a size other than 295");
  } else if (gRecord.Sets != (Options.ExpectSet ? 1u : 0u)) {
    RecordFailure(Options.ExpectSet ? u"token 608 was not set once" : u"a token was set");
  } else if (Options.ExpectSet && (gRecord.Token != ExpectedToken || gRecord.Value != ExpectedValue)) {
    RecordFailure(u"the wrong token or value was set");
  }
}

static VOID PrintRecord() {
  LineBuffer Line = {};
  AppendText(Line, u"fwt-record:");
  AppendField(Line, u"tagged", gRecord.TaggedCalls, 10);
  AppendField(Line, u"tag", gRecord.Tag, 16);
  AppendField(Line, u"reads", gRecord.SetupReads, 10);
  AppendField(Line, u"size-in", gRecord.SetupSizeIn, 10);
  AppendField(Line, u"read-status", gRecord.SetupStatus, 16);
  AppendField(Line, u"sets", gRecord.Sets, 10);
  AppendField(Line, u"token", gRecord.Token, 10);
  AppendField(Line, u"value", gRecord.Value, 10);
  PrintLine(Line);
}

// The first notification is judged before the second installation, which could otherwise add calls
// to the record being checked. The record is printed before ReportAndExit because nothing may run
// after its port write.
EFI_STATUS ConcludePlatform(const PlatformOptions &Options) {
  CheckFirstNotification(Options);
  // Any recorded call during the second installation moves Step, so one comparison covers tagged
  // calls, reads of "Setup" and token sets.
  UINTN StepsBefore = gRecord.Step;
  if (EFI_ERROR(InstallPlatformInstance(&gPlatformInstances[1]))) {
    RecordFailure(u"cannot install the second PlatformServiceProtocol");
  } else if (gRecord.Step != StepsBefore) {
    RecordFailure(u"the second installation ran the policy again");
  }
  PrintRecord();
  return gRecord.Failure == nullptr ? ReportAndExit(VerdictPass, u"")
                                    : ReportAndExit(VerdictFail, gRecord.Failure);
}
