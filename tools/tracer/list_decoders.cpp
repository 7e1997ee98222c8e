// List decoders, value masks and the string helpers.  Every length taken from
// a message is clamped to the bytes the message holds.
#include "tools/tracer/list_decoders.h"

#include <cstdio>

#include "tools/tracer/record_processing.h"
#include "tools/tracer/tracer_errors.h"
#include "tools/tracer/tracer_helpers.h"

namespace pcv::tracer {
namespace {

// The detail pane takes 20 lines; printed output has no such stop.
bool PaneFull(const TraceConnection& c) {
  return !c.print && c.detailLines.size() >= kDetailLines;
}

struct MaskBit {
  uint32_t bit;
  const char* name;
  uint16_t valueType;
};

// clang-format off
// bit            name                         value type
constexpr MaskBit kWindowAttributes[] = {
    {0x0001, "background-pixmap", 68},   {0x0002, "background-pixel", 103},
    {0x0004, "border-pixmap", 68},       {0x0008, "border-pixel", 103},
    {0x0010, "bit-gravity", 8},          {0x0020, "win-gravity", 110},
    {0x0040, "backing-store", 7},        {0x0080, "backing-planes", 45},
    {0x0100, "backing-pixel", 103},      {0x0200, "override-redirect", 10},
    {0x0400, "save-under", 10},          {0x0800, "event-mask", 32},
    {0x1000, "do-not-propagate-mask", 61}, {0x2000, "colormap", 22},
    {0x4000, "cursor", 25},
};
constexpr MaskBit kWindowConfiguration[] = {
    {0x01, "x", 102},     {0x02, "y", 102},       {0x04, "width", 102},     {0x08, "height", 102},
    {0x10, "border-width", 102}, {0x20, "sibling", 111}, {0x40, "stack-mode", 94},
};
constexpr MaskBit kGraphicsContext[] = {
    {0x000001, "function", 40},           {0x000002, "plane-mask", 103},
    {0x000004, "foreground", 103},        {0x000008, "background", 103},
    {0x000010, "line-width", 102},        {0x000020, "line-style", 56},
    {0x000040, "cap-style", 17},          {0x000080, "join-style", 51},
    {0x000100, "fill-style", 37},         {0x000200, "fill-rule", 36},
    {0x000400, "tile", 68},               {0x000800, "stipple", 68},
    {0x001000, "tile-stipple-x-origin", 86}, {0x002000, "tile-stipple-y-origin", 86},
    {0x004000, "font", 38},               {0x008000, "subwindow-mode", 99},
    {0x010000, "graphics-exposures", 10}, {0x020000, "clip-x-origin", 86},
    {0x040000, "clip-y-origin", 86},      {0x080000, "clip-mask", 68},
    {0x100000, "dash-offset", 102},       {0x200000, "dashes", 104},
    {0x400000, "arc-mode", 3},
};
// clang-format on

template <size_t N>
std::string Named(uint32_t v, const char* const (&names)[N]) {
  return v < N ? names[v] : " ";
}

std::string ValueText(TraceConnection& c, uint16_t type, uint32_t v) {
  static constexpr const char* kArcMode[] = {"Chord", "PieSlice"};
  static constexpr const char* kBackingStore[] = {"NotUseful", "WhenMapped", "Always"};
  static constexpr const char* kBitGravity[] = {"Forget", "NorthWest", "North", "NorthEast",
                                                "West",   "Center",    "East",  "SouthWest",
                                                "South",  "SouthEast", "Static"};
  static constexpr const char* kWinGravity[] = {"Unmap", "NorthWest", "North", "NorthEast",
                                                "West",  "Center",    "East",  "SouthWest",
                                                "South", "SouthEast", "Static"};
  static constexpr const char* kBool[] = {"False", "True"};
  static constexpr const char* kCapStyle[] = {"NotLast", "Butt", "Round", "Projecting"};
  static constexpr const char* kFillRule[] = {"EvenOdd", "Winding"};
  static constexpr const char* kFillStyle[] = {"Solid", "Tiled", "Stippled", "OpaqueStippled"};
  static constexpr const char* kFunction[] = {
      "Clear", "And",   "AndReverse", "Copy",      "AndInverted",  "Noop",       "Xor",  "Or",
      "Nor",   "Equiv", "Invert",     "OrReverse", "CopyInverted", "OrInverted", "Nand", "Set"};
  static constexpr const char* kJoinStyle[] = {"Miter", "Round", "Bevel"};
  static constexpr const char* kLineStyle[] = {"Solid", "OnOffDash", "DoubleDash"};
  static constexpr const char* kStackMode[] = {"Above", "Below", "TopIf", "BottomIf", "Opposite"};
  static constexpr const char* kSubwindow[] = {"ClipByChildren", "IncludeInferiors"};
  char buf[32];
  switch (type) {
    case 3:
      return Named(v, kArcMode);
    case 7:
      return Named(v, kBackingStore);
    case 8:
      return Named(v, kBitGravity);
    case 10:
      return Named(v, kBool);
    case 17:
      return Named(v, kCapStyle);
    case 22:
    case 25:
    case 38:
    case 111:
      std::snprintf(buf, sizeof buf, "0x%0x", v);
      return buf;
    case 32:
    case 61:
      std::snprintf(buf, sizeof buf, "0x%08x", v);
      return buf;
    case 36:
      return Named(v, kFillRule);
    case 37:
      return Named(v, kFillStyle);
    case 40:
      return Named(v, kFunction);
    case 45:
      std::snprintf(buf, sizeof buf, "0x%x", v);
      return buf;
    case 51:
      return Named(v, kJoinStyle);
    case 56:
      return Named(v, kLineStyle);
    case 68:
      if (v == 0) return "None";
      std::snprintf(buf, sizeof buf, "0x%0x", v);
      return buf;
    case 86:
      std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(v));
      return buf;
    case 94:
      if (v < 5) return kStackMode[v];
      std::snprintf(buf, sizeof buf, "%d", static_cast<int32_t>(v));
      return buf;
    case 99:
      return Named(v, kSubwindow);
    case 102:
    case 103:
    case 104:
      std::snprintf(buf, sizeof buf, "%u", v);
      return buf;
    case 110:
      return Named(v, kWinGravity);
    default:
      VKDebugPrint(*c.tracer, "short value missing format %d\n", type);
      return " ";
  }
}

// Names joined by " | ", shown whenever the text reaches 41 characters.
template <class Names>
void OutputNames(TraceConnection& c, Names names, const char* first, const char* middle,
                 const char* last) {
  std::vector<std::string> lines;
  std::string text;
  names([&](const char* name) {
    if (!text.empty()) text += " | ";
    text += name;
    if (text.size() >= 41) lines.push_back(std::move(text)), text.clear();
  });
  if (!text.empty()) lines.push_back(std::move(text));
  for (size_t i = 0; i < lines.size(); ++i) {
    const char* label = i == 0 ? first : (i + 1 == lines.size() ? last : middle);
    VKOutputField(c, label, lines[i]);
  }
}

void OutputEventMaskNames(TraceConnection& c, uint32_t mask) {
  OutputNames(
      c,
      [&](auto add) {
        for (int i = 0; i < 25; ++i)
          if (mask & (1u << i)) add(kEventMaskNames[i]);
      },
      "----mask: ", "----mask-cont...", "----mask-cont... ");
}

template <size_t N>
void OutputValueList(TraceConnection& c, const MessageView& m, uint32_t maskOffset,
                     uint32_t maskWidth, uint32_t listOffset, const MaskBit (&table)[N],
                     bool withValues) {
  if (!m.has(maskOffset, maskWidth)) {
    VKOutputField(c, "value-mask: ", "***");
    return;
  }
  uint32_t mask = maskWidth == 4 ? m.u32(maskOffset) : m.u16(maskOffset);
  uint32_t known = 0;
  for (const MaskBit& e : table) known |= e.bit;
  if ((mask & known) == 0) {
    VKOutputField(c, "value-mask: ", "*empty*");
    VKOutputField(c, "value-list: ", "*none*");
    return;
  }
  OutputNames(
      c,
      [&](auto add) {
        for (const MaskBit& e : table)
          if (mask & e.bit) add(e.name);
      },
      "value-mask: ", "value-mask-cont... ", "value-mask-cont... ");
  if (!withValues) return;
  VKOutputField(c, "value-list: ", " ");
  uint32_t o = listOffset;
  for (const MaskBit& e : table) {
    if (!(mask & e.bit)) continue;
    if (!m.has(o, 4)) break;  // the list is shorter than its mask says
    uint32_t v = m.u32(o);
    o += 4;
    std::string label = std::string("---") + e.name;
    VKOutputField(c, label, ValueText(c, e.valueType, v));
    if (e.valueType == 32 || e.valueType == 61) OutputEventMaskNames(c, v);
  }
}

void OutputQuoted(TraceConnection& c, const char* label, const MessageView& m, uint32_t lenOffset,
                  uint32_t lenWidth, uint32_t textOffset) {
  if (!m.has(lenOffset, lenWidth)) return;
  uint32_t len = lenWidth == 1 ? m.u8(lenOffset) : m.u16(lenOffset);
  VKOutputField(c, label, QuotedString(m.bytes(textOffset, len)));
}

}  // namespace

