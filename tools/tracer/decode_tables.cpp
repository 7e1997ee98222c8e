// The decode rows, one per message kind, following the X11 core encoding.
// Offsets are from the start of the message.  A few rows keep offsets the
// tracer always showed, though they differ from the encoding:
// ConfigureRequest's stack-mode at 12, CreateGlyphCursor's source-char and
// mask-char at 8 and 12, the time of SelectionClear/Request/Notify at 4.
#include "tools/tracer/decode_tables.h"

#include "tools/tracer/list_decoders.h"

namespace pcv::tracer {
namespace {

// clang-format off
// F(label, field type without its kFt prefix, byte offset)
#define F(label, type, off) XFieldDescriptor{label, kFt##type, off}
#define NONE {}

using namespace lists;

// Reply keys: a request and its reply share the request's opcode.
constexpr XMessageRow kRequests[kRequestRows] = {
    /*   0 */ {nullptr},
    /*   1 */ {"CreateWindow", {F("window", Window, 4), F("parent", Window, 8), F("class", WindowClass, 22), F("depth", Card8, 1), F("visual", Visual, 24), F("x,y", Point, 12), F("width,height", Point, 16), F("border-width", Card16, 20)}, CreateWindowValues},
    /*   2 */ {"ChangeWindowAttributes", {F("window", Window, 4)}, ChangeWindowValues},
    /*   3 */ {"GetWindowAttributes", {F("window", Window, 4)}, nullptr, 3},
    /*   4 */ {"DestroyWindow", {F("window", Window, 4)}},
    /*   5 */ {"DestroySubwindows", {F("window", Window, 4)}},
    /*   6 */ {"ChangeSaveSet", {F("mode", SaveSetMode, 1), F("window", Window, 4)}},
    /*   7 */ {"ReparentWindow", {F("window", Window, 4), F("parent", Window, 8), F("x,y", Point, 12)}},
    /*   8 */ {"MapWindow", {F("window", Window, 4)}},
    /*   9 */ {"MapSubwindows", {F("window", Window, 4)}},
    /*  10 */ {"UnmapWindow", {F("window", Window, 4)}},
    /*  11 */ {"UnmapSubwindows", {F("window", Window, 4)}},
    /*  12 */ {"ConfigureWindow", {F("window", Window, 4)}, ConfigureValues},
    /*  13 */ {"CirculateWindow", {F("direction", CirculateDirection, 1), F("window", Window, 4)}},
    /*  14 */ {"GetGeometry", {F("drawable", Drawable, 4)}, nullptr, 14},
    /*  15 */ {"QueryTree", {F("window", Window, 4)}, nullptr, 15},
    /*  16 */ {"InternAtom", {F("only-if-exists", Bool, 1)}, InternAtomName, 16},
    /*  17 */ {"GetAtomName", {F("atom", Atom, 4)}, nullptr, 17},
    /*  18 */ {"ChangeProperty", {F("mode", PropertyMode, 1), F("window", Window, 4), F("property", Atom, 8), F("type", Atom, 12), F("format", Card8, 16), F("length", Card32, 20)}, ChangePropertyData},
    /*  19 */ {"DeleteProperty", {F("window", Window, 4), F("property", Atom, 8)}},
    /*  20 */ {"GetProperty", {F("delete", Bool, 1), F("window", Window, 4), F("property", Atom, 8), F("type", Atom, 12), F("long-offset", Card32, 16), F("long-length", Card32, 20)}, nullptr, 20},
    /*  21 */ {"ListProperties", {F("window", Window, 4)}, nullptr, 21},
    /*  22 */ {"SetSelectionOwner", {F("owner", Window, 4), F("selection", Atom, 8), F("time", Timestamp, 12)}},
    /*  23 */ {"GetSelectionOwner", {F("selection", Atom, 4)}, nullptr, 23},
    /*  24 */ {"ConvertSelection", {F("requestor", Window, 4), F("selection", Atom, 8), F("target", Atom, 12), F("property", Atom, 16), F("time", Timestamp, 20)}},
    /*  25 */ {"SendEvent", {F("propagate", Bool, 1), F("destination", Window, 4), F("event-mask", EventMask, 8), F("event", NotDecoded, 12)}},
    /*  26 */ {"GrabPointer", {F("owner-events", Bool, 1), F("grab-window", Window, 4), F("event-mask", KeyButMask, 8), F("pointer-mode", PointerKeyboardMode, 10), F("keyboard-mode", PointerKeyboardMode, 11), F("confine-to", Window, 12), F("cursor", Cursor, 16), F("time", Timestamp, 20)}, nullptr, 26},
    /*  27 */ {"UngrabPointer", {F("time", Timestamp, 4)}},
    /*  28 */ {"GrabButton", {F("owner-events", Bool, 1), F("grab-window", Window, 4), F("event-mask", KeyButMask, 8), F("pointer-mode", PointerKeyboardMode, 10), F("keyboard-mode", PointerKeyboardMode, 11), F("confine-to", Window, 12), F("cursor", Cursor, 16), F("button", Button, 20), F("modifiers", KeyButMask, 22)}},
    /*  29 */ {"UngrabButton", {F("button", Button, 1), F("grab-window", Window, 4), F("modifiers", KeyButMask, 8)}},
    /*  30 */ {"ChangeActivePointerGrab", {F("cursor", Cursor, 4), F("time", Timestamp, 8), F("event-mask", KeyButMask, 12)}},
    /*  31 */ {"GrabKeyboard", {F("owner-events", Bool, 1), F("grab-window", Window, 4), F("time", Timestamp, 8), F("pointer-mode", PointerKeyboardMode, 12), F("keyboard-mode", PointerKeyboardMode, 13)}, nullptr, 31},
    /*  32 */ {"UngrabKeyboard", {F("time", Timestamp, 4)}},
    /*  33 */ {"GrabKey", {F("owner-events", Bool, 1), F("grab-window", Window, 4), F("modifiers", KeyButMask, 8), F("key", Keycode, 10), F("pointer-mode", PointerKeyboardMode, 11), F("keyboard-mode", PointerKeyboardMode, 12)}},
    /*  34 */ {"UngrabKey", {F("key", Keycode, 1), F("grab-window", Window, 4), F("modifiers", KeyButMask, 8)}},
    /*  35 */ {"AllowEvents", {F("mode", AllowEventsMode, 1), F("time", Timestamp, 4)}},
    /*  36 */ {"GrabServer"},
    /*  37 */ {"UngrabServer"},
    /*  38 */ {"QueryPointer", {F("window", Window, 4)}, nullptr, 38},
    /*  39 */ {"GetMotionEvents", {F("window", Window, 4), F("start", Timestamp, 8), F("stop", Timestamp, 12)}, nullptr, 39},
    /*  40 */ {"TranslateCoordinates", {F("src-window", Window, 4), F("dst-window", Window, 8), F("src-x,src-y", Point, 12)}, nullptr, 40},
    /*  41 */ {"WarpPointer", {F("src-window", Window, 4), F("dst-window", Window, 8), F("src-x,src-y", Point, 12), F("src-width,src-height", Point, 16), F("dst-x,dst-y", Point, 20)}},
    /*  42 */ {"SetInputFocus", {F("revert-to", RevertTo, 1), F("focus", Window, 4), F("time", Timestamp, 8)}},
    /*  43 */ {"GetInputFocus", NONE, nullptr, 43},
    /*  44 */ {"QueryKeymap", NONE, nullptr, 44},
    /*  45 */ {"OpenFont", {F("fid", Font, 4)}, OpenFontName},
    /*  46 */ {"CloseFont", {F("font", Font, 4)}},
    /*  47 */ {"QueryFont", {F("font", Fontable, 4)}, nullptr, 47},
    /*  48 */ {"QueryTextExtents", {F("odd-length", Bit0, 1), F("font", Fontable, 4)}, FontTable, 48},
    /*  49 */ {"ListFonts", {F("max-names", Card16, 4)}, ListFontsPattern, 49},
    /*  50 */ {"ListFontsWithInfo", {F("max-names", Card16, 4)}, Nothing, 50},
    /*  51 */ {"SetFontPath", {F("number-of-paths", Card16, 4)}, SetFontPathPaths},
    /*  52 */ {"GetFontPath", NONE, nullptr, 52},
    /*  53 */ {"CreatePixmap", {F("depth", Card8, 1), F("pid", Pixmap, 4), F("drawable", Drawable, 8), F("width,height", Point, 12)}},
    /*  54 */ {"FreePixmap", {F("pixmap", Pixmap, 4)}},
    /*  55 */ {"CreateGC", {F("cid", Gcontext, 4), F("drawable", Drawable, 8)}, CreateGCValues},
    /*  56 */ {"ChangeGC", {F("gc", Gcontext, 4)}, ChangeGCValues},
    /*  57 */ {"CopyGC", {F("src-gc", Gcontext, 4), F("dst-gc", Gcontext, 8)}, CopyGCMask},
    /*  58 */ {"SetDashes", {F("gc", Gcontext, 4), F("dash-offset", Card16, 8), F("number-of-dashes", Card16, 10)}, Nothing},
    /*  59 */ {"SetClipRectangles", {F("ordering", ClipOrdering, 1), F("gc", Gcontext, 4), F("clip-x-origin,clip-y-origin", Point, 8)}, Nothing},
    /*  60 */ {"FreeGC", {F("gc", Gcontext, 4)}},
    /*  61 */ {"ClearArea", {F("exposures", Bool, 1), F("window", Window, 4), F("x,y", Point, 8), F("width,height", Point, 12)}},
    /*  62 */ {"CopyArea", {F("src-drawable", Drawable, 4), F("dst-drawable", Drawable, 8), F("gc", Gcontext, 12), F("src-x,src-y", Point, 16), F("dst-x,dst-y", Point, 20), F("width,height", Point, 24)}},
    /*  63 */ {"CopyPlane", {F("src-drawable", Drawable, 4), F("dst-drawable", Drawable, 8), F("gc", Gcontext, 12), F("src-x,src-y", Point, 16), F("dst-x,dst-y", Point, 20), F("width,height", Point, 24), F("bit-plane", Card32, 28)}},
    /*  64 */ {"PolyPoint", {F("coordinate-mode", CoordMode, 1), F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("points", Points, 12)}, Nothing},
    /*  65 */ {"PolyLine", {F("coordinate-mode", CoordMode, 1), F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("points", Points, 12)}, Nothing},
    /*  66 */ {"PolySegment", {F("drawable", Drawable, 4), F("gc", Gcontext, 8)}, Segments},
    /*  67 */ {"PolyRectangle", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("rectangles", Rectangles, 12)}, Nothing},
    /*  68 */ {"PolyArc", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("arcs", Arcs, 12)}, Nothing},
    /*  69 */ {"FillPoly", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("shape", PolyShape, 12), F("coordinate-mode", CoordMode, 13), F("points", Points, 16)}, Nothing},
    /*  70 */ {"PolyFillRectangle", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("rectangles", Rectangles, 12)}, Nothing},
    /*  71 */ {"PolyFillArc", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("arcs", Arcs, 12)}, Nothing},
    /*  72 */ {"PutImage", {F("format", ImageFormat, 1), F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("width,height", Point, 12), F("dst-x,dst-y", Point, 16), F("left-pad", Card8, 20), F("depth", Card8, 21)}},
    /*  73 */ {"GetImage", {F("format", ImageFormat, 1), F("drawable", Drawable, 4), F("x,y", Point, 8), F("width,height", Point, 12), F("plane-mask", Card32, 16)}, nullptr, 73},
    /*  74 */ {"PolyText8", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("x,y", Point, 12)}, PolyTextItem},
    /*  75 */ {"PolyText16", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("x,y", Point, 12)}, PolyTextItem},
    /*  76 */ {"ImageText8", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("x,y", Point, 12)}, ImageTextString},
    /*  77 */ {"ImageText16", {F("drawable", Drawable, 4), F("gc", Gcontext, 8), F("x,y", Point, 12)}, ImageTextString},
    /*  78 */ {"CreateColormap", {F("alloc", NoneAll, 1), F("mid", Colormap, 4), F("window", Window, 8), F("visual", Visual, 12)}},
    /*  79 */ {"FreeColormap", {F("cmap", Colormap, 4)}},
    /*  80 */ {"CopyColormapAndFree", {F("mid", Colormap, 4), F("src-cmap", Colormap, 8)}},
    /*  81 */ {"InstallColormap", {F("cmap", Colormap, 4)}},
    /*  82 */ {"UninstallColormap", {F("cmap", Colormap, 4)}},
    /*  83 */ {"ListInstalledColormaps", {F("window", Window, 4)}, nullptr, 83},
    /*  84 */ {"AllocColor", {F("cmap", Colormap, 4), F("red,green,blue", Rgb, 8)}, nullptr, 84},
    /*  85 */ {"AllocNamedColor", {F("cmap", Colormap, 4)}, ColorNameAt8, 85},
    /*  86 */ {"AllocColorCells", {F("contiguous", Bool, 1), F("cmap", Colormap, 4), F("colors", Card16, 8), F("planes", Card16, 10)}, nullptr, 86},
    /*  87 */ {"AllocColorPlanes", {F("contiguous", Bool, 1), F("cmap", Colormap, 4), F("colors", Card16, 8), F("reds", Card16, 10), F("greens", Card16, 12), F("blues", Card16, 14)}, nullptr, 87},
    /*  88 */ {"FreeColors", {F("cmap", Colormap, 4), F("plane-mask", Card32, 8)}, Pixels},
    /*  89 */ {"StoreColors", {F("cmap", Colormap, 4)}, Items},
    /*  90 */ {"StoreNamedColor", {F("do-rgb", DoRgb, 1), F("cmap", Colormap, 4), F("pixel", Card32, 8)}, StoreNamedColorName},
    /*  91 */ {"QueryColors", {F("cmap", Colormap, 4)}, Pixels, 91},
    /*  92 */ {"LookupColor", {F("cmap", Colormap, 4)}, ColorNameAt8, 92},
    /*  93 */ {"CreateCursor", {F("cid", Cursor, 4), F("source", Pixmap, 8), F("mask", Pixmap, 12), F("fore-red,green,blue", Rgb, 16), F("back-red,green,blue", Rgb, 22), F("x,y", Point, 28)}},
    /*  94 */ {"CreateGlyphCursor", {F("cid", Cursor, 4), F("source-font", Font, 8), F("mask-font", Font, 12), F("source-char", Card16, 8), F("mask-char", Card16, 12), F("fore-red,green,blue", Rgb, 20), F("back-red,green,blue", Rgb, 26)}},
    /*  95 */ {"FreeCursor", {F("cursor", Cursor, 4)}},
    /*  96 */ {"RecolorCursor", {F("cursor", Cursor, 4), F("fore-red,green,blue", Rgb, 8), F("back-red,green,blue", Rgb, 14)}},
    /*  97 */ {"QueryBestSize", {F("class", SizeClass, 1), F("drawable", Drawable, 4), F("width,height", Point, 8)}, nullptr, 97},
    /*  98 */ {"QueryExtension", NONE, QueryExtensionName, 98},
    /*  99 */ {"ListExtensions", NONE, nullptr, 99},
    /* 100 */ {"ChangeKeyboardMapping", {F("keycode-count", Card8, 1), F("first-keycode", Keycode, 4), F("keysyms-per-keycode", Card8, 5)}, Nothing},
    /* 101 */ {"GetKeyboardMapping", {F("first-keycode", Keycode, 4), F("count", Card8, 5)}, nullptr, 101},
    /* 102 */ {"ChangeKeyboardControl", {F("value-mask", Hex32, 4)}},
    /* 103 */ {"GetKeyboardControl", NONE, nullptr, 103},
    /* 104 */ {"Bell", {F("percent", Int8, 1)}},
    /* 105 */ {"ChangePointerControl", {F("acceleration-numerator", Int16, 4), F("acceleration-denominator", Int16, 6), F("threshold", Int16, 8), F("do-acceleration", Bool, 10), F("do-threshold", Bool, 11)}},
    /* 106 */ {"GetPointerControl", NONE, nullptr, 106},
    /* 107 */ {"SetScreenSaver", {F("timeout", Int16, 4), F("interval", Int16, 6), F("prefer-blanking", NoYesDefault, 8), F("allow-exposures", NoYesDefault, 9)}},
    /* 108 */ {"GetScreenSaver", NONE, nullptr, 108},
    /* 109 */ {"ChangeHosts", {F("mode", HostMode, 1), F("family", HostFamily, 4)}, Nothing},
    /* 110 */ {"ListHosts", NONE, nullptr, 110},
    /* 111 */ {"SetAccessControl", {F("mode", DisableEnable, 1)}},
    /* 112 */ {"SetCloseDownMode", {F("mode", CloseDownMode, 1)}},
    /* 113 */ {"KillClient", {F("resource", Resource, 4)}},
    /* 114 */ {"RotateProperties", {F("window", Window, 4), F("number-of-properties", Card16, 8), F("delta", Int16, 10)}, Nothing},
    /* 115 */ {"ForceScreenSaver", {F("mode", ScreenSaverMode, 1)}},
    /* 116 */ {"SetPointerMapping", {F("length-of-map", Card8, 1)}, Nothing, 116},
    /* 117 */ {"GetPointerMapping", NONE, nullptr, 117},
    /* 118 */ {"SetModifierMapping", {F("keycodes-per-modifier", Card8, 1)}, ModifierKeycodes, 118},
    /* 119 */ {"GetModifierMapping", NONE, nullptr, 119},
    /* 120 */ {nullptr}, {nullptr}, {nullptr}, {nullptr}, {nullptr}, {nullptr}, {nullptr},
    /* 127 */ {"NoOperation"},
    /* 128 */ {"ShapeExtension", {F("minor-opcode", ShapeMinor, 1)}, nullptr, 128},
};

