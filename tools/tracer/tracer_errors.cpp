#include "tools/tracer/tracer_errors.h"

#include <cstdarg>
#include <cstdio>

namespace pcv::tracer {
namespace {

// Indexed by code - 5001.
// clang-format off
constexpr ErrorText kErrorTable[] = {
    /* 5001 */ {"Socket Create", "Having difficulty with network initialization."},
    /* 5002 */ {"Get Hostname", "Having difficulty determining the name of the host."},
    /* 5003 */ {"Socket Connect", "Having difficulty connecting with the sockets."},
    /* 5004 */ {"Socket Listen", "Having difficulty listening with the sockets."},
    /* 5005 */ {"Socket Accept", "Having difficulty accepting a new network connection."},
    /* 5006 */ {"Socket Bind", "Problems binding the sockets in network connection."},
    /* 5007 */ {"Socket Select", "Problems selecting with the sockets in network connection."},
    /* 5008 */ {"Socket Close", "Closing the socket connection was problematic."},
    /* 5009 */ {"Socket Fcntl", "Setting file controls on the socket failed."},
    /* 5010 */ {"Maximum Clients Exceeded", "There are a maximum of four clients at any given time."},
    /* 5011 */ {"Accept Block", "Blocking on the accept socket call."},
    /* 5012 */ {"Accept Generic", "Problem with the accept socket call."},
    /* 5013 */ {"No Server Available", "The server is not running, or refused your connection."},
    /* 5014 */ {"Register Frame Class", "MS-Windows registration problem."},
    /* 5015 */ {"Register Child Class", "MS-Windows registration problem."},
    /* 5016 */ {"Create Frame Window", "MS-Windows create window problem."},
    /* 5017 */ {"Create Child Window", "MS-Windows create window problem."},
    /* 5018 */ {"Load Accelerator", "MS-Windows load keyboard accelerator problem."},
    /* 5019 */ {"Second Instance", "Second instance not allowed."},
    /* 5020 */ {"No Memory", "Out of memory for allocation. Please quit/close something."},
    /* 5021 */ {"File Open", "Having problems opening the file."},
    /* 5022 */ {"File Read", "Having problems reading the file."},
    /* 5023 */ {"File Write", "Having problems writing the file."},
    /* 5024 */ {"File Close", "Having problems closing the file."},
    /* 5025 */ {"File Bad Format", "Trace file appears to be corrupted. Try restarting and opening."},
    /* 5026 */ {"Log File Write", "Having problems writing the logfile file."},
    /* 5027 */ {"Socket Startup", "Problems getting VOSTSOCK running. Please restart."},
    /* 5028 */ {"Internal Logic", "Program has lost track of protocol content. Please restart."},
    /* 5029 */ {"Overflow Reply Queue", "Too many requests without replies for internal queue."},
    /* 5030 */ {"Log File Open", "Having problems opening the logfile file."},
    /* 5031 */ {"Can't Find X Server", "No running X server has been located."},
    /* 5032 */ {"X Server Older Version", "You must have 1.02 or later version of PCVosta."},
};
// clang-format on
static_assert(std::size(kErrorTable) == 32);

void AppendDebugFile(TracerState& tracer, const std::string& line) {
  if (tracer.debugFileFailed) return;
  TraceFileIo& io = tracer.io;
  const std::string& path = tracer.settings.debugFile;
  TraceFileIo::Handle h = TraceFileIo::kBadFile;
  if (!tracer.debugFileStarted) {
    h = io.Create(path);
  } else {
    h = io.Open(path, TraceFileIo::kReadWrite);
    if (h != TraceFileIo::kBadFile && io.Seek(h, 0, TraceFileIo::kSeekEnd) < 0) {
      io.Close(h);
      h = TraceFileIo::kBadFile;
    }
  }
  if (h == TraceFileIo::kBadFile) {
    tracer.debugFileFailed = true;
    tracer.host.MessageBox("Can't open debug logfile", kErrorBoxTitle, kMbOk | kMbIconStop);
    return;
  }
  tracer.debugFileStarted = true;
  io.Write(h, line.data(), static_cast<uint32_t>(line.size()));
  io.Close(h);
}

}  // namespace

ErrorText ErrorTextFor(int code) {
  if (code < 5001 || code > 5032) return {"*bad error index*", ""};
  return kErrorTable[code - 5001];
}

int VKShowError(TracerState& tracer) {
  ErrorText e = ErrorTextFor(tracer.errorCode);
  char text[300];
  std::snprintf(text, sizeof text, "Error: \"%s\"\r\n%s\r\n[%s(%d)]\n", e.title, e.text,
                tracer.errorModule, tracer.errorLine);
  VKDebugPrint(tracer, "%s", text);
  return tracer.host.MessageBox(text, kErrorBoxTitle, kMbOk | kMbIconStop);
}

void VKRecordError(TracerState& tracer, uint16_t code, const char* module, int line) {
  tracer.errorCode = code;
  tracer.errorModule = module;
  tracer.errorLine = static_cast<int16_t>(line);
}

int VKReportError(TracerState& tracer, uint16_t code, const char* module, int line) {
  VKRecordError(tracer, code, module, line);
  return VKShowError(tracer);
}

void VKDebugPrint(TracerState& tracer, const char* format, ...) {
  if (!tracer.settings.debugFlag) return;
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  std::string line = buf;
  AppendDebugFile(tracer, line);
  // The message window gets the line without its final newline.
  std::string shown = line;
  if (!shown.empty() && shown.back() == '\n') shown.pop_back();
  tracer.host.MessageWindowLine(shown);
  tracer.host.DebugOutput(line + "\r\n");
}

void VKErrorTest(TracerState& tracer) {
  if (!tracer.settings.debugFlag) return;
  for (int code = 5000; code <= 5032; ++code) VKReportError(tracer, code, kModError, 216);
}

}  // namespace pcv::tracer