void AppendPrintable(std::string& out, uint8_t b) {
  if (b < 32) {
    out += '^';
    out += static_cast<char>(b + 64);
  } else if (b == 127) {
    out += "<del>";
  } else if (b > 127) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\%03o", b);
    out += buf;
  } else {
    out += static_cast<char>(b);
  }
}

std::string QuotedString(std::string_view bytes) {
  std::string out = "\"";
  for (char ch : bytes) {
    if (out.size() - 1 >= 190) break;
    AppendPrintable(out, static_cast<uint8_t>(ch));
  }
  out += '"';
  return out;
}

void OutputHexDump(TraceConnection& c, std::string_view label, std::string_view bytes) {
  bool first = true;
  for (size_t i = 0; i < bytes.size() && !PaneFull(c); i += 30) {
    std::string line = "\"";
    for (size_t j = i; j < bytes.size() && j < i + 30; ++j)
      line += VKHexByte(static_cast<uint8_t>(bytes[j]));
    line += '"';
    VKOutputField(c, first ? label : " ", line);
    first = false;
  }
}

void OutputLongText(TraceConnection& c, std::string_view label, std::string_view bytes) {
  bool first = true;
  for (size_t i = 0; i < bytes.size() && !PaneFull(c); i += 80) {
    VKOutputField(c, first ? label : " ", QuotedString(bytes.substr(i, 80)));
    first = false;
  }
}

