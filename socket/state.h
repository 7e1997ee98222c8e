// The library's shared data: the task table, the socket table, the sets and
// the values every socket kind uses.  One copy exists while VOSTSOCK is
// loaded (its data segment); the background task resets it at its start.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/kernel/file.h"
#include "socket/vostsock.h"
#include "socket/newt.h"
#include "socket/winsock.h"

namespace pcv::vostsock {

constexpr INT kNoSocket = static_cast<INT>(0xFC00);  // local peer / link: none
constexpr INT kRefused = static_cast<INT>(0xFC01);
constexpr INT kReset = static_cast<INT>(0xFC02);
constexpr INT kPeerClosed = -1;
constexpr int kQueueLength = 5;
constexpr WORD kLocalBufferSize = 1024;

// Socket states.
constexpr WORD STATE_CREATED = 0;
constexpr WORD STATE_LISTENING = 1;
constexpr WORD STATE_CONNECTED = 2;
constexpr WORD STATE_DATAGRAM = 3;

struct TaskEntry {
  HTASK task = 0;          // 0: entry free
  WORD options = 0;        // every VKSTARTUP flag word ORed together
  WORD lookupDone = 0;     // handle of the last completed host lookup
  DWORD lookupInfo = 0;    // its completion's lParam
  INT err = 0;             // the task's error number
  WORD waitDepth = 0;      // blocking waits and pumps now running
  INT next = -1;           // next slot in the deadline list
  DWORD deadline = 0;      // tick count at which the task's wait ends
  DWORD lastTransfer = 0;  // tick count of the last accept, receive or send
  HANDLE accelTable = 0;
  HWND notifyWindow = 0;
  // A WM_QUIT taken out of the queue inside a blocking call, posted again
  // when the outermost wait ends.
  bool quitHeld = false;
  int quitCode = 0;
  WORD callDepth = 0;      // exported calls that may wait, now running
  // A wake-up for this task is in its queue: one is enough to end a wait,
  // so no second one is posted until the pump has taken it.
  bool wakeQueued = false;
  // The SNMP agent this task opened has news (ends its VKSELECT with 0).
  bool snmpWake = false;
};

struct LocalPart {
  BYTE listening = 0;      // low byte of the backlog after VKLISTEN
  INT peer = kNoSocket;
  INT listenerLink = kNoSocket;
  HGLOBAL buffer = 0;      // receive buffer, shareable
  WORD bufferSize = 0;
  WORD readPos = 0;
  WORD count = 0;
  HGLOBAL name = 0;        // shareable block holding the bound address
  WORD nameLength = 0;
  BYTE openConnections = 0;
  INT queue[kQueueLength] = {kNoSocket, kNoSocket, kNoSocket, kNoSocket, kNoSocket};
  BYTE closed = 0;
};

struct SerialPart {
  char device[8] = {};     // "COM1"
  INT commId = -1;
  INT pendingError = 0;    // line error seen while bytes were still returned
};

struct FilePart {
  HFILE file = HFILE_ERROR;
};

struct SocketEntry {
  WORD kind = KIND_FREE;
  HTASK creator = 0;
  HTASK owner = 0;
  WORD nonBlocking = 0;
  WORD type = 0;
  WORD family = 0;
  WORD state = 0;
  LocalPart local;
  SerialPart serial;
  FilePart file;
  WinsockPart winsock;
  WORD newtHandle = 0;
};

struct State {
  std::array<TaskEntry, kMaxTasks> tasks{};
  std::array<SocketEntry, kMaxSockets> sockets{};
  SocketSet kindSet[6];  // membership of kinds 1-5 (index = kind)
  SocketSet freeSet;
  SocketSet readable;
  SocketSet writable;
  int taskCount = 0;
  WORD startFlags = 0;
  DWORD tick = 0;          // the tick count copy, refreshed every 55 ms
  INT deadlineHead = -1;
  DWORD wakeSequence = 0;
  int lastTaskHit = 0;     // findTask tries its last hit first
  VKDATA vkdata{};
  std::vector<int> serialList;  // open serial sockets in order of opening
  char ntoa[16] = {};
  int logNmErrors = 0;
  int capabilities = -1;
  // The background task.
  INT background = 0;      // task handle, -1 while reporting a failed start
  bool starting = false;
  bool stopping = false;   // WM_QUIT posted, not yet shut down
  HWND window = 0;
  UINT timer = 0;
  ATOM dialogAtom = 0;
  ATOM acceleratorAtom = 0;
  bool classRegistered = false;
  bool tablesReset = false;
  // The network software bound by the background task.
  WinsockBinding winsock;
  NewtBinding newt;
};

State& S();

// Internal operations shared by every socket kind.
int findTask(HTASK task);
int currentSlot();
// Stores n as the calling task's error number; 0 and nothing stored when
// the caller is not registered.
INT setErrno(INT n);
// setErrno(n), then the -1 that a failing call returns.
INT fail(INT n);
// The entry of a socket number in use, or nullptr with 1301 stored.
SocketEntry* checkSocket(INT s);
int allocSocket(INT family);
void attachSocket(int s, Kind kind, WORD state, WORD type);
void detachSocket(int s);
void wakeSocketOwner(int s);
void wakeTask(int slot);
void resetTables();
// Marks a successful transfer for the owner of socket s (select's burst rule).
void noteTransfer(int s);

// Blocking (blocking.cpp).
// Marks an exported call that may wait: a WM_QUIT that its waits took out
// of the queue goes back when the outermost such call returns.
class BlockingCall {
 public:
  BlockingCall();
  ~BlockingCall();
  BlockingCall(const BlockingCall&) = delete;
  BlockingCall& operator=(const BlockingCall&) = delete;

