// VSUI's window procedures and its message queue.  The procedures do no
// work: they copy each message into the queue and post the socket
// library's interrupt message to their own task, so that the main loop's
// blocking select returns and the queue is dispatched.  Only the tab-set
// notifications, cursor, colour and scroll messages are handled at once.
#pragma once

#include "platform/kernel/types.h"
#include "platform/user/user.h"

namespace pcv::vsui {

using namespace win16;

LRESULT MAINWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MAINDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct QueuedMessage {
  QueuedMessage* next;
  WORD flags;  // bit 0: owns a data block
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  void* data;
};

QueuedMessage* QueueWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  int extraSize);
void PostQueuedMessage(QueuedMessage* node);
QueuedMessage* TakeQueuedMessage();
void FreeQueuedMessage(QueuedMessage* node);
void FreeMessageQueue();
int QueuedMessageCount();
// Handles every queued message (the main loop calls it after each wake-up).
void DispatchQueuedMessages();

// The number the socket library posts to interrupt a blocking call
// (VKDATA byte 6); 0x441 until the library told otherwise.
void SetInterruptMessage(UINT message);
// Posts that interrupt to the own task: the main loop's select returns.
void PostInterrupt();

// The dispatch of messages that belong to other parts of the program
// (quit, system commands, server state, file hand-over); unset ones are
// reported as bogus.
using QueuedHandler = void (*)(const QueuedMessage& m);
void SetQueuedHandler(UINT message, QueuedHandler handler);

}  // namespace pcv::vsui
