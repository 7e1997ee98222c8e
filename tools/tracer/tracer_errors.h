// Error codes 5001-5032 with their box texts, the error box and the debug log.
#pragma once

#include <cstdint>
#include <string>

#include "tools/tracer/tracer_state.h"

namespace pcv::tracer {

enum TracerError : uint16_t {
  kErrSocketCreate = 5001,
  kErrGetHostname = 5002,
  kErrSocketConnect = 5003,
  kErrSocketListen = 5004,
  kErrSocketAccept = 5005,
  kErrSocketBind = 5006,
  kErrSocketSelect = 5007,
  kErrSocketClose = 5008,
  kErrSocketFcntl = 5009,
  kErrMaxClients = 5010,
  kErrAcceptBlock = 5011,
  kErrAcceptGeneric = 5012,
  kErrNoServer = 5013,
  kErrRegisterFrame = 5014,
  kErrRegisterChild = 5015,
  kErrCreateFrame = 5016,
  kErrCreateChild = 5017,
  kErrLoadAccelerator = 5018,
  kErrSecondInstance = 5019,
  kErrNoMemory = 5020,
  kErrFileOpen = 5021,
  kErrFileRead = 5022,
  kErrFileWrite = 5023,
  kErrFileClose = 5024,
  kErrFileBadFormat = 5025,
  kErrLogFileWrite = 5026,
  kErrSocketStartup = 5027,
  kErrInternalLogic = 5028,
  kErrOverflowReplyQueue = 5029,
  kErrLogFileOpen = 5030,
  kErrNoXServer = 5031,
  kErrXServerVersion = 5032,
};

struct ErrorText {
  const char* title;
  const char* text;
};
// Title and text of a code; any code outside 5001-5032 is "*bad error index*".
ErrorText ErrorTextFor(int code);

constexpr const char* kErrorBoxTitle = "ZEBtrace - Error";

// Formats the last error of `tracer`, logs it and shows it; returns the box's result.
int VKShowError(TracerState& tracer);
// Sets the last error and shows it.
int VKReportError(TracerState& tracer, uint16_t code, const char* module, int line);
// Sets the last error without a box (a site that showed its own text).
void VKRecordError(TracerState& tracer, uint16_t code, const char* module, int line);

// printf-style debug line; nothing unless debug is on.
void VKDebugPrint(TracerState& tracer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The error test of command 2000: every code 5000-5032 in turn.
void VKErrorTest(TracerState& tracer);

}  // namespace pcv::tracer
