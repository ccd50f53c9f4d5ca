// devpath.efi: the state its commands share and the output they write.
// Every line it prints starts with "fwt-" and a word that says what it holds,
// so that a host can read the console back.
#pragma once

#include "devicepath/print/accumulator.h"
#include "uefi/protocols.h"

struct App {
  EFI_SYSTEM_TABLE *System;
  EFI_BOOT_SERVICES *Boot;
  // The conversions the commands use: the linked library's, or an installed protocol.
  const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *ToText;
  const EFI_DEVICE_PATH_FROM_TEXT_PROTOCOL *FromText;
  // The firmware's own to-text protocol, printed beside ours; null when it
  // has none or it is the one in use.
  const EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *FirmwareToText;
  // Set when a line could not be built or a conversion failed.
  BOOLEAN Failed;
};

// Writes the line and a line break to the console and empties the line. A
// line the pool gave no room for is written as an error line instead.
VOID EmitLine(App *Application, TextAccumulator *Line);

// Appends the bytes as uppercase hexadecimal, two digits each.
VOID AppendHex(TextAccumulator *Line, const VOID *Bytes, UINTN Size);

// The size of the path at Path, up to and with its end-of-path node, when it
// lies whole within Limit bytes; FALSE otherwise.
BOOLEAN MeasurePath(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Limit, UINTN *Size);

// The path's block: "fwt-path SOURCE hex=HEX", then its text in the four
// flag combinations, each with the firmware's text beside it when there is one.
VOID PrintPath(App *Application, const CHAR16 *Source, const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN Size);

VOID ReleasePool(App *Application, VOID *Buffer);

// The commands; each returns EFI_SUCCESS when every conversion it made succeeded.
EFI_STATUS DumpHandles(App *Application);
EFI_STATUS ConvertText(App *Application, const CHAR16 *Text);
EFI_STATUS DumpBootVariables(App *Application);