void OutputCountedStrings(TraceConnection& c, std::string_view label, const MessageView& m,
                          uint32_t offset, uint32_t count) {
  uint32_t o = offset;
  for (uint32_t i = 0; i < count && m.has(o, 1) && !PaneFull(c); ++i) {
    uint32_t len = m.u8(o);
    VKOutputField(c, i == 0 ? label : " ", QuotedString(m.bytes(o + 1, len)));
    o += 1 + len;
  }
}

namespace lists {

void Nothing(TraceConnection&, const MessageView&) {}

void Vendor(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "vendor", m, 24, 2, 40);
}

void CreateWindowValues(TraceConnection& c, const MessageView& m) {
  OutputValueList(c, m, 28, 4, 32, kWindowAttributes, true);
}
void ChangeWindowValues(TraceConnection& c, const MessageView& m) {
  OutputValueList(c, m, 8, 4, 12, kWindowAttributes, true);
}
void ConfigureValues(TraceConnection& c, const MessageView& m) {
  OutputValueList(c, m, 8, 2, 12, kWindowConfiguration, true);
}
void CreateGCValues(TraceConnection& c, const MessageView& m) {
  OutputValueList(c, m, 12, 4, 16, kGraphicsContext, true);
}
void ChangeGCValues(TraceConnection& c, const MessageView& m) {
  OutputValueList(c, m, 8, 4, 12, kGraphicsContext, true);
}
void CopyGCMask(TraceConnection& c, const MessageView& m) {
  OutputValueList(c, m, 12, 4, 16, kGraphicsContext, false);
}

