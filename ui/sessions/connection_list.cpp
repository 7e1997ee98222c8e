#include "ui/sessions/connection_list.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "platform/kernel/module.h"
#include "ui/config/conflib.h"
#include "ui/sessions/command_text.h"

namespace pcv::ui {
namespace {

struct ListState {
  std::vector<std::unique_ptr<ConnectionEntry>> entries;
  bool loaded = false;
  bool savedChanged = false;
  bool displayChanged = false;
  ConfigTable table{kConnectionsKey, 1};
  StarterListFill fill = nullptr;
  SessionIconSource icons;
  StarterListView view;
};

ListState& L() { return InstanceData<ListState>(); }

bool IsSaved(const ConnectionEntry& e) { return !e.fromQuery && !e.icon; }

}  // namespace

int ConnectionRank(const ConnectionEntry& e) {
  if (e.icon) return 10;
  if (e.fromQuery) return 5;
  return 1;
}

const std::vector<std::unique_ptr<ConnectionEntry>>& ConnectionList() { return L().entries; }

ConnectionEntry* InsertConnectionEntry(std::unique_ptr<ConnectionEntry> entry) {
  if (!entry) return nullptr;
  if (entry->icon && !entry->icon->valid) return nullptr;
  char summary[kConnectionSummarySize + 1];
  FormatConnectionSummary(*entry, summary);
  entry->summary = summary;
  ListState& l = L();
  const int rank = ConnectionRank(*entry);
  auto at = l.entries.begin();
  for (; at != l.entries.end(); ++at) {
    const int r = ConnectionRank(**at);
    if (r > rank || (r == rank && std::strcmp((*at)->summary.c_str(), summary) > 0)) break;
  }
  l.displayChanged = true;
  if (IsSaved(*entry)) l.savedChanged = true;
  return l.entries.insert(at, std::move(entry))->get();
}

void RemoveConnectionEntry(ConnectionEntry* entry, bool withIcon) {
  ListState& l = L();
  for (auto it = l.entries.begin(); it != l.entries.end(); ++it) {
    if (it->get() != entry) continue;
    l.displayChanged = true;
    if (IsSaved(*entry)) l.savedChanged = true;
    if (withIcon && entry->icon && l.icons.remove) l.icons.remove(*entry);
    WipeText(entry->password);
    l.entries.erase(it);
    return;
  }
}

void RemoveXdmReplies() {
  ListState& l = L();
  std::erase_if(l.entries, [&l](const std::unique_ptr<ConnectionEntry>& e) {
    if (!e->fromQuery) return false;
    l.displayChanged = true;
    return true;
  });
}

void LoadConnectionList() {
  ListState& l = L();
  if (!l.loaded) {
    l.loaded = true;
    if (l.icons.scan) {
      for (auto& e : l.icons.scan()) InsertConnectionEntry(std::move(e));
    }
    if (LoadConfigTable(&l.table)) {
      for (int row = 0; row < l.table.rows; ++row) {
        const char* cell = GetConfigTableCell(&l.table, row, 0);
        if (!cell) continue;
        std::string copy = cell;
        InsertConnectionEntry(ParseConnectionRecord(copy.data()));
      }
    }
    l.savedChanged = false;
  }
  RefreshConnectionList(false);
}

void SaveConnectionList() {
  ListState& l = L();
  if (l.savedChanged && LoadConfigTable(&l.table)) {
    while (l.table.rows > 0) DeleteConfigTableRow(&l.table, l.table.rows - 1);
    ++l.table.changes;  // an emptied list is written too
    for (const auto& e : l.entries) {
      if (!IsSaved(*e)) continue;
      char record[kConnectionRecordSize];
      FormatConnectionRecord(*e, record);
      if (AppendConfigTableRow(&l.table)) SetConfigTableCell(&l.table, l.table.rows - 1, 0, record);
    }
    ReleaseConfigTable(&l.table);
    l.savedChanged = false;
  }
  RefreshConnectionList(false);
}

void RefreshConnectionList(bool force) {
  ListState& l = L();
  if (!force && !l.displayChanged) return;
  l.displayChanged = false;
  const std::string last = ReadLastStartup();
  StarterListView view;
  for (const auto& e : l.entries) {
    if (view.selected < 0 && !last.empty() && strcasecmp(e->summary.c_str(), last.c_str()) == 0)
      view.selected = static_cast<int>(view.items.size());
    view.items.push_back(e.get());
    if (IsSaved(*e)) ++view.savedCount;
  }
  l.view = view;
  if (l.fill) l.fill(l.view);
}

bool SavedListChanged() { return L().savedChanged; }

void ClearConnectionList() {
  ListState& l = L();
  for (auto& e : l.entries) WipeText(e->password);
  l.entries.clear();
  while (l.table.references > 0) {
    l.table.changes = 0;
    ReleaseConfigTable(&l.table);
  }
  l.loaded = l.savedChanged = l.displayChanged = false;
  l.view = {};
}

std::string ReadLastStartup() {
  char* text = nullptr;
  std::string s;
  if (GetConfigString(kLastStartupKey, &text) == 0 && text) s = text;
  std::free(text);
  return s;
}

void SaveLastStartup(const ConnectionEntry& entry) {
  if (ConfigReadOnly()) return;
  if (SetConfigString(kLastStartupKey, entry.summary.c_str()) == 0) ApplyConfig();
}

void SetStarterListFill(StarterListFill fill) { L().fill = fill; }
const StarterListView& LastStarterView() { return L().view; }
void SetSessionIconSource(const SessionIconSource& source) { L().icons = source; }

}  // namespace pcv::ui