// Every reply: 0 = 1, 2-3 sequence (in the file: the row number), 4-7 length.
constexpr XMessageRow kReplies[kReplyRows + 1] = {
    /*  0 */ {nullptr},
    /*  1 */ {"GetWindowAttributesReply", {F("backing-store", BackingStore, 1), F("visual", Visual, 8), F("class", WindowClass, 12), F("bit-gravity", BitGravity, 14), F("win-gravity", WinGravity, 15), F("backing-planes", Hex32, 16), F("backing-pixel", Card32, 20), F("save-under", Bool, 24), F("map-is-installed", Bool, 25), F("map-state", MapState, 26), F("override-redirect", Bool, 27), F("colormap", Colormap, 28)}, nullptr, 3},
    /*  2 */ {"GetGeometryReply", {F("depth", Card8, 1), F("root", Window, 8), F("x,y", Point, 12), F("width,height", Point, 16), F("border-width", Card16, 20)}, nullptr, 14},
    /*  3 */ {"QueryTreeReply", {F("root", Window, 8), F("parent", Window, 12), F("number-of-children", Card16, 16), F("children", Card32List, 32)}, nullptr, 15},
    /*  4 */ {"InternAtomReply", {F("atom", Atom, 8)}, nullptr, 16},
    /*  5 */ {"GetAtomNameReply", {F("length-of-name", Card16, 8)}, AtomNameReply, 17},
    /*  6 */ {"GetPropertyReply", {F("format", Card8, 1), F("type", Atom, 8), F("bytes-after", Card32, 12), F("length-of-value", Card32, 16)}, PropertyValueReply, 20},
    /*  7 */ {"ListPropertiesReply", {F("number-of-atoms", Card16, 8)}, Atoms, 21},
    /*  8 */ {"GetSelectionOwnerReply", {F("owner", Window, 8)}, nullptr, 23},
    /*  9 */ {"GrabPointerReply", {F("status", GrabStatus, 1)}, nullptr, 26},
    /* 10 */ {"GrabKeyboardReply", {F("status", GrabStatus, 1)}, nullptr, 31},
    /* 11 */ {"QueryPointerReply", {F("same-screen", Bool, 1), F("root", Window, 8), F("child", Window, 12), F("root-x,root-y", Point, 16), F("win-x,win-y", Point, 20), F("mask", KeyButMask, 24)}, nullptr, 38},
    /* 12 */ {"GetMotionEventsReply", {F("number-of-events", Card32, 8)}, MotionEvents, 39},
    /* 13 */ {"TranslateCoordsReply", {F("same-screen", Bool, 1), F("child", Window, 8), F("dst-x,dst-y", Point, 12)}, nullptr, 40},
    /* 14 */ {"GetInputFocusReply", {F("revert-to", RevertTo, 1), F("focus", Window, 8)}, nullptr, 43},
    /* 15 */ {"QueryKeymapReply", {F("keys", HexBytes, 8)}, nullptr, 44},
    /* 16 */ {"QueryFontReply", {F("min-char-or-byte2", Card16, 40), F("max-char-or-byte2", Card16, 42), F("default-char", Card16, 44), F("number-of-properties", Card16, 46), F("draw-direction", DrawDirection, 48), F("min-byte1", Card8, 49), F("max-byte1", Card8, 50), F("all-chars-exist", Bool, 51), F("font-ascent", Int16, 52), F("font-descent", Int16, 54), F("number-of-char-infos", Card32, 56)}, Nothing, 47},
    /* 17 */ {"QueryTextExtentsReply", {F("draw-direction", DrawDirection, 1), F("font-ascent", Int16, 8), F("font-descent", Int16, 10), F("overall-ascent", Int16, 12), F("overall-descent", Int16, 14), F("overall-width", Int32, 16), F("overall-left", Int32, 20), F("overall-right", Int32, 24)}, Nothing, 48},
    /* 18 */ {"ListFontsReply", {F("number-of-names", Card16, 8)}, FontNamesReply, 49},
    /* 19 */ {"ListFontsWithInfoReply", {F("length-of-name", Card8, 1), F("min-char-or-byte2", Card16, 40), F("max-char-or-byte2", Card16, 42), F("draw-direction", DrawDirection, 48), F("font-ascent", Int16, 52), F("font-descent", Int16, 54), F("replies-hint", Card32, 56)}, Nothing, 50},
    /* 20 */ {"GetFontPathReply", {F("number-of-paths", Card16, 8)}, FontPathReply, 52},
    /* 21 */ {"GetImageReply", {F("depth", Card8, 1), F("visual", Visual, 8)}, ImageDataReply, 73},
    /* 22 */ {"ListInstalledColormapsReply", {F("number-of-cmaps", Card16, 8)}, Colormaps, 83},
    /* 23 */ {"AllocColorReply", {F("red,green,blue", Rgb, 8), F("pixel", Card32, 16)}, nullptr, 84},
    /* 24 */ {"AllocNamedColorReply", {F("pixel", Card32, 8), F("exact-red,green,blue", Rgb, 12), F("visual-red,green,blue", Rgb, 18)}, nullptr, 85},
    /* 25 */ {"AllocColorCellsReply", {F("number-of-pixels", Card16, 8), F("number-of-masks", Card16, 10)}, Nothing, 86},
    /* 26 */ {"AllocColorPlanesReply", {F("number-of-pixels", Card16, 8), F("red-mask", Hex32, 12), F("green-mask", Hex32, 16), F("blue-mask", Hex32, 20)}, Pixels, 87},
    /* 27 */ {"QueryColorsReply", {F("number-of-colors", Card16, 8)}, Colors, 91},
    /* 28 */ {"LookupColorReply", {F("exact-red,green,blue", Rgb, 8), F("visual-red,green,blue", Rgb, 14)}, nullptr, 92},
    /* 29 */ {"QueryBestSizeReply", {F("width,height", Point, 8)}, nullptr, 97},
    /* 30 */ {"QueryExtensionReply", {F("present", Bool, 8), F("major-opcode", Card8, 9), F("first-event", Card8, 10), F("first-error", Card8, 11)}, nullptr, 98},
    /* 31 */ {"ListExtensionsReply", {F("number-of-names", Card8, 1)}, ExtensionNamesReply, 99},
    /* 32 */ {"GetKeyboardMappingReply", {F("keysyms-per-keycode", Card8, 1)}, Keysyms, 101},
    /* 33 */ {"GetKeyboardControlReply", {F("global-auto-repeat", OffOn, 1), F("led-mask", Hex32, 8), F("key-click-percent", Card8, 12), F("bell-percent", Card8, 13), F("bell-pitch", Card16, 14), F("bell-duration", Card16, 16), F("auto-repeats", HexBytes, 20)}, nullptr, 103},
    /* 34 */ {"GetPointerControlReply", {F("acceleration-numerator", Card16, 8), F("acceleration-denominator", Card16, 10), F("threshold", Card16, 12)}, nullptr, 106},
    /* 35 */ {"GetScreenSaverReply", {F("timeout", Card16, 8), F("interval", Card16, 10), F("prefer-blanking", NoYesDefault, 12), F("allow-exposures", NoYesDefault, 13)}, nullptr, 108},
    /* 36 */ {"ListHostsReply", {F("mode", DisableEnable, 1), F("number-of-hosts", Card16, 8)}, Hosts, 110},
    /* 37 */ {"SetPointerMappingReply", {F("status", MappingStatus, 1)}, nullptr, 116},
    /* 38 */ {"GetPointerMappingReply", {F("length-of-map", Card8, 1), F("map", BytesDecimal, 32)}, nullptr, 117},
    /* 39 */ {"SetModifierMappingReply", {F("status", MappingStatus, 1)}, nullptr, 118},
    /* 40 */ {"GetModifierMappingReply", {F("keycodes-per-modifier", Card8, 1)}, Keycodes, 119},
    /* 41 */ {"ShapeExtensionReply", NONE, nullptr, 128},
};

