// Host tty line settings (termios2, so that any rate can be set).
#pragma once

#include <cstdint>

namespace pcv::comm::host {

struct LineSettings {
  uint32_t rate = 9600;
  int dataBits = 8;       // 5-8
  int parity = 0;         // 0 none, 1 odd, 2 even, 3 mark, 4 space
  bool twoStopBits = false;
  bool xonOutput = false;  // XON/XOFF obeyed on output (IXON)
  bool xonInput = false;   // XON/XOFF sent on input (IXOFF)
  bool rtsCts = false;
};

// Raw mode with the given line; false when the device refuses it.
bool SetLine(int fd, const LineSettings& line);
bool GetLine(int fd, LineSettings* line);
bool SetBreak(int fd, bool on);
// TIOCMBIS / TIOCMBIC with the RTS and DTR bits; false when refused.
bool SetModemLine(int fd, bool rts, bool on);
// Discards what the host holds of the input or the output.
bool Discard(int fd, bool input);
// Suspends or resumes output (XOFF/XON from our side).
bool SuspendOutput(int fd, bool suspend);

}  // namespace pcv::comm::host
