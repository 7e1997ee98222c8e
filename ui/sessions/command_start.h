// The command starter: every session and client the user interface starts
// is one request (an empty error port, the user, a second field and the
// command, each ended by a NUL) to the X server's "execd", to an rexec or
// rsh daemon from a reserved local port, or a remote client start through
// the socket library.  After a remote start the connection stays open as
// the answer channel: what the command prints is collected from the main
// loop and reported.
#pragma once

#include "platform/kernel/types.h"

namespace pcv::ui {

using namespace win16;

enum CommandKind : int {
  CMD_LOCAL = 0,   // "execd" (no host, or the host "local")
  CMD_REXEC = 1,   // port 512; second = the password
  CMD_RSH = 2,     // port 514; second = the user name again
  CMD_LAUNCH = 3,  // runclient (host, user, password, "", command)
};

// Starts the command: 1 started, 0 failed (an error box has said why; the
// caller switches its wait cursor off).  Null fields are sent empty.  The
// command's $-variables are expanded first.  Every copy this call makes
// of `second` (a password for rexec and launches) is wiped before it
// returns; the caller wipes its own copy (WipeText) once the call is done.
int StartCommand(int kind, const char* host, const char* user, const char* second,
                 const char* command);

// The buffer a start puts its request together in: all zeros again once
// the start is over, so no password stays behind.
constexpr size_t kRequestBufferSize = 4096;
const char* CommandRequestBuffer(size_t* size);

enum CollectMode : int {
  COLLECT_CLOSE = 0,   // close and forget the answer channel
  COLLECT_READ = 1,    // the answer socket is readable (main loop)
  COLLECT_REPORT = 2,  // report what was collected (also at the idle deadline)
};
void CollectCommandResponse(int mode);

// The answer channel's socket, -1 when there is none: the main loop watches
// it and calls CollectCommandResponse(COLLECT_READ) when it is readable.
int CommandAnswerSocket();
// Whether a remote start is waiting for the server's "done" (1078) to
// minimise the main window; the mark is cleared by the call.
bool TakeMinimizeWhenDone();
// Drops the mark: the start's end leaves the main window as it is.
void ClearMinimizeWhenDone();

// "LOCAL?DEBUG?HOST" from the environment, else the socket library's host
// name; a heap string (std::free), or null after an error box.
char* LocalHostName();
// LocalHostName followed by ":0"; a heap string, or null.
char* DisplayName();
int LastSocketError();
// One write, repeated while it would block; its result.
int SendRetry(int s, const char* bytes, int length);
// One one-byte read, repeated while it would block; its result.
int ReadByteRetry(int s, char* out);

}  // namespace pcv::ui