#define KEY_EVENT(name, detail) \
  {name, {F("root", Window, 8), F("event", Window, 12), F("child", Window, 16), F("same-screen", Bool, 30), F("root-point", Point, 20), F("event-point", Point, 24), detail, F("state", KeyButMask, 28), F("time", Timestamp, 4)}}
#define CROSSING_EVENT(name) \
  {name, {F("detail", NotifyDetail, 1), F("time", Timestamp, 4), F("root", Window, 8), F("event", Window, 12), F("child", Window, 16), F("root-point", Point, 20), F("event-point", Point, 24), F("state", KeyButMask, 28), F("mode", NotifyMode, 30), F("same-screen", Bit1, 31), F("focus", Bit0, 31)}}
#define FOCUS_EVENT(name) {name, {F("detail", NotifyDetail, 1), F("event", Window, 4), F("mode", NotifyMode, 8)}}

constexpr XMessageRow kEvents[kEventRows] = {
    /*  0 */ {nullptr},
    /*  1 */ {nullptr},
    /*  2 */ KEY_EVENT("KeyPress", F("keycode", Keycode, 1)),
    /*  3 */ KEY_EVENT("KeyRelease", F("keycode", Keycode, 1)),
    /*  4 */ KEY_EVENT("ButtonPress", F("button", Button, 1)),
    /*  5 */ KEY_EVENT("ButtonRelease", F("button", Button, 1)),
    /*  6 */ KEY_EVENT("MotionNotify", F("detail", MotionDetail, 1)),
    /*  7 */ CROSSING_EVENT("EnterNotify"),
    /*  8 */ CROSSING_EVENT("LeaveNotify"),
    /*  9 */ FOCUS_EVENT("FocusIn"),
    /* 10 */ FOCUS_EVENT("FocusOut"),
    /* 11 */ {"KeymapNotify", {F("keys", HexBytes, 1)}},
    /* 12 */ {"Expose", {F("window", Window, 4), F("x,y", Point, 8), F("width,height", Point, 12), F("count", Card16, 16)}},
    /* 13 */ {"GraphicsExposure", {F("drawable", Drawable, 4), F("x,y", Point, 8), F("width,height", Point, 12), F("minor-opcode", Card16, 16), F("count", Card16, 18), F("major-opcode", MajorOpcode, 20)}},
    /* 14 */ {"NoExposure", {F("drawable", Drawable, 4), F("minor-opcode", Card16, 8), F("major-opcode", MajorOpcode, 10)}},
    /* 15 */ {"VisibilityNotify", {F("window", Window, 4), F("state", Visibility, 8)}},
    /* 16 */ {"CreateNotify", {F("parent", Window, 4), F("window", Window, 8), F("x,y", Point, 12), F("width,height", Point, 16), F("border-width", Card16, 20), F("override-redirect", Bool, 22)}},
    /* 17 */ {"DestroyNotify", {F("event", Window, 4), F("window", Window, 8)}},
    /* 18 */ {"UnmapNotify", {F("event", Window, 4), F("window", Window, 8), F("from-configure", Bool, 12)}},
    /* 19 */ {"MapNotify", {F("event", Window, 4), F("window", Window, 8), F("override-redirect", Bool, 12)}},
    /* 20 */ {"MapRequest", {F("parent", Window, 4), F("window", Window, 8)}},
    /* 21 */ {"ReparentNotify", {F("event", Window, 4), F("window", Window, 8), F("parent", Window, 12), F("x,y", Point, 16), F("override-redirect", Bool, 20)}},
    /* 22 */ {"ConfigureNotify", {F("event", Window, 4), F("window", Window, 8), F("above-sibling", Window, 12), F("x,y", Point, 16), F("width,height", Point, 20), F("border-width", Card16, 24), F("override-redirect", Bool, 26)}},
    /* 23 */ {"ConfigureRequest", {F("stack-mode", StackMode, 12), F("parent", Window, 4), F("window", Window, 8), F("sibling", Window, 12), F("x,y", Point, 16), F("width,height", Point, 20), F("border-width", Card16, 24), F("value-mask", Mask16, 26)}},
    /* 24 */ {"GravityNotify", {F("event", Window, 4), F("window", Window, 8), F("x,y", Point, 12)}},
    /* 25 */ {"ResizeRequest", {F("window", Window, 4), F("width,height", Point, 8)}},
    /* 26 */ {"CirculateNotify", {F("event", Window, 4), F("window", Window, 8), F("place", Place, 16)}},
    /* 27 */ {"CirculateRequest", {F("parent", Window, 4), F("window", Window, 8), F("place", Place, 16)}},
    /* 28 */ {"PropertyNotify", {F("window", Window, 4), F("atom", Atom, 8), F("time", Timestamp, 12), F("state", PropertyState, 16)}},
    /* 29 */ {"SelectionClear", {F("time", Timestamp, 4), F("owner", Window, 8), F("selection", Atom, 12)}},
    /* 30 */ {"SelectionRequest", {F("time", Timestamp, 4), F("owner", Window, 8), F("requestor", Window, 12), F("selection", Atom, 16), F("target", Atom, 20), F("property", Atom, 24)}},
    /* 31 */ {"SelectionNotify", {F("time", Timestamp, 4), F("requestor", Window, 8), F("selection", Atom, 12), F("target", Atom, 16), F("property", Atom, 20)}},
    /* 32 */ {"ColormapNotify", {F("window", Window, 4), F("colormap", Colormap, 8), F("new", Bool, 12), F("state", ColormapState, 13)}},
    /* 33 */ {"ClientMessage", {F("format", Card8, 1), F("window", Window, 4), F("type", Atom, 8), F("data", Incomplete, 12)}},
    /* 34 */ {"MappingNotify", {F("request", MappingRequest, 4), F("first-keycode", Keycode, 5), F("count", Card8, 6)}},
};

