// The user's connections in one sorted list: the saved ones of
// "exec-zeb-connections", the hosts that answered the last XDMCP query and
// the Program Manager session icons, with the starter page's view of it and
// the summary of the connection last started.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/sessions/connection_record.h"

namespace pcv::ui {

inline constexpr const char kConnectionsKey[] = "exec-zeb-connections";
inline constexpr const char kLastStartupKey[] = "wui-last-startup";

// Saved 1, query replies 5, icon entries 10.
int ConnectionRank(const ConnectionEntry& entry);

// The list, in order.
const std::vector<std::unique_ptr<ConnectionEntry>>& ConnectionList();
// (Re)computes the summary and links the entry after the equal ones; an
// icon entry whose icon record is not valid is dropped.  The entry it
// returns (null when dropped) stays the list's until removed.
ConnectionEntry* InsertConnectionEntry(std::unique_ptr<ConnectionEntry> entry);
// Unlinks and frees; with `withIcon` the session icon goes too.
void RemoveConnectionEntry(ConnectionEntry* entry, bool withIcon);
void RemoveXdmReplies();
// First call: the session icons and the saved connections; then a refresh.
void LoadConnectionList();
// Writes the saved entries back when they changed; then a refresh.
void SaveConnectionList();
void RefreshConnectionList(bool force);
bool SavedListChanged();
// Frees the list and forgets the table (the program's end; tests).
void ClearConnectionList();

// wui-last-startup.
std::string ReadLastStartup();
void SaveLastStartup(const ConnectionEntry& entry);

// What the starter page shows: one line per entry (item data the entry),
// the line to select (-1 none) and how many saved entries there are.
struct StarterListView {
  std::vector<const ConnectionEntry*> items;
  int selected = -1;
  int savedCount = 0;
};
// The starter page fills its list box from the view; until it is set the
// refresh only computes the view.
using StarterListFill = void (*)(const StarterListView& view);
void SetStarterListFill(StarterListFill fill);
// The view of the last refresh.
const StarterListView& LastStarterView();

// The session icons behind the icon entries: they are read at the first
// load and removed with their entry.  Until set there are none.
struct SessionIconSource {
  std::vector<std::unique_ptr<ConnectionEntry>> (*scan)() = nullptr;
  void (*remove)(const ConnectionEntry& entry) = nullptr;
};
void SetSessionIconSource(const SessionIconSource& source);

}  // namespace pcv::ui
