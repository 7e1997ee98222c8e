// The table-driven dialog engine of VSUI: every window of the program (the
// main window, each tab page, each pop-up dialog) is a row of one table,
// the DialogTable.  A row's ControlRows bind its controls to configuration
// keys by a control kind; the engine loads them when the dialog opens and
// stores a change as soon as the user makes it, followed by an apply.
//
// The table's run-time fields belong to the program's instance: each
// instance gets its own copy of the rows, built from the static table on
// first use.
#pragma once

#include <cstdint>

#include "platform/kernel/types.h"
#include "ui/config/conflib.h"

namespace pcv::vsui {

using namespace win16;

struct DialogRow;
struct ControlRow;

// (dialog row, control row, notification); the result is the callback's own.
using ControlCallback = int16_t (*)(DialogRow* dialog, ControlRow* control, WORD notification);
// (row, handler code).
using DialogHandler = void (*)(DialogRow* row, WORD code);

constexpr int kDialogRows = 60;

// Posted (queued) first initialisation of a dialog or page; wParam the index.
constexpr UINT WM_VSUI_DIALOGINIT = 1049;  // indexes 0-59; 13 is not used

// Dialog indexes the engine itself names.
enum DialogIndex : int16_t {
  DG_MAIN = 0,
  DG_REMINDER = 1,
  DG_CONFIRM = 2,
  DG_NOTIFY = 3,
  DG_STARTER = 6,
  DG_BUILDCONN = 28,
  DG_AGREE = 59,
};

// Dialog flags.
constexpr BYTE DF_CENTER = 0x01, DF_ATCURSOR = 0x02, DF_CHILDOPEN = 0x08, DF_OWNCLASS = 0x10,
               DF_NOSHOW = 0x20, DF_OPEN = 0x40, DF_LOADED = 0x80;
// Handler codes.
constexpr WORD DH_BEFORELOAD = 0, DH_LOADED = 1, DH_CLOSING = 2, DH_CLOSED = 4;
// Parent values besides an index.
constexpr int16_t kTopLevel = -1, kParentByOpener = -2;

struct DialogRow {
  int16_t index;         // 0-59; -1 ends the table
  int16_t parent;        // parent's index, -1 top level, -2 set by the opener
  const char* resource;  // DIALOG resource name
  ControlRow* controls;  // list ended by a row with id 0
  WORD helpContext;
  WORD tabGroup;  // 0 none, 1 main window pages, 2 Build/Change Connection pages
  WORD tabSet;    // the tab set this dialog owns, 0 none
  BYTE flags;
  DialogHandler handler;
  int16_t currentPage;  // page shown in this dialog's tab set; initially the default page
  HWND window;
  const char* statusText;  // what the status line shows now; null the empty default
  HWND statusLine;
};

// Control kinds (bits 0-3 of ControlRow::flags).
constexpr WORD CK_NONE = 0, CK_BOOL = 1, CK_NOTBOOL = 2, CK_INT = 3, CK_CHOICE = 4, CK_LIST = 5,
               CK_STRING = 6, CK_COMBO = 7;
constexpr WORD CK_MASK = 0x000F;
// Control flags.
constexpr WORD CF_COMMAND = 0x0010, CF_LIGHTFONT = 0x0100, CF_COLOR = 0x0200, CF_TABS = 0x0400,
               CF_KEEPWINDOW = 0x0800, CF_HIDEATOPEN = 0x1000, CF_HIDDEN = 0x2000;
// Window class codes.
constexpr WORD CC_NONE = 0, CC_BUTTON = 1, CC_COMBOBOX = 2, CC_EDIT = 3, CC_LISTBOX = 4,
               CC_STATIC = 5, CC_TABS = 6;

// One tab of a tab control's label list; page -1 ends it.
struct TabRow {
  int16_t page;
  const char* label;
  int16_t enabled;  // 0 shows the tab disabled
  const char* help;
};

struct ControlRow {
  WORD id;                   // control id, or command id for CF_COMMAND rows; 0 ends the list
  WORD flags;                // kind and control flags
  ControlCallback callback;  // null: the kind's default
  const char* help;
  const char* key;
  // CK_CHOICE: null-terminated list of choice texts (const char* const*);
  // CK_COMBO: key of the table that fills the list (const char*); CF_TABS:
  // the TabRow list; CF_COLOR: the colour index 0-7.
  const void* extra;
  HWND window;  // set at bind time; CF_COMMAND rows get a running number
  RECT rect;    // in the dialog's client coordinates
  int16_t value;
  int16_t count;  // choices, a table's columns, or CK_COMBO's unsaved edits
  WORD kind;
  WORD cls;  // CC_ class code
};

inline const char* const* ChoicesOf(const ControlRow* c) {
  return static_cast<const char* const*>(c->extra);
}
inline const char* ComboTableOf(const ControlRow* c) {
  return static_cast<const char*>(c->extra);
}
inline TabRow* TabRowsOf(const ControlRow* c) {
  return const_cast<TabRow*>(static_cast<const TabRow*>(c->extra));
}
inline int ColorIndexOf(const ControlRow* c) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(c->extra) & 0xFFFF);
}

// The instance's table; index -1 past the last row.
DialogRow* DialogTable();
DialogRow* DialogAt(int index);  // null outside 0-59 and for the unused 13
// Whether a row is a page inside a tab set.
bool IsTabPage(const DialogRow* row);
// The pages' own control lists and handlers join the instance's table
// through these (the list is copied; it ends with a row of id 0).
void SetDialogControls(int index, const ControlRow* list);
void SetDialogHandler(int index, DialogHandler handler);

