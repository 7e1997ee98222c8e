// The DialogTable: every dialog and page of VSUI, with the control lists
// the engine itself needs (the tab controls, the status line, the message
// dialogs).  The pages' own control lists join through SetDialogControls.
#include "ui/vsui/dialog_table.h"

#include <cstring>

#include "platform/kernel/module.h"
#include "ui/tabs/ktrtabs.h"
#include "ui/vsui/engine_state.h"

namespace pcv::vsui {

namespace {

// Tab labels of the tab sets: the main window's, and those of the pages
// that own a tab set.
const TabRow kMainTabs[] = {
    {6,  "Start",     1, "This tab allows you to build, change, or establish a connection."  },
    {7,  "View",      1, "This tab allows you to view PC-Vosta installation, status and log."},
    {8,  "Configure", 1, "This tab allows you to configure the PC-Vosta server."             },
    {9,  "Edit",      1, "This tab allows you to edit your database items."                  },
    {-1, nullptr,     0, nullptr                                                             },
};
const TabRow kViewTabs[] = {
    {10, "Installation", 1, "This tab displays PC-Vosta installation information."},
    {11, "Status",       1, "This tab displays PC-Vosta current status."          },
    {12, "Log",          1, "This tab displays PC-Vosta log messages."            },
    {-1, nullptr,        0, nullptr                                               },
};
const TabRow kConfigureTabs[] = {
    {14, "Startup",  1, "Use this tab to view and edit the X server startup parameters."},
    {15, "X Server", 1, "Use this tab to view and edit the X server parameters."        },
    {16, "XDM",      1, "Use this tab to view and edit the XDM parameters."             },
    {17, "Terminal", 1, "Use this tab to view and edit the terminal options."           },
    {-1, nullptr,    0, nullptr                                                         },
};
const TabRow kEditTabs[] = {
    {22, "Hosts",        1, "Use this tab to edit the known hosts."        },
    {23, "Applications", 1, "Use this tab to edit the known applications." },
    {24, "Defaults",     1, "Use this tab to edit the connection defaults."},
    {25, "Phone Book",   1, "Use this tab to edit the phone book."         },
    {26, "Modem",        1, "Use this tab to edit the modem types."        },
    {27, "Scripts",      1, "Use this tab to edit the login scripts."      },
    {-1, nullptr,        0, nullptr                                        },
};
const TabRow kXServerTabs[] = {
    {18, "Fonts",       1, "Use this tab to edit the font path."             },
    {19, "Keyboard",    1, "Use this tab to edit the keyboard map."          },
    {20, "Performance", 1, "Use this tab to tune the X server's performance."},
    {21, "Settings",    1, "Use this tab to edit the X server settings."     },
    {-1, nullptr,       0, nullptr                                           },
};
const TabRow kConnectionTabs[] = {
    {35, "XDM",    1, "Use this tab to build an XDM connection."  },
    {36, "TCP/IP", 1, "Use this tab to build a TCP/IP connection."},
    {37, "DECnet", 1, "Use this tab to build a DECnet connection."},
    {38, "Serial", 1, "Use this tab to build a serial connection."},
    {-1, nullptr,  0, nullptr                                     },
};
const TabRow kTcpipTabs[] = {
    {40, "telnet", 1, "Use this tab to build a telnet connection." },
    {39, "rlogin", 1, "Use this tab to build an rlogin connection."},
    {41, "rsh",    1, "Use this tab to build an rsh connection."   },
    {42, "rexec",  1, "Use this tab to build an rexec connection." },
    {-1, nullptr,  0, nullptr                                      },
};
const TabRow kDecnetTabs[] = {
    {43, "Session", 1, "Use this tab to build a DECnet session manager connection."},
    {44, "Lat",     1, "Use this tab to build a LAT connection."                   },
    {45, "Cterm",   1, "Use this tab to build a CTERM connection."                 },
    {46, "Launch",  1, "Use this tab to build a DECnet launch."                    },
    {-1, nullptr,   0, nullptr                                                     },
};

constexpr ControlRow Tabs(WORD id, const TabRow* rows) {
  return ControlRow{id, CF_TABS, TabControlNotify, nullptr, nullptr, rows, 0, {}, 0, 0, 0, 0};
}
constexpr ControlRow kEnd{};

const ControlRow kMainControls[] = {Tabs(900, kMainTabs), kEnd};
const ControlRow kViewControls[] = {Tabs(901, kViewTabs), kEnd};
const ControlRow kConfigureControls[] = {Tabs(902, kConfigureTabs), kEnd};
const ControlRow kEditControls[] = {Tabs(903, kEditTabs), kEnd};
const ControlRow kXServerControls[] = {Tabs(904, kXServerTabs), kEnd};
const ControlRow kBuildControls[] = {Tabs(905, kConnectionTabs), kEnd};
const ControlRow kTcpipControls[] = {Tabs(906, kTcpipTabs), kEnd};
const ControlRow kDecnetControls[] = {Tabs(907, kDecnetTabs), kEnd};

// Rows 2, 3 and 59 share one control table and handler.
constexpr ControlRow Button(WORD id) {
  return ControlRow{id, CK_NONE, MessageDialogButton, nullptr, nullptr, nullptr, 0, {}, 0, 0, 0, 0};
}
const ControlRow kMessageControls[] = {Button(1), Button(2), Button(6), Button(7), kEnd};

struct Prototype {
  int16_t index, parent;
  const char* resource;
  const ControlRow* controls;
  WORD helpContext, tabGroup, tabSet;
  BYTE flags;
  DialogHandler handler;
  int16_t defaultPage;
};

// Flags in hex as the table of dialogs gives them; a page carries its tab
// group, an owner of a tab set that set's id and its default page.
const Prototype kPrototypes[] = {
  // index parent resource            controls            help grp set  flags handler  page
    {0,  -1, "DG_MAIN",             kMainControls,      0,   1, 1901, 0x11, nullptr,              6 },
    {1,  -1, "DG_REMINDER",         nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {2,  -1, "DG_CONFIRM",          kMessageControls,   0,   0, 0,    0x21, MessageDialogHandler, -1},
    {3,  -1, "DG_NOTIFY",           kMessageControls,   0,   0, 0,    0x21, MessageDialogHandler, -1},
    {4,  -1, "DG_CUSTSEL",          nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {5,  0,  "DG_ABOUT",            nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {6,  0,  "DG_STARTER",          nullptr,            0,   1, 0,    0x10, nullptr,              -1},
    {7,  0,  "DG_VIEW",             kViewControls,      0,   1, 1902, 0x10, nullptr,              11},
    {8,  0,  "DG_CONFIGURE",        kConfigureControls, 0,   1, 1903, 0x10, nullptr,              15},
    {9,  0,  "DG_EDIT",             kEditControls,      0,   1, 1904, 0x10, nullptr,              22},
    {10, 7,  "DG_INSTALLSTAT",      nullptr,            50,  1, 0,    0x10, nullptr,              -1},
    {11, 7,  "DG_PRODSTAT",         nullptr,            51,  1, 0,    0x10, nullptr,              -1},
    {12, 7,  "DG_LOGSTAT",          nullptr,            52,  1, 0,    0x10, nullptr,              -1},
    {14, 8,  "DG_STARTUP",          nullptr,            0,   1, 0,    0x10, nullptr,              -1},
    {15, 8,  "DG_XSERVER",          kXServerControls,   0,   1, 1905, 0x10, nullptr,              21},
    {16, 8,  "DG_XDM",              nullptr,            0,   1, 0,    0x10, nullptr,              -1},
    {17, 8,  "DG_TERMINALOPTIONS",  nullptr,            0,   1, 0,    0x10, nullptr,              -1},
    {18, 15, "DG_FONTS",            nullptr,            90,  1, 0,    0x10, nullptr,              -1},
    {19, 15, "DG_KEYBOARD",         nullptr,            100, 1, 0,    0x10, nullptr,              -1},
    {20, 15, "DG_PERFORMANCE",      nullptr,            0,   1, 0,    0x10, nullptr,              -1},
    {21, 15, "DG_SETTINGS",         nullptr,            0,   1, 0,    0x10, nullptr,              -1},
    {22, 9,  "DG_DBHOSTS",          nullptr,            140, 1, 0,    0x10, nullptr,              -1},
    {23, 9,  "DG_DBAPPS",           nullptr,            141, 1, 0,    0x10, nullptr,              -1},
    {24, 9,  "DG_DBDEFAULTS",       nullptr,            142, 1, 0,    0x10, nullptr,              -1},
    {25, 9,  "DG_DBPHONEBOOK",      nullptr,            143, 1, 0,    0x10, nullptr,              -1},
    {26, 9,  "DG_DBMODEM",          nullptr,            144, 1, 0,    0x10, nullptr,              -1},
    {27, 9,  "DG_DBSCRIPTS",        nullptr,            145, 1, 0,    0x10, nullptr,              -1},
    {28, -1, "DG_BUILDCONN",        kBuildControls,     0,   2, 1921, 0x01, nullptr,              36},
    {29, 14, "DG_EDITCOMMANDS",     nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {30, 18, "DG_ADDFONTSERVER",    nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {31, 18, "DG_EDITFONTSERVER",   nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {32, 18, "DG_ADDFONTDIR",       nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {33, 18, "DG_EDITFONTDIR",      nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {34, -1, "DG_SERIALPORTSETUP",  nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {35, 28, "DG_CONN_XDM",         nullptr,            0,   2, 0,    0x10, nullptr,              -1},
    {36, 28, "DG_CONN_TCPIP",       kTcpipControls,     0,   2, 1922, 0x10, nullptr,              40},
    {37, 28, "DG_CONN_DECNET",      kDecnetControls,    0,   2, 1923, 0x10, nullptr,              43},
    {38, 28, "DG_CONN_SERIAL",      nullptr,            0,   2, 0,    0x00, nullptr,              -1},
    {39, 36, "DG_TCP_RLOGIN",       nullptr,            0,   2, 0,    0x00, nullptr,              -1},
    {40, 36, "DG_TCP_TELNET",       nullptr,            0,   2, 0,    0x10, nullptr,              -1},
    {41, 36, "DG_TCP_REXEC",        nullptr,            0,   2, 0,    0x10, nullptr,              -1},
    {42, 36, "DG_TCP_REXEC",        nullptr,            0,   2, 0,    0x10, nullptr,              -1},
    {43, 37, "DG_DECNET_SESSION",   nullptr,            0,   2, 0,    0x10, nullptr,              -1},
    {44, 37, "DG_DECNET_LAT",       nullptr,            0,   2, 0,    0x10, nullptr,              -1},
    {45, 37, "DG_DECNET_CTERM",     nullptr,            0,   2, 0,    0x10, nullptr,              -1},
    {46, 37, "DG_DECNET_LAUNCH",    nullptr,            0,   2, 0,    0x10, nullptr,              -1},
    {47, 19, "DG_KBD_MODIFIER",     nullptr,            101, 0, 0,    0x01, nullptr,              -1},
    {48, 19, "DG_KBD_ASSIGN",       nullptr,            102, 0, 0,    0x01, nullptr,              -1},
    {49, -1, "DG_HOSTNAME",         nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {50, -1, "DG_USERNAME",         nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {51, -1, "DG_CLIENTSTRING",     nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {52, -1, "DG_GETPASSWORD",      nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {53, -1, "DG_PHONENUMBERQUERY", nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {54, 0,  "DG_LOGFILESAVEAS",    nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {55, 38, "DG_DBPHONEBOOK_EDIT", nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {56, 38, "DG_DBMODEM_EDIT",     nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {57, -2, "DG_DBSCRIPTS_EDIT",   nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {58, -2, "DG_COLOR_EDIT",       nullptr,            0,   0, 0,    0x01, nullptr,              -1},
    {59, -1, "DG_AGREE",            kMessageControls,   0,   0, 0,    0x21, MessageDialogHandler, -1},
};

// Copies a control list into the instance, its tab lists with it.
void CopyControls(EngineState& e, int index, const ControlRow* list) {
  auto& rows = e.controls[static_cast<size_t>(index)];
  rows.clear();
  for (const ControlRow* c = list; c && c->id; ++c) rows.push_back(*c);
  rows.push_back(ControlRow{});
  for (ControlRow& c : rows) {
    if (!(c.flags & CF_TABS) || !c.extra) continue;
    std::vector<TabRow> tabs;
    for (const TabRow* t = static_cast<const TabRow*>(c.extra); t->page >= 0; ++t)
      tabs.push_back(*t);
    tabs.push_back(TabRow{-1, nullptr, 0, nullptr});
    e.tabRows.push_back(std::move(tabs));
    c.extra = e.tabRows.back().data();
  }
  e.rows[static_cast<size_t>(index)].controls = rows.data();
}

void Build(EngineState& e) {
  e.built = true;
  e.controls.assign(kDialogRows, {});
  e.tabRows.reserve(64);  // the rows point into these lists: no reallocation
  for (auto& r : e.rows)
    r = DialogRow{-1, -1, nullptr, nullptr, 0, 0, 0, 0, nullptr, -1, 0, nullptr, 0};
  for (const Prototype& p : kPrototypes) {
    DialogRow& r = e.rows[static_cast<size_t>(p.index)];
    r = DialogRow{p.index, p.parent,  p.resource,    nullptr, p.helpContext, p.tabGroup, p.tabSet,
                  p.flags, p.handler, p.defaultPage, 0,       nullptr,       0};
    CopyControls(e, p.index, p.controls);
  }
  // Index 13 is not used: a row that belongs to no dialog.
  e.rows[13] = DialogRow{13, -1, nullptr, nullptr, 0, 0, 0, 0, nullptr, -1, 0, nullptr, 0};
  CopyControls(e, 13, nullptr);
}

}  // namespace

EngineState& Engine() {
  EngineState& e = InstanceData<EngineState>();
  if (!e.built) Build(e);
  return e;
}

DialogRow* DialogTable() {
  return Engine().rows.data();
}

DialogRow* DialogAt(int index) {
  if (index < 0 || index >= kDialogRows || index == 13) return nullptr;
  return &Engine().rows[static_cast<size_t>(index)];
}

bool IsTabPage(const DialogRow* row) {
  return row && row->tabGroup && row->tabSet != 1901 && row->tabSet != 1921;
}

void SetDialogControls(int index, const ControlRow* list) {
  if (!DialogAt(index)) return;
  CopyControls(Engine(), index, list);
}

void SetDialogHandler(int index, DialogHandler handler) {
  if (DialogRow* r = DialogAt(index)) r->handler = handler;
}

}  // namespace pcv::vsui
