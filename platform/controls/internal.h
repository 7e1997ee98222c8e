// Helpers shared by the control procedures.
#pragma once

#include <string>

#include "platform/controls/controls.h"

namespace pcv::controls {

std::string WindowText(win16::HWND h);
void OffsetBy(win16::RECT* r, int dx, int dy);
// A global system class (instance 0) with the arrow cursor.
void RegisterControlClass(const char* name, win16::WNDPROC proc, int wndExtra, win16::UINT style);

// A paint of a control's client area: a DC with the control's font, the
// client rectangle, and (for a CTLCOLOR type) the area filled with the
// brush the parent chooses.  `dc` is 0 when there is nothing to paint.
struct ControlPaint {
  ControlPaint(win16::HWND h, win16::HFONT font, int ctlColor = -1);
  ~ControlPaint();
  ControlPaint(const ControlPaint&) = delete;
  ControlPaint& operator=(const ControlPaint&) = delete;
  win16::HDC dc = 0;
  win16::RECT rect{};
  win16::HBRUSH brush = 0;
};
// The end of a drag a control began with SetCapture on a button press.
inline void EndDrag(bool& tracking) {
  if (!tracking) return;
  tracking = false;
  win16::ReleaseCapture();
}
// The height of a font's characters (the system font for 0).
int FontHeight(win16::HWND h, win16::HFONT font);

void RegisterButton();
void RegisterEdit();
void RegisterStatic();
void RegisterListBox();
void RegisterComboBox();
void RegisterScrollBar();

}  // namespace pcv::controls

#include <vector>

namespace pcv::controls {

// The items of a list box or of a combo box's list.
struct ListItem {
  std::string text;
  win16::DWORD data = 0;
  bool selected = false;  // in a list box of several selections
};
struct ItemList {
  std::vector<ListItem> items;
  bool sorted = false;
  bool hasStrings = true;  // owner-draw lists without LBS_HASSTRINGS keep data only
  int selected = -1;  // in a list of several selections, the focus item
  int top = 0;

  // The index the item went to, or -1 for an index past the end.  An add
  // (at -1 with `add`) goes to its sorted place in a sorted list; an
  // insertion keeps the index it is given, sorted or not.
  int insert(int at, ListItem item, bool add = false);
  bool erase(int index);
  // Case-blind prefix (or whole-text) search after `after`, wrapping; -1.
  int find(int after, const std::string& text, bool exact) const;
  bool valid(int index) const { return index >= 0 && index < static_cast<int>(items.size()); }
};
// The item an add or insert message names by its lParam: a far string, or
// the data itself for a list without strings.
bool ItemOfMessage(const ItemList& list, win16::LPARAM lParam, ListItem* out);
// The item messages list boxes and combo boxes share; the answers are the
// same for both (LB_ERR and CB_ERR are -1, LB_OKAY and CB_OKAY 0).
enum class ItemOp { TextLength, GetData, SetData, Find, FindExact };
win16::LRESULT ItemMessage(ItemList& list, ItemOp op, win16::WPARAM wParam, win16::LPARAM lParam);
// LB_GETTEXT/CB_GETLBTEXT into a far buffer: the length, or -1.
win16::LRESULT CopyItemText(const ItemList& list, int index, win16::LPARAM buffer);

}  // namespace pcv::controls

namespace pcv::controls {
// Case-blind comparison of a window's class name.
bool SameClassName(win16::HWND h, const char* name);
}  // namespace pcv::controls
