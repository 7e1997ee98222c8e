// Field values as text.  Each XFieldType maps to one form in kTypeForms: how
// wide the field is, how it reads, and the names of an enumeration.
#include <array>
#include <cstdio>
#include <iterator>

#include "tools/tracer/decode_tables.h"
#include "tools/tracer/list_decoders.h"
#include "tools/tracer/record_processing.h"

namespace pcv::tracer {
namespace {

constexpr const char* kDisableEnable[] = {"Disable", "Enable"};
constexpr const char* kNoneAll[] = {"None", "All"};
constexpr const char* kBackingStore[] = {"NotUseful", "WhenMapped", "Always"};
constexpr const char* kBitGravity[] = {"Forget", "NorthWest", "North", "NorthEast",
                                       "West",   "Center",    "East",  "SouthWest",
                                       "South",  "SouthEast", "Static"};
constexpr const char* kWinGravity[] = {"Unmap", "NorthWest", "North", "NorthEast",
                                       "West",  "Center",    "East",  "SouthWest",
                                       "South", "SouthEast", "Static"};
constexpr const char* kNoYesDefault[] = {"No", "Yes", "Default"};
constexpr const char* kBool[] = {"False", "True"};
constexpr const char* kClipOrdering[] = {"UnSorted", "YSorted", "YXSorted", "YXBanded"};
constexpr const char* kCloseDown[] = {"Destroy", "RetainPermanent", "RetainTemporary"};
constexpr const char* kCoordMode[] = {"Origin", "Previous"};
constexpr const char* kCirculate[] = {"RaiseLowest", "RaiseHighest"};
constexpr const char* kDoRgb[] = {"None", "R", "G", "RG", "B", "RB", "GB", "RGB"};
constexpr const char* kDrawDirection[] = {"LeftToRight", "RightToLeft"};
constexpr const char* kAllowEvents[] = {"AsyncPointer",  "SyncPointer",  "ReplayPointer",
                                        "AsyncKeyboard", "SyncKeyboard", "ReplayKeyboard",
                                        "AsyncBoth",     "SyncBoth"};
constexpr const char* kHostFamily[] = {"Internet", "DECnet", "Chaos"};
constexpr const char* kNotifyMode[] = {"Normal", "Grab", "Ungrab"};
constexpr const char* kGrabStatus[] = {"Success", "AlreadyGrabbed", "InvalidTime", "NotViewable",
                                       "Frozen"};
constexpr const char* kInsertDelete[] = {"Insert", "Delete"};
constexpr const char* kImageFormat[] = {"Bitmap", "XYPixmap", "ZPixmap"};
constexpr const char* kColormapState[] = {"Uninstalled", "Installed"};
constexpr const char* kMappingRequest[] = {"Modifier", "Keyboard", "Pointer"};
constexpr const char* kMapState[] = {"Unmapped", "Unviewable", "Viewable"};
constexpr const char* kMotionDetail[] = {"Normal", "Hint"};
constexpr const char* kVisibility[] = {"Unobscured", "PartiallyObscured", "FullyObscured"};
constexpr const char* kOffOn[] = {"Off", "On"};
constexpr const char* kPlace[] = {"Top", "Bottom"};
constexpr const char* kPointerKeyboardMode[] = {"Synchronous", "Asynchronous"};
constexpr const char* kPropertyState[] = {"NewValue", "Deleted"};
constexpr const char* kPropertyMode[] = {"Replace", "Prepend", "Append"};
constexpr const char* kSizeClass[] = {"Cursor", "Tile", "Stipple"};
constexpr const char* kRevertTo[] = {"None", "PointerRoot", "Parent"};
constexpr const char* kMappingStatus[] = {"Success", "Busy", "Failed"};
constexpr const char* kScreenSaver[] = {"Reset", "Activate"};
constexpr const char* kPolyShape[] = {"Complex", "Nonconvex", "Convex"};
constexpr const char* kShapeMinor[] = {
    "ShapeQueryVersion", "ShapeRectangles",    "ShapeMask",
    "ShapeCombine",      "ShapeOffset",        "ShapeQueryExtents",
    "ShapeSelectInput",  "ShapeInputSelected", "ShapeGetRectangles"};
constexpr const char* kStackMode[] = {"Above", "Below", "TopIf", "BottomIf", "Opposite"};
constexpr const char* kNotifyDetail[] = {"Ancestor",         "Virtual", "Inferior",    "Nonlinear",
                                         "NonlinearVirtual", "Pointer", "PointerRoot", "None"};
constexpr const char* kWindowClass[] = {"CopyFromParent", "InputOutput", "InputOnly"};

enum class Show : uint8_t {
  kIncomplete,   // "-incomplete-"
  kNames,        // byte: its name, else "0x%0x"
  kByte,         // byte, "%u"
  kHex8,         // byte, "0x%0x"
  kInt8,         // signed byte, "%d"
  kBit0,         // bit 0 of the byte: "True"/"False"
  kBit1,         // bit 1 of the byte
  kDoRgb,        // byte & 7 named
  kByteOrder,    // 0 or 'l' / 1 or 'B'
  kMajorOpcode,  // byte: the library's request name
  kCard16,       // "%u"
  kInt16,        // "%d"
  kHex16,        // "0x%0x"
  kMask16,       // "0x%04x", remembered as the value mask
  kCard32,       // "%lu"
  kInt32,        // "%ld"
  kHex32,        // "0x%lx"
  kMask32,       // "0x%08lx", remembered as the value mask
  kResource,     // 0 "None", else "0x%0lx"
  kWindow,       // as kResource, 1 "PointerRoot"
  kAtom,         // predefined name, else as kResource
  kTime,         // 0 "CurrentTime", else "%lu"
  kInet,         // four bytes, "%d.%d.%d.%d"
  kPoint,        // two 16-bit values, "%u,%u"
  kRgb,          // three 16-bit values, "%u,%u,%u"
  kText,         // a fixed text
  kValueList,    // "*no valuelist*" once a mask was remembered
  kArcs,         // lists from the offset to the end of the message
  kPoints,
  kRectangles,
  kSegments,
  kHexBytes,
  kDecimalBytes,
  kCard32List,
  kCountedCard32,  // count 16-bit at the offset, values from byte 32
  kCountedBytes,   // count 16-bit at the offset, bytes after it
};

struct TypeForm {
  Show show = Show::kIncomplete;
  const char* const* names = nullptr;  // kNames, kDoRgb; kText: names[0]
  uint8_t count = 0;
};

// Bytes a form reads at its offset; lists need only their offset inside.
constexpr uint32_t WidthOf(Show s) {
  switch (s) {
    case Show::kCard16:
    case Show::kInt16:
    case Show::kHex16:
    case Show::kMask16:
    case Show::kCountedCard32:
    case Show::kCountedBytes:
      return 2;
    case Show::kCard32:
    case Show::kInt32:
    case Show::kHex32:
    case Show::kMask32:
    case Show::kResource:
    case Show::kWindow:
    case Show::kAtom:
    case Show::kTime:
    case Show::kInet:
    case Show::kPoint:
      return 4;
    case Show::kRgb:
      return 6;
    case Show::kText:
    case Show::kValueList:
    case Show::kArcs:
    case Show::kPoints:
    case Show::kRectangles:
    case Show::kSegments:
    case Show::kHexBytes:
    case Show::kDecimalBytes:
    case Show::kCard32List:
      return 0;
    default:
      return 1;
  }
}

constexpr const char* kStringText[] = {"**STRING**"};
constexpr const char* kNotDecodedText[] = {"*not decoded*"};
constexpr const char* kEmptyText[] = {""};

template <size_t N>
constexpr TypeForm Named(const char* const (&names)[N]) {
  return {Show::kNames, names, static_cast<uint8_t>(N)};
}
template <size_t N>
constexpr TypeForm Text(const char* const (&text)[N]) {
  return {Show::kText, text, 1};
}

// One line per field type; types not listed show "-incomplete-".
constexpr std::array<TypeForm, kFtEnd + 1> MakeTypeForms() {
  std::array<TypeForm, kFtEnd + 1> t{};
  t[kFtDisableEnable] = Named(kDisableEnable);
  t[kFtInetAddress] = {Show::kInet};
  t[kFtNoneAll] = Named(kNoneAll);
  t[kFtArcs] = {Show::kArcs};
  t[kFtAtom] = {Show::kAtom};
  t[kFtCountedCard32] = t[kFtCountedCard32b] = {Show::kCountedCard32};
  t[kFtBackingStore] = Named(kBackingStore);
  t[kFtBitGravity] = Named(kBitGravity);
  t[kFtNoYesDefault] = t[kFtAutoRepeatMode] = Named(kNoYesDefault);
  t[kFtBool] = Named(kBool);
  t[kFtBit1] = {Show::kBit1};
  t[kFtBit0] = {Show::kBit0};
  t[kFtButton] = t[kFtKeycode] = t[kFtCard8] = {Show::kByte};
  t[kFtByteOrder] = {Show::kByteOrder};
  t[kFtHexBytes] = t[kFtHexBytes21] = t[kFtHexBytes31] = t[kFtHexBytes97] = t[kFtHexBytes98] =
      t[kFtHexBytes100] = {Show::kHexBytes};
  t[kFtClipOrdering] = Named(kClipOrdering);
  t[kFtCloseDownMode] = Named(kCloseDown);
  t[kFtColormap] = t[kFtCursor] = t[kFtDrawable] = t[kFtFont] = t[kFtFontable] = t[kFtGcontext] =
      t[kFtPixmap] = t[kFtResource] = t[kFtVisual] = {Show::kResource};
  t[kFtCoordMode] = Named(kCoordMode);
  t[kFtCountedBytes] = {Show::kCountedBytes};
  t[kFtCirculateDirection] = Named(kCirculate);
  t[kFtDoRgb] = {Show::kDoRgb, kDoRgb, 8};
  t[kFtDrawDirection] = Named(kDrawDirection);
  t[kFtEventMask] = t[kFtDeviceEventMask] = {Show::kMask32};
  t[kFtAllowEventsMode] = Named(kAllowEvents);
  t[kFtHostFamily] = Named(kHostFamily);
  t[kFtNotifyMode] = Named(kNotifyMode);
  t[kFtGrabStatus] = Named(kGrabStatus);
  t[kFtHex16] = {Show::kHex16};
  t[kFtHex32] = {Show::kHex32};
  t[kFtHex8] = {Show::kHex8};
  t[kFtHostMode] = t[kFtSaveSetMode] = Named(kInsertDelete);
  t[kFtImageFormat] = Named(kImageFormat);
  t[kFtColormapState] = Named(kColormapState);
  t[kFtString] = t[kFtString96] = Text(kStringText);
  t[kFtKeyButMask] = t[kFtSetOfKeyMask] = t[kFtMask16] = {Show::kMask16};
  t[kFtCard32List] = t[kFtCard32List76] = {Show::kCard32List};
  t[kFtMajorOpcode] = {Show::kMajorOpcode};
  t[kFtMappingRequest] = Named(kMappingRequest);
  t[kFtMapState] = Named(kMapState);
  t[kFtMotionDetail] = Named(kMotionDetail);
  t[kFtVisibility] = Named(kVisibility);
  t[kFtOffOn] = Named(kOffOn);
  t[kFtNotDecoded] = Text(kNotDecodedText);
  t[kFtPlace] = Named(kPlace);
  t[kFtPoint] = {Show::kPoint};
  t[kFtBytesDecimal] = {Show::kDecimalBytes};
  t[kFtPointerKeyboardMode] = Named(kPointerKeyboardMode);
  t[kFtPoints] = {Show::kPoints};
  t[kFtPropertyState] = Named(kPropertyState);
  t[kFtPropertyMode] = Named(kPropertyMode);
  t[kFtSizeClass] = Named(kSizeClass);
  t[kFtRectangles] = {Show::kRectangles};
  t[kFtEmpty] = Text(kEmptyText);
  t[kFtRevertTo] = Named(kRevertTo);
  t[kFtRgb] = {Show::kRgb};
  t[kFtMappingStatus] = Named(kMappingStatus);
  t[kFtInt16] = {Show::kInt16};
  t[kFtInt32] = {Show::kInt32};
  t[kFtInt8] = {Show::kInt8};
  t[kFtScreenSaverMode] = Named(kScreenSaver);
  t[kFtSegments] = {Show::kSegments};
  t[kFtPolyShape] = Named(kPolyShape);
  t[kFtShapeMinor] = Named(kShapeMinor);
  t[kFtStackMode] = Named(kStackMode);
  t[kFtNotifyDetail] = Named(kNotifyDetail);
  t[kFtTimestamp] = {Show::kTime};
  t[kFtCard16] = {Show::kCard16};
  t[kFtCard32] = {Show::kCard32};
  t[kFtValueList] = {Show::kValueList};
  t[kFtWindowClass] = Named(kWindowClass);
  t[kFtWinGravity] = Named(kWinGravity);
  t[kFtWindow] = {Show::kWindow};
  return t;
}
constexpr std::array<TypeForm, kFtEnd + 1> kTypeForms = MakeTypeForms();

// Joins list items with ","; once the text reaches 80 characters the rest
// is left out and ",etc." says so.
class ListText {
 public:
  // False once the list has stopped: the caller ends its loop.
  bool add(const char* item) {
    if (text_.size() >= 80) {
      text_ += ",etc.";
      return false;
    }
    if (!text_.empty()) text_ += ',';
    text_ += item;
    return true;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

std::string Fmt(const char* format, unsigned long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string Resource(uint32_t v) {
  return v == 0 ? "None" : Fmt("0x%0lx", v);
}

int16_t S16(const MessageView& m, uint32_t off) {
  return static_cast<int16_t>(m.u16(off));
}

// Items of `size` bytes from `off` to the end of the message.
template <class Item>
std::string List(const MessageView& m, uint32_t off, uint32_t size, Item item) {
  ListText list;
  char buf[64];
  for (uint32_t o = off; m.has(o, size); o += size) {
    item(buf, sizeof buf, o);
    if (!list.add(buf)) break;
  }
  return list.take();
}

}  // namespace

std::string VKFormatField(TraceConnection& c, const MessageView& m, const XFieldDescriptor& f,
                          int kind) {
  TracerState& t = *c.tracer;
  const TypeForm& form = kTypeForms[f.type < kTypeForms.size() ? f.type : 14];
  uint32_t off = f.offset;
  if (!m.has(off, WidthOf(form.show))) return "***";
  uint8_t b = m.u8(off);
  char buf[64];
  switch (form.show) {
    case Show::kIncomplete:
      return "-incomplete-";
    case Show::kNames:
      return b < form.count ? form.names[b] : Fmt("0x%0lx", b);
    case Show::kByte:
      return Fmt("%lu", b);
    case Show::kHex8:
      return Fmt("0x%0lx", b);
    case Show::kInt8:
      std::snprintf(buf, sizeof buf, "%d", static_cast<int8_t>(b));
      return buf;
    case Show::kBit0:
      return (b & 1) ? "True" : "False";
    case Show::kBit1:
      return (b & 2) ? "True" : "False";
    case Show::kDoRgb:
      return form.names[b & 7];
    case Show::kByteOrder:
      if (b == 0 || b == 'l') return "LSB first";
      if (b == 1 || b == 'B') return "MSB first";
      return "**Can't determine!**";
    case Show::kMajorOpcode:
      if (const char* name = LibraryRequestName(b)) return name;
      return Fmt("0x%0lx", b);
    case Show::kCard16:
      return Fmt("%lu", m.u16(off));
    case Show::kInt16:
      std::snprintf(buf, sizeof buf, "%d", S16(m, off));
      return buf;
    case Show::kHex16:
      return Fmt("0x%0lx", m.u16(off));
    case Show::kMask16:
      t.rememberedMask = m.u16(off);
      t.maskRemembered = true;
      return Fmt("0x%04lx", t.rememberedMask);
    case Show::kCard32:
      return Fmt("%lu", m.u32(off));
    case Show::kInt32:
      std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(static_cast<int32_t>(m.u32(off))));
      return buf;
    case Show::kHex32:
      return Fmt("0x%lx", m.u32(off));
    case Show::kMask32:
      t.rememberedMask = m.u32(off);
      t.maskRemembered = true;
      return Fmt("0x%08lx", t.rememberedMask);
    case Show::kResource:
      return Resource(m.u32(off));
    case Show::kWindow:
      return m.u32(off) == 1 ? "PointerRoot" : Resource(m.u32(off));
    case Show::kAtom:
      if (const char* name = AtomName(m.u32(off))) return name;
      return Resource(m.u32(off));
    case Show::kTime:
      return m.u32(off) == 0 ? "CurrentTime" : Fmt("%lu", m.u32(off));
    case Show::kInet:
      std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", m.p[off], m.p[off + 1], m.p[off + 2],
                    m.p[off + 3]);
      return buf;
    case Show::kPoint:
      std::snprintf(buf, sizeof buf, "%u,%u", m.u16(off), m.u16(off + 2));
      return buf;
    case Show::kRgb:
      std::snprintf(buf, sizeof buf, "%u,%u,%u", m.u16(off), m.u16(off + 2), m.u16(off + 4));
      return buf;
    case Show::kText:
      return form.names[0];
    case Show::kValueList:
      return t.maskRemembered ? "*no valuelist*" : "";
    case Show::kArcs:
      return List(m, off, 12, [&](char* out, size_t n, uint32_t o) {
        std::snprintf(out, n, "(%d,%d %ux%u %d,%d)", S16(m, o), S16(m, o + 2), m.u16(o + 4),
                      m.u16(o + 6), S16(m, o + 8), S16(m, o + 10));
      });
    case Show::kPoints:
      return List(m, off, 4, [&](char* out, size_t n, uint32_t o) {
        std::snprintf(out, n, "(%d,%d)", S16(m, o), S16(m, o + 2));
      });
    case Show::kRectangles:
      return List(m, off, 8, [&](char* out, size_t n, uint32_t o) {
        std::snprintf(out, n, "(%d,%d %dx%d)", S16(m, o), S16(m, o + 2), m.u16(o + 4),
                      m.u16(o + 6));
      });
    case Show::kSegments:
      return List(m, off, 8, [&](char* out, size_t n, uint32_t o) {
        std::snprintf(out, n, "(%d,%d %d,%d)", S16(m, o), S16(m, o + 2), S16(m, o + 4),
                      S16(m, o + 6));
      });
    case Show::kHexBytes:
      return List(m, off, 1,
                  [&](char* out, size_t n, uint32_t o) { std::snprintf(out, n, "%02x", m.p[o]); });
    case Show::kDecimalBytes:
      return List(m, off, 1,
                  [&](char* out, size_t n, uint32_t o) { std::snprintf(out, n, "%u", m.p[o]); });
    case Show::kCard32List:
      return List(m, off, 4,
                  [&](char* out, size_t n, uint32_t o) { std::snprintf(out, n, "%x", m.u32(o)); });
    case Show::kCountedCard32: {
      // The count cannot reach past the message: at most (length - 32) / 4.
      uint32_t count = std::min<uint32_t>(m.u16(off), m.n >= 32 ? (m.n - 32) / 4 : 0);
      MessageView values{m.p, 32 + 4 * count, m.lsb};
      return List(values, 32, 4,
                  [&](char* out, size_t n, uint32_t o) { std::snprintf(out, n, "%x", m.u32(o)); });
    }
    case Show::kCountedBytes: {
      uint32_t count = m.u16(off);
      uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{off} + 2 + count, m.n));
      MessageView bytes{m.p, end, m.lsb};
      return List(bytes, off + 2, 1,
                  [&](char* out, size_t n, uint32_t o) { std::snprintf(out, n, "%u", m.p[o]); });
    }
  }
  return "-incomplete-";
}

void VKDecodeRow(TraceConnection& c, const MessageView& m, const XMessageRow& row, int kind) {
  if (c.listing && !c.detail && !c.print) return;
  c.detailLines.clear();
  for (const XFieldDescriptor& f : row.fields) {
    if (f.label == nullptr || f.type == kFtEnd) break;
    VKOutputField(c, f.label, VKFormatField(c, m, f, kind));
  }
  if (row.list) row.list(c, m);
}

}  // namespace pcv::tracer
