// Helpers every part of the user interface shares: the error line in the X
// server's log ("diaginput") or in a box, small string helpers, window
// placement, and connections to the server's local services.
#pragma once

#include "platform/kernel/types.h"

namespace pcv::ui {

using namespace win16;

inline constexpr const char kUiLogPrefix[] = "%UI, ";
inline constexpr const char kErrorBoxTitle[] = "PC-Vosta Error";
constexpr int kErrorLineSize = 2048;

enum ReportDestination : int { REPORT_BOX = 0, REPORT_LOG = 1 };

// Opens the log channel to "diaginput": 1, or 0 (no socket kept).
int ConnectDiagInput();
void CloseDiagInput();
// Destination 1: "%UI, " and the formatted text, with a line feed when it
// has none, written to the log channel.  Destination 0: the text alone in a
// task-modal box titled "PC-Vosta Error".  A text too long for the line is
// cut.  Returns 0.
int ReportError(int destination, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Heap strings (std::malloc'ed; FreeString or std::free releases them).
char* DupString(const char* text);  // null for null or empty
void ReplaceString(char** variable, const char* text);
int FreeString(char** variable);
void TrimBlanks(char* text);
int HasText(const char* text);
const char* FileNamePart(const char* path);

void CenterWindow(HWND window);
void CenterWindowAtCursor(HWND window);

// The control flag that measures with the normal-weight font.
constexpr WORD kControlLightFont = 0x100;
// Width of a text as the control draws it (default tab stops) plus the
// font's average character width; also stored in *width when given.
INT ListTextExtent(HWND control, WORD flags, INT* width, const char* text);
// Widens *widest, and the list box's horizontal extent with it, when the
// text is wider.
void WidenListExtent(HWND control, WORD flags, INT* widest, const char* text);

// A stream socket connected to a local service, switched to non-blocking;
// -1 on failure.  While no listener of the name exists yet, it yields and
// tries again, `tries` more times.
INT ConnectLocalService(const char* name, int tries);
// Sends the bytes to a fresh connection to the service: 0 sent, 1 no
// connection, 2 short write.
int SendToLocalService(const char* name, const void* bytes, int length);

}  // namespace pcv::ui
