// The X protocol decode tables: one row per message kind, each a name, its
// field descriptors (label, field type, byte offset) and a list decoder for
// the variable part.  The rows are constant; the reply links and the filter
// flags live in TracerState.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tracer/tracer_bytes.h"
#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

// XFieldType: how a field's value is shown.  Several numbers share one form.
enum XFieldType : uint16_t {
  kFtDisableEnable = 0,
  kFtInetAddress = 1,
  kFtNoneAll = 2,
  kFtArcMode = 3,
  kFtArcs = 4,
  kFtAtom = 5,
  kFtCountedCard32 = 6,
  kFtBackingStore = 7,
  kFtBitGravity = 8,
  kFtNoYesDefault = 9,
  kFtBool = 10,
  kFtBit1 = 11,
  kFtBit0 = 12,
  kFtButton = 13,
  kFtByteOrder = 15,
  kFtHexBytes = 16,
  kFtClipOrdering = 19,
  kFtCloseDownMode = 20,
  kFtHexBytes21 = 21,
  kFtColormap = 22,
  kFtCoordMode = 24,
  kFtCursor = 25,
  kFtCountedBytes = 26,
  kFtCirculateDirection = 27,
  kFtDoRgb = 28,
  kFtDrawable = 29,
  kFtDrawDirection = 30,
  kFtHexBytes31 = 31,
  kFtEventMask = 32,
  kFtAllowEventsMode = 33,
  kFtAutoRepeatMode = 34,
  kFtHostFamily = 35,
  kFtFont = 38,
  kFtFontable = 39,
  kFtGcontext = 41,
  kFtNotifyMode = 42,
  kFtGrabStatus = 43,
  kFtHex16 = 44,
  kFtHex32 = 45,
  kFtHex8 = 46,
  kFtHostMode = 47,
  kFtImageFormat = 48,
  kFtColormapState = 49,
  kFtString = 50,
  kFtKeyButMask = 52,
  kFtKeycode = 53,
  kFtCard32List = 55,
  kFtMajorOpcode = 57,
  kFtMappingRequest = 58,
  kFtMapState = 59,
  kFtSetOfKeyMask = 60,
  kFtDeviceEventMask = 61,
  kFtMotionDetail = 63,
  kFtVisibility = 65,
  kFtOffOn = 66,
  kFtNotDecoded = 67,
  kFtPixmap = 68,
  kFtPlace = 69,
  kFtPoint = 70,
  kFtMask16 = 71,
  kFtBytesDecimal = 72,
  kFtPointerKeyboardMode = 73,
  kFtPoints = 74,
  kFtPropertyState = 75,
  kFtCard32List76 = 76,
  kFtPropertyMode = 78,
  kFtSizeClass = 79,
  kFtRectangles = 80,
  kFtEmpty = 81,
  kFtResource = 82,
  kFtRevertTo = 83,
  kFtRgb = 84,
  kFtMappingStatus = 85,
  kFtInt16 = 86,
  kFtInt32 = 87,
  kFtInt8 = 88,
  kFtScreenSaverMode = 89,
  kFtSaveSetMode = 90,
  kFtSegments = 91,
  kFtPolyShape = 92,
  kFtShapeMinor = 93,
  kFtStackMode = 94,
  kFtNotifyDetail = 95,
  kFtString96 = 96,
  kFtHexBytes97 = 97,
  kFtHexBytes98 = 98,
  kFtHexBytes100 = 100,
  kFtTimestamp = 101,
  kFtCard16 = 102,
  kFtCard32 = 103,
  kFtCard8 = 104,
  kFtValueList = 105,
  kFtVisual = 108,
  kFtWindowClass = 109,
  kFtWinGravity = 110,
  kFtWindow = 111,
  kFtCountedCard32b = 112,
  kFtEnd = 113,
  // Types the table knows no form for: shown "-incomplete-".
  kFtIncomplete = 14,
};

struct XFieldDescriptor {
  const char* label;  // nullptr ends the list early, as type 113 does
  uint16_t type;
  uint16_t offset;
};

enum DecodeKind {
  kKindRequest = 0,
  kKindReply = 1,
  kKindEvent = 2,
  kKindSetup = 3,
  kKindError = 4
};

using ListDecoder = void (*)(TraceConnection& c, const MessageView& m);

struct XMessageRow {
  const char* name;
  XFieldDescriptor fields[15];
  ListDecoder list;
  uint16_t replyKey;  // request and reply rows that answer each other share it
};

constexpr int kRequestRows = 129;  // 0..128
constexpr int kReplyRows = 41;     // 1..41
constexpr int kEventRows = 35;     // 0..34
constexpr int kErrorRows = 17;     // 1..17

// Rows by index, nullptr outside the table.
const XMessageRow* RequestRow(int opcode);
const XMessageRow* ReplyRow(int number);
const XMessageRow* EventRow(int code);
const XMessageRow* ErrorRow(int code);
const XMessageRow& ClientSetupRow();
const XMessageRow& ServerSetupRow();
// Errors outside 1..17 (extension errors) decode with this row.
const XMessageRow& ExtensionErrorRow();

// Reply row number linked to a request opcode (0 = none), from VKLinkReplyTables.
void VKLinkReplyTables(TracerState& t);

void VKDecodeRow(TraceConnection& c, const MessageView& m, const XMessageRow& row, int kind);
std::string VKFormatField(TraceConnection& c, const MessageView& m, const XFieldDescriptor& f,
                          int kind);

// Name tables.
const char* AtomName(uint32_t atom);              // 0..68, else nullptr
const char* LibraryRequestName(unsigned opcode);  // 1..119, else nullptr
extern const char* const kEventMaskNames[25];

}  // namespace pcv::tracer
