// The library's state for the network back end (its own part of the DLL's
// data) and the primitives the module-socket calls are built from.
#pragma once

#include <array>
#include <string>

#include "socket/backend.h"

namespace pcv::vostsock {

constexpr int kSlots = 32;

// What the library knows of one back-end slot.
struct SlotInfo {
  bool inUse = false;
  bool listening = false;   // a listening stream slot
  bool datagram = false;
  bool readable = false;    // marked readable by the select emulation
  bool held = false;        // a byte read ahead
  BYTE heldByte = 0;
  INT ahead = -1;           // a connection accepted ahead (listening slots)
  BYTE aheadAddress[16] = {};
  WORD aheadLength = 0;
};

struct Channel {
  FARPTR record = 0;
  int mode = 1;                  // 0 resident DOS module, 1 back-end DLL
  HGLOBAL recordBlock = 0;       // mode 1
  WORD recordSel = 0;            // mode 0: the descriptor over the module's record
  HINSTANCE dll = 0;
  WORD (*netEntry)() = nullptr;
  void (*closeNet)() = nullptr;
  FARPTR buffer = 0;             // the transfer buffer
  WORD bufferSeg = 0;            // its real-mode segment (mode 0)
  WORD bufferSize = 0;
  HGLOBAL bufferBlock = 0;       // mode 1: the library's block
  WORD bufferSel = 0;            // the descriptor over a module's own buffer
  WORD dosBlock = 0;             // mode 0: the library's DOS block (selector)
  WORD typeCode = 0;
  bool pctcp = false;
  bool busy = false;
  WORD error = 0;                // the back-end error of the last request
  std::string lastText;          // the last error text
  std::string pendingLog;        // logged once the busy mark is released
  DWORD lastTick = 0;            // the select emulation's writable tick
  std::array<SlotInfo, kSlots> slots{};
  std::array<ModulePart, kMaxSockets> parts{};

  net::NetConfigTable* rec() const;
};

Channel& Ch();

// The busy mark: every request sequence runs while holding it; others
// wait with Yield (no messages are pumped meanwhile).
class BusyMark {
 public:
  BusyMark();
  ~BusyMark();
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  Channel& ch_;
};

// One request on the record, with the mark held; the result word.
INT request(WORD code);

}  // namespace pcv::vostsock