#define ERROR_ROW(name) {name, {F("sequence-number", Card16, 2), F("major-opcode", MajorOpcode, 10), F("minor-opcode", Card16, 8)}}
#define ERROR_ROW_VALUE(name, label, type) \
  {name, {F("sequence-number", Card16, 2), F(label, type, 4), F("major-opcode", MajorOpcode, 10), F("minor-opcode", Card16, 8)}}

constexpr XMessageRow kErrors[kErrorRows + 1] = {
    /*  0 */ {nullptr},
    /*  1 */ ERROR_ROW("RequestError"),
    /*  2 */ ERROR_ROW_VALUE("ValueError", "bad-value", Card32),
    /*  3 */ ERROR_ROW_VALUE("WindowError", "bad-resource-id", Hex32),
    /*  4 */ ERROR_ROW_VALUE("PixmapError", "bad-resource-id", Hex32),
    /*  5 */ ERROR_ROW_VALUE("AtomError", "bad-atom-id", Hex32),
    /*  6 */ ERROR_ROW_VALUE("CursorError", "bad-resource-id", Hex32),
    /*  7 */ ERROR_ROW_VALUE("FontError", "bad-resource-id", Hex32),
    /*  8 */ ERROR_ROW("MatchError"),
    /*  9 */ ERROR_ROW_VALUE("DrawableError", "bad-resource-id", Hex32),
    /* 10 */ ERROR_ROW("AccessError"),
    /* 11 */ ERROR_ROW("AllocError"),
    /* 12 */ ERROR_ROW_VALUE("ColormapError", "bad-resource-id", Hex32),
    /* 13 */ ERROR_ROW_VALUE("GContextError", "bad-resource-id", Hex32),
    /* 14 */ ERROR_ROW_VALUE("IDChoiceError", "bad-resource-id", Hex32),
    /* 15 */ ERROR_ROW("NameError"),
    /* 16 */ ERROR_ROW("LengthError"),
    /* 17 */ ERROR_ROW("ImplementationError"),
};

