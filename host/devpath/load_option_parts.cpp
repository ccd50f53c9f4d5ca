// Load options taken apart into their fields as bytes and put together again.
// Splitting goes through the decoder, so an option splits exactly when it
// decodes; the paths are the decoder's, cut out by their lengths.
#include "devpath_core.h"

namespace devpath {

namespace {

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12. Append32 relies on
// this and writes its low half first.
void Append16(Bytes &Out, uint16_t Value) {
  Out.push_back(uint8_t(Value));
  Out.push_back(uint8_t(Value >> 8));
}

void Append32(Bytes &Out, uint32_t Value) {
  Append16(Out, uint16_t(Value));
  Append16(Out, uint16_t(Value >> 16));
}

}  // namespace

Result<LoadOptionParts> SplitLoadOption(std::span<const uint8_t> Data, VariableFraming Framing) {
  Result<LoadOptionParts> Result;
  PathOptions Options;
  Options.CheckLosses = false;
  devpath::Result<LoadOption> Decoded = DecodeLoadOption(Data, Framing, Options);
  Result.Warnings = std::move(Decoded.Warnings);
  if (!Decoded.Ok()) {
    Result.Error = std::move(Decoded.Error);
    return Result;
  }
  LoadOption &Option = Decoded.Value;
  LoadOptionParts &Parts = Result.Value;
  Parts.VariableAttributes = Option.VariableAttributes;
  Parts.Attributes = Option.Attributes;
  Parts.Description = std::move(Option.Description);
  for (DevicePath &Path : Option.Paths) {
    Parts.Paths.push_back(std::move(Path.Data));
  }
  Parts.OptionalData = std::move(Option.OptionalData);
  return Result;
}

// Paths are copied as given without a look inside, so the caller must supply whole ones.
Result<Bytes> EncodeLoadOption(const LoadOptionParts &Parts) {
  Result<Bytes> Result;
  size_t ListLength = 0;
  for (const Bytes &Path : Parts.Paths) {
    ListLength += Path.size();
  }
  if (Parts.Paths.empty()) {
    Result.Error = Failure{"a load option holds at least one path", 0};
    return Result;
  }
  // Must come before the cast to 16 bits below, which would turn 65536 into 0.
  if (ListLength > 0xFFFF) {
    Result.Error = Failure{"the file-path list of " + std::to_string(ListLength) +
                               " bytes does not fit its 16-bit length field (65535 at most)",
                           0};
    return Result;
  }
  if (Parts.Description.find(u'\0') != std::u16string::npos) {
    Result.Error = Failure{"the description holds a NUL character, which would end it early", 0};
    return Result;
  }
  Bytes &Out = Result.Value;
  // The writing order from here on is the layout DecodeBare reads; a change in one needs the same
  // change in the other.
  if (Parts.VariableAttributes) {
    Append32(Out, *Parts.VariableAttributes);
  }
  Append32(Out, Parts.Attributes);
  Append16(Out, uint16_t(ListLength));
  for (char16_t Unit : Parts.Description) {
    Append16(Out, Unit);
  }
  Append16(Out, 0);
  for (const Bytes &Path : Parts.Paths) {
    Out.insert(Out.end(), Path.begin(), Path.end());
  }
  Out.insert(Out.end(), Parts.OptionalData.begin(), Parts.OptionalData.end());
  return Result;
}

}  // namespace devpath
