// A control's record as the window procedure and the painting see it.
#pragma once

#include "ui/tabs/internal.h"

namespace pcv::tabs {

struct Control {
  win16::HWND hwnd = 0;
  WORD rec = 0;  // near pointer of the TabsControl record

  WORD count() const;
  WORD selected() const;
  int16_t hot() const;
  win16::DWORD style() const;
  win16::DWORD side() const;
  WORD state() const;
  void setState(WORD s) const;
  WORD get(WORD field) const;
  void set(WORD field, WORD v) const;
  // The entry at an index (0 past the end).
  WORD entry(int index) const;
};
Control ControlOf(win16::HWND h);

// Remakes the fonts from `font` when it is not the current normal font,
// measures, and lays every tab out.
void Layout(const Control& c, win16::HFONT font);
win16::RECT PageRect(const Control& c);
// The area tabs a..b (b clamped to the last) take, with the page edge a
// selected tab opens; the strip's when there is no tab at a.  False when b
// is below a.
bool RangeArea(const Control& c, WORD a, WORD b, win16::RECT* area);
// Redraws tabs a..b (b clamped to the last) at once.
void RedrawRange(const Control& c, WORD a, WORD b);
void RedrawStrip(const Control& c);
void RedrawAll(const Control& c);
// Paints the control, clipped to `area` (client coordinates) when given.
void PaintControl(const Control& c, const win16::RECT* area);
// Draws or erases the focus mark of the selected tab.
void FocusMark(const Control& c, bool focused);

}  // namespace pcv::tabs
