// Field values as text, by XFieldType, and the row decoder.
#include <cstdio>
#include <iterator>

#include "tools/tracer/decode_tables.h"
#include "tools/tracer/list_decoders.h"
#include "tools/tracer/record_processing.h"

namespace pcv::tracer {
namespace {

template <size_t N>
std::string Enum(uint8_t v, const char* const (&names)[N]) {
  if (v < N) return names[v];
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%0x", v);
  return buf;
}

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

uint32_t FieldWidth(uint16_t type) {
  switch (type) {
    case kFtInetAddress:
    case kFtAtom:
    case kFtColormap:
    case kFtCursor:
    case kFtDrawable:
    case kFtFont:
    case kFtFontable:
    case kFtGcontext:
    case kFtPixmap:
    case kFtResource:
    case kFtVisual:
    case kFtEventMask:
    case kFtDeviceEventMask:
    case kFtHex32:
    case kFtInt32:
    case kFtTimestamp:
    case kFtCard32:
    case kFtWindow:
    case kFtPoint:
      return 4;
    case kFtRgb:
      return 6;
    case kFtCountedCard32:
    case kFtCountedCard32b:
    case kFtCountedBytes:
    case kFtHex16:
    case kFtKeyButMask:
    case kFtSetOfKeyMask:
    case kFtMask16:
    case kFtInt16:
    case kFtCard16:
      return 2;
    // Lists from the offset to the end, and texts that read nothing.
    case kFtArcs:
    case kFtHexBytes:
    case kFtHexBytes21:
    case kFtHexBytes31:
    case kFtHexBytes97:
    case kFtHexBytes98:
    case kFtHexBytes100:
    case kFtCard32List:
    case kFtCard32List76:
    case kFtBytesDecimal:
    case kFtPoints:
    case kFtRectangles:
    case kFtSegments:
      return 0;
    case kFtString:
    case kFtString96:
    case kFtNotDecoded:
    case kFtEmpty:
    case kFtValueList:
      return 0;
    default:
      return 1;
  }
}

std::string Fmt(const char* format, unsigned long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

std::string Resource(uint32_t v) {
  return v == 0 ? "None" : Fmt("0x%0lx", v);
}

}  // namespace

std::string VKFormatField(TraceConnection& c, const MessageView& m, const XFieldDescriptor& f,
                          int kind) {
  TracerState& t = *c.tracer;
  uint32_t off = f.offset;
  if (!m.has(off, FieldWidth(f.type))) return "***";
  uint8_t b = m.u8(off);
  char buf[64];
  switch (f.type) {
    case kFtDisableEnable:
      return Enum(b, kDisableEnable);
    case kFtInetAddress:
      std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", m.p[off], m.p[off + 1], m.p[off + 2],
                    m.p[off + 3]);
      return buf;
    case kFtNoneAll:
      return Enum(b, kNoneAll);
    case kFtArcs: {
      ListText list;
      for (uint32_t o = off; m.has(o, 12); o += 12) {
        std::snprintf(buf, sizeof buf, "(%d,%d %ux%u %d,%d)", static_cast<int16_t>(m.u16(o)),
                      static_cast<int16_t>(m.u16(o + 2)), m.u16(o + 4), m.u16(o + 6),
                      static_cast<int16_t>(m.u16(o + 8)), static_cast<int16_t>(m.u16(o + 10)));
        if (!list.add(buf)) break;
      }
      return list.take();
    }
    case kFtAtom: {
      uint32_t v = m.u32(off);
      if (const char* name = AtomName(v)) return name;
      return Resource(v);
    }
    case kFtCountedCard32:
    case kFtCountedCard32b: {
      uint32_t count = m.u16(off);
      uint32_t avail = m.n >= 32 ? (m.n - 32) / 4 : 0;
      if (count > avail) count = avail;
      ListText list;
      for (uint32_t i = 0; i < count; ++i) {
        if (!list.add(Fmt("%lx", m.u32(32 + 4 * i)).c_str())) break;
      }
      return list.take();
    }
    case kFtBackingStore:
      return Enum(b, kBackingStore);
    case kFtBitGravity:
      return Enum(b, kBitGravity);
    case kFtNoYesDefault:
    case kFtAutoRepeatMode:
      return Enum(b, kNoYesDefault);
    case kFtBool:
      return Enum(b, kBool);
    case kFtBit1:
      return (b & 2) ? "True" : "False";
    case kFtBit0:
      return (b & 1) ? "True" : "False";
    case kFtButton:
    case kFtKeycode:
    case kFtCard8:
      return Fmt("%lu", b);
    case kFtByteOrder:
      if (b == 0 || b == 'l') return "LSB first";
      if (b == 1 || b == 'B') return "MSB first";
      return "**Can't determine!**";
    case kFtHexBytes:
    case kFtHexBytes21:
    case kFtHexBytes31:
    case kFtHexBytes97:
    case kFtHexBytes98:
    case kFtHexBytes100:
    case kFtBytesDecimal: {
      const char* format = f.type == kFtBytesDecimal ? "%lu" : "%02lx";
      ListText list;
      for (uint32_t o = off; o < m.n; ++o) {
        if (!list.add(Fmt(format, m.p[o]).c_str())) break;
      }
      return list.take();
    }
    case kFtClipOrdering:
      return Enum(b, kClipOrdering);
    case kFtCloseDownMode:
      return Enum(b, kCloseDown);
    case kFtColormap:
    case kFtCursor:
    case kFtDrawable:
    case kFtFont:
    case kFtFontable:
    case kFtGcontext:
    case kFtPixmap:
    case kFtResource:
    case kFtVisual:
      return Resource(m.u32(off));
    case kFtCoordMode:
      return Enum(b, kCoordMode);
    case kFtCountedBytes: {
      uint32_t count = m.u16(off);
      ListText list;
      for (uint32_t i = 0; i < count && m.has(off + 2 + i, 1); ++i) {
        if (!list.add(Fmt("%lu", m.p[off + 2 + i]).c_str())) break;
      }
      return list.take();
    }
    case kFtCirculateDirection:
      return Enum(b, kCirculate);
    case kFtDoRgb:
      return kDoRgb[b & 7];
    case kFtDrawDirection:
      return Enum(b, kDrawDirection);
    case kFtEventMask:
    case kFtDeviceEventMask: {
      uint32_t v = m.u32(off);
      t.rememberedMask = v;
      t.maskRemembered = true;
      return Fmt("0x%08lx", v);
    }
    case kFtAllowEventsMode:
      return Enum(b, kAllowEvents);
    case kFtHostFamily:
      return Enum(b, kHostFamily);
    case kFtNotifyMode:
      return Enum(b, kNotifyMode);
    case kFtGrabStatus:
      return Enum(b, kGrabStatus);
    case kFtHex16:
      return Fmt("0x%0lx", m.u16(off));
    case kFtHex32:
      return Fmt("0x%lx", m.u32(off));
    case kFtHex8:
      return Fmt("0x%0lx", b);
    case kFtHostMode:
    case kFtSaveSetMode:
      return Enum(b, kInsertDelete);
    case kFtImageFormat:
      return Enum(b, kImageFormat);
    case kFtColormapState:
      return Enum(b, kColormapState);
    case kFtString:
    case kFtString96:
      return "**STRING**";
    case kFtKeyButMask:
    case kFtSetOfKeyMask:
    case kFtMask16: {
      uint16_t v = m.u16(off);
      t.rememberedMask = v;
      t.maskRemembered = true;
      return Fmt("0x%04lx", v);
    }
    case kFtCard32List:
    case kFtCard32List76: {
      ListText list;
      for (uint32_t o = off; m.has(o, 4); o += 4) {
        if (!list.add(Fmt("%lx", m.u32(o)).c_str())) break;
      }
      return list.take();
    }
    case kFtMajorOpcode:
      if (const char* name = LibraryRequestName(b)) return name;
      return Fmt("0x%0lx", b);
    case kFtMappingRequest:
      return Enum(b, kMappingRequest);
    case kFtMapState:
      return Enum(b, kMapState);
    case kFtMotionDetail:
      return Enum(b, kMotionDetail);
    case kFtVisibility:
      return Enum(b, kVisibility);
    case kFtOffOn:
      return Enum(b, kOffOn);
    case kFtNotDecoded:
      return "*not decoded*";
    case kFtPlace:
      return Enum(b, kPlace);
    case kFtPoint:
      std::snprintf(buf, sizeof buf, "%u,%u", m.u16(off), m.u16(off + 2));
      return buf;
    case kFtPointerKeyboardMode:
      return Enum(b, kPointerKeyboardMode);
    case kFtPoints:
    case kFtRectangles:
    case kFtSegments: {
      uint32_t size = f.type == kFtPoints ? 4 : 8;
      ListText list;
      for (uint32_t o = off; m.has(o, size); o += size) {
        int16_t a = static_cast<int16_t>(m.u16(o)), b2 = static_cast<int16_t>(m.u16(o + 2));
        if (f.type == kFtPoints) {
          std::snprintf(buf, sizeof buf, "(%d,%d)", a, b2);
        } else {
          int16_t x = static_cast<int16_t>(m.u16(o + 4)), y = static_cast<int16_t>(m.u16(o + 6));
          std::snprintf(buf, sizeof buf,
                        f.type == kFtRectangles ? "(%d,%d %dx%d)" : "(%d,%d %d,%d)", a, b2,
                        f.type == kFtRectangles ? static_cast<uint16_t>(x) : x,
                        f.type == kFtRectangles ? static_cast<uint16_t>(y) : y);
        }
        if (!list.add(buf)) break;
      }
      return list.take();
    }
    case kFtPropertyState:
      return Enum(b, kPropertyState);
    case kFtPropertyMode:
      return Enum(b, kPropertyMode);
    case kFtSizeClass:
      return Enum(b, kSizeClass);
    case kFtEmpty:
      return "";
    case kFtRevertTo:
      return Enum(b, kRevertTo);
    case kFtRgb:
      std::snprintf(buf, sizeof buf, "%u,%u,%u", m.u16(off), m.u16(off + 2), m.u16(off + 4));
      return buf;
    case kFtMappingStatus:
      return Enum(b, kMappingStatus);
    case kFtInt16:
      std::snprintf(buf, sizeof buf, "%d", static_cast<int16_t>(m.u16(off)));
      return buf;
    case kFtInt32: {
      std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(static_cast<int32_t>(m.u32(off))));
      return buf;
    }
    case kFtInt8:
      std::snprintf(buf, sizeof buf, "%d", static_cast<int8_t>(b));
      return buf;
    case kFtScreenSaverMode:
      return Enum(b, kScreenSaver);
    case kFtPolyShape:
      return Enum(b, kPolyShape);
    case kFtShapeMinor:
      return Enum(b, kShapeMinor);
    case kFtStackMode:
      return Enum(b, kStackMode);
    case kFtNotifyDetail:
      return Enum(b, kNotifyDetail);
    case kFtTimestamp: {
      uint32_t v = m.u32(off);
      return v == 0 ? "CurrentTime" : Fmt("%lu", v);
    }
    case kFtCard16:
      return Fmt("%lu", m.u16(off));
    case kFtCard32:
      return Fmt("%lu", m.u32(off));
    case kFtValueList:
      return t.maskRemembered ? "*no valuelist*" : "";
    case kFtWindowClass:
      return Enum(b, kWindowClass);
    case kFtWinGravity:
      return Enum(b, kWinGravity);
    case kFtWindow: {
      uint32_t v = m.u32(off);
      if (v == 0) return "None";
      if (v == 1) return "PointerRoot";
      return Fmt("0x%0lx", v);
    }
    default:
      return "-incomplete-";
  }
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
