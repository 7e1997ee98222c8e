// Tab sets: the page array, page selection with its notifications, and the
// one-page cache.
#include "ui/vsui/tab_set.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/user/internal.h"
#include "platform/user/paint.h"
#include "platform/user/user.h"
#include "ui/tabs/ktrtabs.h"

namespace pcv::vsui {

namespace {

void Notify(TabSet* set, WORD pageId, WORD code) {
  SendMessage(set->owner, WM_COMMAND, set->id, MAKELONG(pageId, code));
}

void SetRedraw(HWND owner, bool on) {
  SendMessage(owner, WM_SETREDRAW, on ? 1 : 0, 0);
}

void ApplyEviction(TabSet* set) {
  if (set->limit == 0 || set->keep < set->limit || set->created <= set->keep) return;
  for (WORD i = 0; i < set->pages && set->created > set->limit; ++i) {
    PageRecord* p = &set->pageArray[i];
    if (static_cast<int16_t>(p->pageId) == set->current || !(p->flags & PF_EVICTABLE) ||
        !p->windows)
      continue;
    Notify(set, p->pageId, TSN_EVICTING);
    DestroyPageControls(p);
    --set->created;
  }
}

int EnsurePageCreated(TabSet* set, PageRecord* page) {
  if (page->windows) return 1;
  if (!CreatePageControls(page, set->owner, set->areaId)) {
    DestroyPageControls(page);
    return 0;
  }
  ++set->created;
  Notify(set, page->pageId, TSN_CREATED);
  ApplyEviction(set);
  return 1;
}

}  // namespace

bool IsTabControl(HWND control) {
  char cls[32] = "";
  GetClassName(control, cls, sizeof cls);
  return strcasecmp(cls, "KTR Tabs") == 0;
}

RECT PageArea(HWND owner, HWND area) {
  RECT r{};
  if (IsTabControl(area)) {
    // The tab control writes the rectangle through a far pointer.
    user::PcRecord rec(sizeof(RECT));
    SendMessage(area, tabs::KTM_GETPAGERECT, 0, static_cast<LPARAM>(rec.far()));
    r = *rec.as<RECT>();
    MapWindowPoints(area, owner, reinterpret_cast<POINT*>(&r), 2);
  } else {
    GetWindowRect(area, &r);
    MapWindowPoints(0, owner, reinterpret_cast<POINT*>(&r), 2);
  }
  return r;
}

int InitTabSet(TabSet* set, WORD id, HWND owner, WORD areaId, DWORD userValue) {
  if (!set || !IsWindow(owner)) return 0;
  *set = TabSet{};
  set->id = id;
  set->owner = owner;
  set->areaId = areaId;
  set->current = -1;
  set->userValue = userValue;
  return 1;
}

int AddTabPage(TabSet* set, HINSTANCE instance, const char* templateName, WORD pageId, WORD flags,
               DWORD userValue) {
  if (!set || !instance || !templateName) return 0;
  PageRecord rec{};
  if (IS_INTRESOURCE(templateName)) {
    rec.templateName = templateName;
  } else {
    const size_t n = strnlen(templateName, kPageNameMax);
    if (n == 0 || n >= kPageNameMax) return 0;
    std::memcpy(rec.name, templateName, n);
  }
  rec.pageId = pageId;
  rec.flags = flags;
  rec.instance = instance;
  rec.userValue = userValue;
  // The name's pointer is set again once the record has its place.
  if (!IS_INTRESOURCE(templateName)) rec.templateName = rec.name;
  if (!LoadPageTemplate(&rec)) return 0;
  if ((flags & PF_CREATENOW) && !EnsurePageCreated(set, &rec)) {
    FreePageTemplate(&rec);
    return 0;
  }
  HGLOBAL block = set->pageBlock;
  const DWORD bytes = static_cast<DWORD>((set->pages + 1) * sizeof(PageRecord));
  if (!block) {
    block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  } else {
    GlobalUnlock(block);
    block = GlobalReAlloc(block, bytes, GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!block) set->pageArray = static_cast<PageRecord*>(GlobalLock(set->pageBlock));
  }
  if (!block) {
    if (rec.windows) --set->created;
    FreePageTemplate(&rec);
    return 0;
  }
  set->pageBlock = block;
  set->pageArray = static_cast<PageRecord*>(GlobalLock(block));
  PageRecord* slot = &set->pageArray[set->pages];
  *slot = rec;
  if (!IS_INTRESOURCE(templateName)) slot->templateName = slot->name;
  // Every record's own name pointer follows its record after a move.
  for (WORD i = 0; i < set->pages; ++i) {
    PageRecord& p = set->pageArray[i];
    if (!IS_INTRESOURCE(p.templateName)) p.templateName = p.name;
  }
  return ++set->pages;
}

PageRecord* FindPageRecord(TabSet* set, WORD pageId) {
  if (!set) return nullptr;
  for (WORD i = 0; i < set->pages; ++i) {
    if (set->pageArray[i].pageId == pageId) return &set->pageArray[i];
  }
  return nullptr;
}

int RemoveTabPage(TabSet* set, WORD pageId) {
  if (!set) return -1;
  PageRecord* p = FindPageRecord(set, pageId);
  if (!p) return -1;
  if (set->current == static_cast<int16_t>(pageId)) {
    set->current = -1;
    set->visible = 0;
  }
  if (p->windows) --set->created;
  FreePageTemplate(p);
  const WORD at = static_cast<WORD>(p - set->pageArray);
  std::memmove(p, p + 1, (set->pages - at - 1) * sizeof(PageRecord));
  --set->pages;
  GlobalUnlock(set->pageBlock);
  if (set->pages == 0) {
    GlobalFree(set->pageBlock);
    set->pageBlock = 0;
    set->pageArray = nullptr;
    return 0;
  }
  if (HGLOBAL smaller =
          GlobalReAlloc(set->pageBlock, set->pages * sizeof(PageRecord), GMEM_MOVEABLE)) {
    set->pageBlock = smaller;
  }
  set->pageArray = static_cast<PageRecord*>(GlobalLock(set->pageBlock));
  for (WORD i = 0; i < set->pages; ++i) {
    PageRecord& r = set->pageArray[i];
    if (!IS_INTRESOURCE(r.templateName)) r.templateName = r.name;
  }
  return set->pages;
}

int SelectTabPage(TabSet* set, WORD pageId) {
  if (!set) return 0;
  if (set->current == static_cast<int16_t>(pageId) && set->visible) return 1;
  bool changed = false;
  if (set->current >= 0) {
    if (PageRecord* old = FindPageRecord(set, static_cast<WORD>(set->current))) {
      UpdateWindow(set->owner);
      SetRedraw(set->owner, false);
      Notify(set, old->pageId, TSN_HIDING);
      ShowPageControls(old, false);
      set->visible = 0;
      Notify(set, old->pageId, TSN_HIDDEN);
      SetRedraw(set->owner, true);
      changed = true;
    }
  }
  set->visible = 0;
  set->current = static_cast<int16_t>(pageId);
  int result = 0;
  RECT noted{};
  PageRecord* page = FindPageRecord(set, pageId);
  if (page && EnsurePageCreated(set, page)) {
    // EnsurePageCreated may have moved nothing, but find the record again:
    // a notification's handler may have added pages.
    page = FindPageRecord(set, pageId);
    GetUpdateRect(set->owner, &noted, FALSE);
    SetRedraw(set->owner, false);
    Notify(set, pageId, TSN_SHOWING);
    if ((page = FindPageRecord(set, pageId))) ShowPageControls(page, true);
    set->visible = 1;
    Notify(set, pageId, TSN_SHOWN);
    SetRedraw(set->owner, true);
    changed = true;
    result = 1;
  }
  if (changed) {
    RECT r = PageArea(set->owner, GetDlgItem(set->owner, set->areaId));
    if (noted.right > noted.left && noted.bottom > noted.top) {
      r.left = std::min(r.left, noted.left);
      r.top = std::min(r.top, noted.top);
      r.right = std::max(r.right, noted.right);
      r.bottom = std::max(r.bottom, noted.bottom);
    }
    InvalidateRect(set->owner, &r, TRUE);
    Notify(set, 0xFFFF, TSN_DONE);
  }
  return result;
}

void ShowTabSet(TabSet* set, bool show) {
  if (!set) return;
  if (show) {
    if (!set->visible && set->current >= 0) SelectTabPage(set, static_cast<WORD>(set->current));
    return;
  }
  if (!set->visible) return;
  if (PageRecord* p = FindPageRecord(set, static_cast<WORD>(set->current)))
    ShowPageControls(p, false);
  set->visible = 0;
}

void SetPageCacheLimit(TabSet* set, WORD limit, WORD keep) {
  if (!set) return;
  set->limit = limit;
  set->keep = keep;
  ApplyEviction(set);
}

int16_t GetCurrentPage(const TabSet* set) {
  return set ? set->current : -1;
}
int16_t GetPageCount(const TabSet* set) {
  return set ? static_cast<int16_t>(set->pages) : -1;
}
DWORD GetTabSetValue(const TabSet* set) {
  return set ? set->userValue : 0;
}

void FreeTabSetPages(TabSet* set) {
  if (!set) return;
  for (WORD i = 0; i < set->pages; ++i) FreePageTemplate(&set->pageArray[i]);
  if (set->pageBlock) {
    GlobalUnlock(set->pageBlock);
    GlobalFree(set->pageBlock);
  }
  set->pageBlock = 0;
  set->pageArray = nullptr;
  set->pages = 0;
  set->created = 0;
  set->current = -1;
  set->visible = 0;
}

}  // namespace pcv::vsui