void InternAtomName(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "atom-name", m, 4, 2, 8);
}
void OpenFontName(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "name", m, 8, 2, 12);
}
void ListFontsPattern(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "pattern", m, 6, 2, 8);
}
void QueryExtensionName(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "name", m, 4, 2, 8);
}
void ColorNameAt8(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "name", m, 8, 2, 12);
}
void StoreNamedColorName(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "name", m, 12, 2, 16);
}
void ImageTextString(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "string", m, 1, 1, 16);
}
void AtomNameReply(TraceConnection& c, const MessageView& m) {
  OutputQuoted(c, "name", m, 8, 2, 32);
}

void ChangePropertyData(TraceConnection& c, const MessageView& m) {
  uint32_t type = m.u32(12);
  uint64_t bytes = uint64_t{m.u32(20)} * m.u8(16) / 8;
  std::string_view data = m.bytes(24, bytes);
  if (type == 31) {
    OutputLongText(c, "property-name", data);
  } else {
    OutputHexDump(c, "byte-data", data);
  }
}

void PropertyValueReply(TraceConnection& c, const MessageView& m) {
  uint32_t type = m.u32(8);
  uint64_t bytes = uint64_t{m.u32(16)} * (m.u8(1) / 8);
  std::string_view data = m.bytes(32, bytes);
  if (type == 31) {
    OutputLongText(c, "value", data);
  } else {
    OutputHexDump(c, "value", data);
  }
}

void PolyTextItem(TraceConnection& c, const MessageView& m) {
  if (!m.has(16, 2)) return;
  uint8_t len = m.u8(16);
  if (len == 255) return;  // a font shift, not a text item
  char buf[8];
  std::snprintf(buf, sizeof buf, "%d", static_cast<int8_t>(m.u8(17)));
  VKOutputField(c, "delta", buf);
  VKOutputField(c, "text", QuotedString(m.bytes(18, len)));
}

void SetFontPathPaths(TraceConnection& c, const MessageView& m) {
  OutputCountedStrings(c, "paths", m, 8, m.u16(4));
}
void FontNamesReply(TraceConnection& c, const MessageView& m) {
  OutputCountedStrings(c, "names", m, 32, m.u16(8));
}
void FontPathReply(TraceConnection& c, const MessageView& m) {
  OutputCountedStrings(c, "paths", m, 32, m.u16(8));
}
void ExtensionNamesReply(TraceConnection& c, const MessageView& m) {
  OutputCountedStrings(c, "names", m, 32, m.u8(1));
}

void ModifierKeycodes(TraceConnection& c, const MessageView& m) {
  static constexpr const char* kLabels[8] = {"Shift keycodes", "Lock keycodes", "Control keycodes",
                                             "Mod1 keycodes",  "Mod2 keycodes", "Mod3 keycodes",
                                             "Mod4 keycodes",  "Mod5 keycodes"};
  uint32_t n = m.u8(1);
  for (uint32_t i = 0; i < 8; ++i) OutputHexDump(c, kLabels[i], m.bytes(4 + i * n, n));
}

void ImageDataReply(TraceConnection& c, const MessageView& m) {
  OutputHexDump(c, "data", m.bytes(32, 4 * uint64_t{m.u32(4)}));
}

void FontTable(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "font-table", "-incomplete-");
}
void Segments(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "segments", "-incomplete-");
}
void Pixels(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "pixels", "-incomplete-");
}
void Items(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "items", "-incomplete-");
}
void Atoms(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "atoms", "-incomplete-");
}
void MotionEvents(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "events", "-incomplete-");
}
void Colormaps(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "cmaps", "-incomplete-");
}
void Colors(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "colors", "-incomplete-");
}
void Hosts(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "hosts", "-incomplete-");
}
void Keysyms(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "keysyms", "-incomplete-");
}
void Keycodes(TraceConnection& c, const MessageView&) {
  VKOutputField(c, "keycodes", "-incomplete-");
}

}  // namespace lists

}  // namespace pcv::tracer
