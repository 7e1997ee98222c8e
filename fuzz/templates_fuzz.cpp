// Dialog and menu templates in the PC's memory, ending exactly at their
// block's end (DialogBoxIndirect's at the end of its block's size); the block after it is poisoned, so that any read past the
// template's segment is a finding.  The first byte picks the call:
// CreateDialogIndirect, DialogBoxIndirect or LoadMenuIndirect.
#include <sanitizer/asan_interface.h>

#include <cstring>

#include "fuzz/fuzz_pc.h"
#include "platform/dialog/dialog.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/user/user.h"

using namespace pcv;
using namespace win16;

namespace {

BOOL EndAtOnce(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(dlg, 1);
  return FALSE;
}
BOOL Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void Parse(uint8_t how, HGLOBAL block, const uint8_t* tmpl) {
  switch (how % 3) {
    case 0:
      if (HWND d = CreateDialogIndirect(0, tmpl, 0, Quiet)) DestroyWindow(d);
      break;
    case 1:
      DialogBoxIndirect(0, block, 0, EndAtOnce);
      break;
    case 2:
      if (HMENU m = LoadMenuIndirect(tmpl)) DestroyMenu(m);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::FuzzPc* pc = new fuzz::FuzzPc();
  if (size < 2 || size > 0x8000) return 0;
  pc->beginInput(50);
  const size_t n = size - 1;
  pc->runTask([&] {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, static_cast<DWORD>(n));
    HGLOBAL guard = GlobalAlloc(GMEM_FIXED, 0x10000);
    if (!block || !guard) fuzz::Finding("no memory for the template");
    const DWORD room = GetSelectorLimit(block) + 1;
    auto* base = static_cast<uint8_t*>(GlobalLock(block));
    // DialogBoxIndirect reads its block from the start, the others from
    // where the template begins.
    uint8_t* tmpl = data[0] % 3 == 1 ? base : base + room - n;
    std::memcpy(tmpl, data + 1, n);
    // The guard is poisoned only where it starts right after the block.
    uint8_t* after = static_cast<uint8_t*>(GlobalLock(guard));
    const bool adjacent = after == base + room;
    // Unpoisoned however Parse ends: a template that faults ends the task by
    // unwinding it, and the guard's memory goes back to the heap poisoned.
    struct Unpoison {
      uint8_t* at;
      ~Unpoison() {
        if (at) ASAN_UNPOISON_MEMORY_REGION(at, 0x10000);
      }
    } unpoison{adjacent ? after : nullptr};
    if (adjacent) ASAN_POISON_MEMORY_REGION(after, 0x10000);
    Parse(data[0], block, tmpl);
    GlobalUnlock(guard), GlobalUnlock(block);
    GlobalFree(guard), GlobalFree(block);
  });
  return 0;
}
