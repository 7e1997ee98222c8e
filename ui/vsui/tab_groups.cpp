// The tab groups of VSUI: which dialog owns each tab set, its tab control
// and its pages, and the glue between the tab sets and the dialog table.
#include <array>

#include "platform/kernel/module.h"
#include "platform/user/user.h"
#include "ui/vsui/dialog_table.h"
#include "ui/vsui/engine_state.h"
#include "ui/vsui/tab_set.h"

namespace pcv::vsui {

namespace {

constexpr int16_t kPlaceholder = 0;

// Group 1 (base id 1900): the main window's pages; group 2 (base 1920):
// the Build/Change Connection pages.  Entry 0 of each is a placeholder.
const TabSetEntry kGroup1[] = {
    {kPlaceholder, 0,  0,   0, {}, {-1}                        },
    {1901,         0,  900, 0, {}, {6, 7, 8, 9, -1}            },
    {1902,         7,  901, 0, {}, {10, 11, 12, -1}            },
    {1903,         8,  902, 0, {}, {14, 15, 16, 17, -1}        },
    {1904,         9,  903, 0, {}, {22, 23, 24, 25, 26, 27, -1}},
    {1905,         15, 904, 0, {}, {18, 19, 20, 21, -1}        },
    {-1,           0,  0,   0, {}, {-1}                        },
};
const TabSetEntry kGroup2[] = {
    {kPlaceholder, 0,  0,   0, {}, {-1}                },
    {1921,         28, 905, 0, {}, {35, 36, 37, 38, -1}},
    {1922,         36, 906, 0, {}, {39, 40, 41, 42, -1}},
    {1923,         37, 907, 0, {}, {43, 44, 45, 46, -1}},
    {-1,           0,  0,   0, {}, {-1}                },
};

struct GroupState {
  bool built = false;
  std::array<TabSetEntry, std::size(kGroup1)> group1{};
  std::array<TabSetEntry, std::size(kGroup2)> group2{};
  std::array<TabGroup, 3> table{};
  PageCreatedHook starterInit = nullptr;
  PageCreatedHook availability = nullptr;
};

GroupState& Groups() {
  GroupState& g = InstanceData<GroupState>();
  if (!g.built) {
    g.built = true;
    std::copy(std::begin(kGroup1), std::end(kGroup1), g.group1.begin());
    std::copy(std::begin(kGroup2), std::end(kGroup2), g.group2.begin());
    g.table = {
        TabGroup{1,  1900, g.group1.data()},
        TabGroup{2,  1920, g.group2.data()},
        TabGroup{-1, 0,    nullptr        }
    };
  }
  return g;
}

}  // namespace

TabGroup* TabGroupTable() {
  return Groups().table.data();
}

TabSetEntry* TabSetEntryOf(WORD group, WORD tabSetId) {
  for (TabGroup* g = TabGroupTable(); g->group != -1; ++g) {
    if (g->group != static_cast<int16_t>(group)) continue;
    for (TabSetEntry* e = g->entries; e->id != -1; ++e) {
      if (e->id > 0 && e->id == static_cast<int16_t>(tabSetId)) return e;
    }
  }
  return nullptr;
}

void InitTabSets(HWND owner, TabSetEntry* entries) {
  for (TabSetEntry* e = entries; e && e->id != -1; ++e) {
    if (e->id <= 0) continue;
    InitTabSet(&e->set, static_cast<WORD>(e->id), owner, e->tabControl, 0);
    SetPageCacheLimit(&e->set, 1, 1);
  }
}

void AddTabSetPages(TabSetEntry* entry) {
  if (!entry || entry->pagesAdded) return;
  entry->pagesAdded = 1;
  for (const int16_t* p = entry->pageList; *p != -1 && p < std::end(entry->pageList); ++p) {
    const DialogRow* row = DialogAt(*p);
    if (!row) continue;
    AddTabPage(&entry->set, DialogInstance(), row->resource, static_cast<WORD>(*p), PF_EVICTABLE,
               0);
  }
}

void DestroyTabSetPages(TabSetEntry* entries) {
  if (!entries) return;
  TabSetEntry* last = entries;
  while (last->id != -1) ++last;
  for (TabSetEntry* e = last - 1; e >= entries; --e) {
    FreeTabSetPages(&e->set);
    e->pagesAdded = 0;
  }
}

TabSetEntry* FindTabSetOfPage(int dialogIndex) {
  for (TabGroup* g = TabGroupTable(); g->group != -1; ++g) {
    for (TabSetEntry* e = g->entries; e->id != -1; ++e) {
      if (e->id <= 0) continue;
      for (const int16_t* p = e->pageList; *p != -1 && p < std::end(e->pageList); ++p) {
        if (*p == dialogIndex) return e;
      }
    }
  }
  return nullptr;
}

bool IsTabSetId(WORD id) {
  return (id >= 1901 && id <= 1905) || (id >= 1921 && id <= 1923);
}

void SetStarterInitHook(PageCreatedHook hook) {
  Groups().starterInit = hook;
}
void SetTabAvailabilityHook(PageCreatedHook hook) {
  Groups().availability = hook;
}

void HandleTabSetNotify(HWND owner, WORD pageId, WORD code) {
  DialogRow* page = DialogAt(pageId);
  if (!page) return;
  switch (code) {
    case TSN_CREATED:
      if (FindTabControl(pageId)) {
        if (Groups().availability) Groups().availability(owner, page);
        FillTabControl(page, owner);
      } else if (pageId == DG_STARTER && Groups().starterInit) {
        Groups().starterInit(owner, page);
      }
      break;
    case TSN_SHOWING:
      PostMessage(owner, WM_VSUI_DIALOGINIT, pageId, 0);
      break;
    case TSN_SHOWN:
      HideFlaggedControls(page, owner);
      break;
    default:
      break;
  }
}

}  // namespace pcv::vsui
