// GetTabbedTextExtent: the extent of text with tabs expanded to tab stops.
// Without tab positions the stops stand every eight average character
// widths; with one position they stand every that many pixels; with more the
// positions are the stops themselves, and past the last a tab counts as a blank.
#include "platform/gdi/gdi.h"
#include "platform/user/user.h"

namespace win16 {

DWORD GetTabbedTextExtent(HDC hdc, LPCSTR text, INT count, INT nTabPositions,
                          const INT* tabStops) {
  if (!text || count <= 0) return 0;
  TEXTMETRIC tm{};
  if (!GetTextMetrics(hdc, &tm)) return 0;
  const INT every = nTabPositions == 1 && tabStops ? tabStops[0] : 8 * tm.tmAveCharWidth;
  LONG x = 0;
  INT height = tm.tmHeight;
  INT start = 0;
  for (INT i = 0; i <= count; ++i) {
    if (i < count && text[i] != '\t') continue;
    if (i > start) {
      DWORD e = GetTextExtent(hdc, text + start, i - start);
      x += LOWORD(e);
      if (HIWORD(e) > height) height = HIWORD(e);
    }
    if (i < count) {
      if (nTabPositions > 1 && tabStops) {
        INT k = 0;
        while (k < nTabPositions && tabStops[k] <= x) ++k;
        x = k < nTabPositions ? tabStops[k] : x + LOWORD(GetTextExtent(hdc, " ", 1));
      } else if (every > 0) {
        x = (x / every + 1) * every;
      }
    }
    start = i + 1;
  }
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(height)));
}

}  // namespace win16
