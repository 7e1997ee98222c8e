// Program Manager's group windows: one MDI child of class "PMGroup" per
// group, titled with the group's name, listing its items; a double click on
// an item runs its command line.
#pragma once

#include <string>

#include "platform/kernel/types.h"
#include "platform/shell/group_store.h"

namespace pcv::shell {

void RegisterGroupClass(win16::HINSTANCE inst);
// Makes the windows match the groups: a window for each new group, none for
// a group that went, every list as the group now stands.
void SyncGroupWindows(win16::HWND mdiClient, const GroupStore& store);
// ShowGroup's show command (1 normal, 2 minimised, 3 maximised, 4 normal
// without activating, 5 as it is, 6 minimised, 7 minimised without
// activating, 8 as it is without activating).
void ShowGroupWindow(win16::HWND mdiClient, const std::string& group, int showCmd);

}  // namespace pcv::shell
