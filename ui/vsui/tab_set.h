// The tab-set manager: pages inside tab controls.  A page is no child
// dialog: its controls are made directly in the owning dialog from the
// page's DIALOG template, placed inside the tab control's page rectangle,
// and shown or hidden as a group.  A tab set keeps at most `limit` pages'
// controls alive; the owner hears of every step through WM_COMMAND
// notifications (wParam the tab-set id, lParam MAKELONG(page id, code)).
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"
#include "ui/vsui/dialog_table.h"

namespace pcv::vsui {

using namespace win16;

// Notification codes.
constexpr WORD TSN_CREATED = 1, TSN_EVICTING = 2, TSN_SHOWING = 3, TSN_HIDING = 4, TSN_SHOWN = 5,
               TSN_HIDDEN = 6, TSN_DONE = 7;
// Page flags.
constexpr WORD PF_EVICTABLE = 0x01, PF_CREATENOW = 0x02;

constexpr int kPageNameMax = 80;  // buffer bytes; names of 1-79 characters
constexpr int kItemClassMax = 80;
constexpr int kItemTextMax = 256;

struct PageRecord {
  WORD pageId;
  WORD flags;
  HINSTANCE instance;
  char name[kPageNameMax];
  DWORD userValue;
  WORD width, height;        // dialog units, from the template header
  const char* templateName;  // the name buffer, or the integer resource id
  HGLOBAL resource;
  WORD items;
  const uint8_t* firstItem;  // inside the locked resource
  DWORD templateSize;        // bytes of the resource: every read stays inside
  const uint8_t* templateBase;
  HLOCAL windows;  // local array of the controls' windows; 0 when none exist
};

struct TabSet {
  WORD id;
  HWND owner;
  WORD areaId;
  WORD pages;
  WORD created;
  WORD keep;
  WORD limit;
  int16_t current;  // page id, -1 none
  WORD visible;
  DWORD userValue;
  HGLOBAL pageBlock;      // movable block of PageRecords, locked while the set lives
  PageRecord* pageArray;  // its locked address
};

int InitTabSet(TabSet* set, WORD id, HWND owner, WORD areaId, DWORD userValue);
int AddTabPage(TabSet* set, HINSTANCE instance, const char* templateName, WORD pageId, WORD flags,
               DWORD userValue);
int RemoveTabPage(TabSet* set, WORD pageId);
int SelectTabPage(TabSet* set, WORD pageId);
void ShowTabSet(TabSet* set, bool show);
void SetPageCacheLimit(TabSet* set, WORD limit, WORD keep);
PageRecord* FindPageRecord(TabSet* set, WORD pageId);
int16_t GetCurrentPage(const TabSet* set);
int16_t GetPageCount(const TabSet* set);
DWORD GetTabSetValue(const TabSet* set);
void FreeTabSetPages(TabSet* set);

// Page templates.
int LoadPageTemplate(PageRecord* page);
void FreePageTemplate(PageRecord* page);
int CreatePageControls(PageRecord* page, HWND owner, WORD areaId);
void DestroyPageControls(PageRecord* page);
void ShowPageControls(PageRecord* page, bool show);
// The controls' windows of a page whose controls exist (null otherwise).
HWND* PageWindows(PageRecord* page);

// The page area in the owner's client coordinates: the tab control's page
// rectangle when the area is a "KTR Tabs" control, else the area control's
// window rectangle.
RECT PageArea(HWND owner, HWND area);
bool IsTabControl(HWND control);

// One item template, read from `item` with `end` the resource's end.
struct ItemFields {
  int16_t x, y, cx, cy;
  WORD id;
  DWORD style;
};
// Decodes one item: its fields, class (at most 80 bytes), text (at most
// 256 bytes, an ordinal as "#%d") and creation data (null when its count is
// 0).  The next item, or null when the item runs past the end.
const uint8_t* ParseDialogItem(const uint8_t* item, const uint8_t* end, ItemFields* fields,
                               char* cls, char* text, const uint8_t** creation);

// --- Glue to the dialog table ---
struct TabSetEntry {
  int16_t id;  // -1 ends an array; 0 a placeholder
  int16_t ownerDialog;
  WORD tabControl;
  WORD pagesAdded;
  TabSet set;
  int16_t pageList[8];  // -1 ends it
};
struct TabGroup {
  int16_t group;  // -1 ends the table
  WORD baseId;
  TabSetEntry* entries;  // indexed by tab-set id minus base id
};

TabGroup* TabGroupTable();
TabSetEntry* TabSetEntryOf(WORD group, WORD tabSetId);
void InitTabSets(HWND owner, TabSetEntry* entries);
void AddTabSetPages(TabSetEntry* entry);
void DestroyTabSetPages(TabSetEntry* entries);
TabSetEntry* FindTabSetOfPage(int dialogIndex);
bool IsTabSetId(WORD id);
void HandleTabSetNotify(HWND owner, WORD pageId, WORD code);
// The starter page's initialisation (the starter page's own code) and the
// availability rule of the connection tabs, run by notification 1.
using PageCreatedHook = void (*)(HWND owner, DialogRow* page);
void SetStarterInitHook(PageCreatedHook hook);
void SetTabAvailabilityHook(PageCreatedHook hook);

}  // namespace pcv::vsui