constexpr XMessageRow kExtensionError = {"ExtensionError", {F("error-code", Card8, 1), F("sequence-number", Card16, 2), F("bad-value", Hex32, 4), F("major-opcode", Card8, 10), F("minor-opcode", Card16, 8)}};

constexpr XMessageRow kClientSetup = {"StartUpClient", {F("byte-order", ByteOrder, 0), F("major-version", Card16, 2), F("minor-version", Card16, 4)}, Nothing};

constexpr XMessageRow kServerSetup = {"StartUpServer", {F("protocol-major-version", Card16, 2), F("protocol-minor-version", Card16, 4), F("release-number", Card32, 8), F("resource-id-base", Hex32, 12), F("resource-id-mask", Hex32, 16), F("motion-buffer-size", Card32, 20), F("maximum-request-length", Card16, 26), F("number-of-roots", Card8, 28), F("image-byte-order", ByteOrder, 30), F("bitmap-format-bit-order", ByteOrder, 31), F("bitmap-format-scan-unit", Card8, 32), F("bitmap-format-scan-pad", Card8, 33), F("min-keycode", Keycode, 34), F("max-keycode", Keycode, 35)}, Vendor};

#undef F
#undef NONE
// clang-format on

}  // namespace

const XMessageRow* RequestRow(int opcode) {
  if (opcode < 0 || opcode >= kRequestRows || kRequests[opcode].name == nullptr) return nullptr;
  return &kRequests[opcode];
}
const XMessageRow* ReplyRow(int number) {
  return number >= 1 && number <= kReplyRows ? &kReplies[number] : nullptr;
}
const XMessageRow* EventRow(int code) {
  if (code < 0 || code >= kEventRows || kEvents[code].name == nullptr) return nullptr;
  return &kEvents[code];
}
const XMessageRow* ErrorRow(int code) {
  return code >= 1 && code <= kErrorRows ? &kErrors[code] : nullptr;
}
const XMessageRow& ClientSetupRow() {
  return kClientSetup;
}
const XMessageRow& ServerSetupRow() {
  return kServerSetup;
}
const XMessageRow& ExtensionErrorRow() {
  return kExtensionError;
}

void VKLinkReplyTables(TracerState& t) {
  for (int op = 0; op < kRequestRows; ++op) {
    if (kRequests[op].replyKey == 0) continue;
    for (int r = 1; r <= kReplyRows; ++r) {
      if (kReplies[r].replyKey == kRequests[op].replyKey) {
        t.requestFlags[op].link = static_cast<uint16_t>(r);
        t.replyFlags[r].link = static_cast<uint16_t>(op);
        break;
      }
    }
  }
}

}  // namespace pcv::tracer