 private:
  int slot_;
};
enum WaitMode { WAIT_POLL = 0, WAIT_UNTIL = 1, WAIT_MESSAGE = 2 };
// Empties the task's queue once; `mayYield` lets its PeekMessage calls
// yield to the other tasks.
int pumpMessages(int slot, bool mayYield = true);
int waitEvent(WaitMode mode, DWORD until);
void helperTimerTick();
DWORD tickNow();

// Local sockets (local.cpp).
INT localBind(int s, const void* address, INT length);
INT localListen(int s, INT backlog);
INT localConnect(int s, const void* address, INT length);
INT localAccept(int s, void* address, INT* length);
INT localRecv(int s, LPSTR buffer, INT length, INT flags);
INT localSend(int s, LPCSTR buffer, INT length);
INT localName(int s, void* address, INT* length);
INT localShutdown(int s);
INT localClose(int s);
INT localIoctl(int s, DWORD request, DWORD* argument);
void localForgetQueued(int s);

// Serial and file sockets (serial_file.cpp).
INT serialRecv(int s, LPSTR buffer, INT length);
INT serialSend(int s, LPCSTR buffer, INT length);
INT serialClose(int s);
INT serialIoctl(int s, DWORD request, DWORD* argument);
// Readiness of the serial sockets of the sets; returns 1 when any is ready.
int serialReady(const SocketSet& read, const SocketSet& write, SocketSet& readOut,
                SocketSet& writeOut, int words);
INT fileRecv(int s, LPSTR buffer, INT length);
INT fileSend(int s, LPCSTR buffer, INT length);
INT fileClose(int s);

// WM_VK_SNMP from NEWT's agent library: wakes the task that opened it.
void RelaySnmp();

// Background task (background.cpp).
bool startBackground();
// VKDATA offset 508: GDI's bitmap heap segment (low two bits 01), or 0.
WORD FindGdiBitmapHeap();
// Posts WM_QUIT to the background task and, unless the caller is a task
// that is ending, waits until it has shut down.
void stopBackground(bool waitForEnd = true);

}  // namespace pcv::vostsock

namespace pcv::vostsock {
// Entry of the program vkmain.exe.
int VkmainWinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmdLine, int cmdShow);
}  // namespace pcv::vostsock
