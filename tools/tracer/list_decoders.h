// Decoders of the variable parts of messages, and the text helpers they share.
#pragma once

#include <string>
#include <string_view>

#include "tools/tracer/decode_tables.h"

namespace pcv::tracer {

// One byte's printable form: ^A for 1, <del>, \ooo above 127.
void AppendPrintable(std::string& out, uint8_t b);
// A double-quoted printable string of up to 190 characters.
std::string QuotedString(std::string_view bytes);
// Hex dump in lines of 30 bytes; long text in 80-byte quoted chunks;
// counted strings (a length byte, then the bytes).
void OutputHexDump(TraceConnection& c, std::string_view label, std::string_view bytes);
void OutputLongText(TraceConnection& c, std::string_view label, std::string_view bytes);
void OutputCountedStrings(TraceConnection& c, std::string_view label, const MessageView& m,
                          uint32_t offset, uint32_t count);

namespace lists {
void Nothing(TraceConnection& c, const MessageView& m);
void Vendor(TraceConnection& c, const MessageView& m);
void CreateWindowValues(TraceConnection& c, const MessageView& m);
void ChangeWindowValues(TraceConnection& c, const MessageView& m);
void ConfigureValues(TraceConnection& c, const MessageView& m);
void InternAtomName(TraceConnection& c, const MessageView& m);
void ChangePropertyData(TraceConnection& c, const MessageView& m);
void OpenFontName(TraceConnection& c, const MessageView& m);
void FontTable(TraceConnection& c, const MessageView& m);
void ListFontsPattern(TraceConnection& c, const MessageView& m);
void SetFontPathPaths(TraceConnection& c, const MessageView& m);
void CreateGCValues(TraceConnection& c, const MessageView& m);
void ChangeGCValues(TraceConnection& c, const MessageView& m);
void CopyGCMask(TraceConnection& c, const MessageView& m);
void Segments(TraceConnection& c, const MessageView& m);
void PolyTextItem(TraceConnection& c, const MessageView& m);
void ImageTextString(TraceConnection& c, const MessageView& m);
void QueryExtensionName(TraceConnection& c, const MessageView& m);
void ColorNameAt8(TraceConnection& c, const MessageView& m);
void StoreNamedColorName(TraceConnection& c, const MessageView& m);
void Pixels(TraceConnection& c, const MessageView& m);
void Items(TraceConnection& c, const MessageView& m);
void ModifierKeycodes(TraceConnection& c, const MessageView& m);
void AtomNameReply(TraceConnection& c, const MessageView& m);
void PropertyValueReply(TraceConnection& c, const MessageView& m);
void Atoms(TraceConnection& c, const MessageView& m);
void MotionEvents(TraceConnection& c, const MessageView& m);
void FontNamesReply(TraceConnection& c, const MessageView& m);
void FontPathReply(TraceConnection& c, const MessageView& m);
void ExtensionNamesReply(TraceConnection& c, const MessageView& m);
void ImageDataReply(TraceConnection& c, const MessageView& m);
void Colormaps(TraceConnection& c, const MessageView& m);
void Colors(TraceConnection& c, const MessageView& m);
void Hosts(TraceConnection& c, const MessageView& m);
void Keysyms(TraceConnection& c, const MessageView& m);
void Keycodes(TraceConnection& c, const MessageView& m);
}  // namespace lists

}  // namespace pcv::tracer