// --- Start and end ---
// Binds the engine to the module holding the templates and to the
// accelerator table the socket library's pump uses.
void InitDialogEngine(HINSTANCE instance, HACCEL accelerators);
HINSTANCE DialogInstance();
// Whether the dialogs get the 3-D look (subclassing of page controls).
void SetDialog3dLook(bool on);
// Called when a page is selected while the X server's window exists (the
// start-up code's server state becomes "running").
void SetServerRunningHook(void (*hook)());

// --- Dialog lifetime ---
int OpenDialog(int index);
int CloseDialog(int index);
void CloseAllDialogs();
void SelectPage(DialogRow* page);
void DialogInit(HWND window, int index);
DialogRow* FindDialogOfWindow(HWND window, HWND control, ControlRow** controlRow);
ControlRow* FindControl(int index, WORD id);
ControlRow* FindTabControl(int index);
ControlRow* FindControlAtPoint(DialogRow* row, POINT point);
// Fills the row's tab control (found in `owner`, or the row's window) from
// its TabRow list.
void FillTabControl(DialogRow* row, HWND owner = 0);
// The window on top of the modal stack, or 0.
HWND ModalTop();

// --- Values ---
void LoadControlValue(DialogRow* dialog, ControlRow* control);
void LoadDialogValues(DialogRow* row);
int16_t StoreCheckBox(DialogRow* dialog, ControlRow* control, WORD notification);
int16_t StoreEditValue(DialogRow* dialog, ControlRow* control, WORD notification);
int16_t StoreChoice(DialogRow* dialog, ControlRow* control, WORD notification);
int16_t StoreComboText(DialogRow* dialog, ControlRow* control, WORD notification);
int16_t IgnoreControl(DialogRow* dialog, ControlRow* control, WORD notification);
void FlushPendingEdits(DialogRow* row);
// Case-blind, blank and '-' equal.
bool ChoiceEquals(const char* choice, const char* value);
// The normal-weight copy of the dialogs' font, and the dialogs' own.
HFONT LightFont();
HFONT DialogFont();

// --- Commands, scrolling, colours ---
void HandleDialogCommand(HWND window, WORD id, HWND control, WORD notification);
void HandleScroll(HWND window, WORD code, WORD position, HWND scrollBar);
HBRUSH SetControlColors(HWND dialog, HDC dc, HWND control, WORD type);
// The help command of the menus (the main menus' code); the engine calls
// it for command 1501.
using HelpCommand = void (*)(HWND window);
void SetHelpCommand(HelpCommand command);
// The eight brushes of the terminal colour pairs (made by the colour dialog).
void SetColorBrush(int index, HBRUSH brush);
COLORREF ColorPairText(int index);
COLORREF ColorPairBack(int index);

// --- Status line ---
void SetStatusText(DialogRow* row, const char* text);
void ShowControlHelp(HWND window, HWND under);
void ShowMenuHelp(WORD id, WORD flags);
int16_t TabControlNotify(DialogRow* dialog, ControlRow* control, WORD notification);
// The starter page's hover highlight (the starter page's own code).
using HoverHook = void (*)(ControlRow* row);
void SetHoverHook(HoverHook hook);

// --- Message dialogs ---
using MessageResult = void (*)(DWORD value, WORD button);
int ShowMessageDialog(const char* text, MessageResult callback, DWORD value, int index);
int ConfirmDialog(const char* text, MessageResult callback, DWORD value);
int AgreeDialog(const char* text, MessageResult callback, DWORD value);
int ShowNotice(const char* text);
void SetAfterCloseCallback(MessageResult callback);
bool MessagePending();
void MessageDialogHandler(DialogRow* row, WORD code);
int16_t MessageDialogButton(DialogRow* dialog, ControlRow* control, WORD notification);

// --- Control helpers for the pages ---
void EnableControl(int index, WORD id, BOOL on);
void ShowControl(int index, WORD id);
void HideControl(int index, WORD id);
// Hides them in `owner` (a page's owner while the page is being made) or
// the row's window.
void HideFlaggedControls(DialogRow* row, HWND owner = 0);
int GetControlText(int index, WORD id, int size, char* out);
int GetControlTextNoBlanks(int index, WORD id, int size, char* out);
DWORD ListSelectionData(DialogRow* row, WORD id, int16_t* outIndex);
void SelectListText(HWND combo, const char* text);
int ListHasText(ControlRow* list, const char* text, bool exact);
void ClearListSelection(int index, WORD id);
using RowFormatter = DWORD (*)(char** cells, char* out, int row);
void FillListFromTable(ui::ConfigTable* table, int index, WORD id, RowFormatter formatter);
DWORD FirstCellText(char** cells, char* out, int row);
// The list-backed pages' Add, Delete and Replace over a one-column table.
void AddListRow(DialogRow* row, ui::ConfigTable* table, WORD editId, WORD listId);
void DeleteListRow(DialogRow* row, ui::ConfigTable* table, WORD editId, WORD listId);
void ReplaceListRow(DialogRow* row, ui::ConfigTable* table, WORD editId, WORD listId);
void UpdateListButtons(DialogRow* row, WORD addId, WORD deleteId, WORD replaceId, WORD editId,
                       WORD listId, WORD notification);
// Login scripts and the like: files of the user's files directory.
void FillScriptList(DialogRow* row, WORD id, const char* extension);
int ScriptFilePath(DialogRow* row, const char* name, WORD id, const char* extension, char* out,
                   int size);
void DeleteScriptFile(DialogRow* row, WORD id, const char* extension);
void FitDropDownHeight(ControlRow* control);

// The longest text a bound control holds (the longest configuration value
// any page binds).
constexpr int kControlTextMax = 1024;

}  // namespace pcv::vsui
