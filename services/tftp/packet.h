// TFTP packets as the file transfer service reads and writes them (all
// numbers 16-bit, network order), and the service's rules for a request's
// file name, mode and error codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pcv::services::tftp {

enum Opcode : uint16_t { RRQ = 1, WRQ = 2, DATA = 3, ACK = 4, ERROR = 5 };

constexpr size_t kBlockSize = 512;
constexpr size_t kMaxDatagram = 4 + kBlockSize;

struct Request {
  Opcode opcode = RRQ;
  std::string name;
  std::string mode;  // lower-cased
};

enum class Parse {
  kIgnore,   // shorter than 4 bytes, or neither RRQ nor WRQ: no answer
  kIllegal,  // a name or mode without its NUL, or an unknown mode: ERROR 4
  kOk,
};

Parse ParseRequest(std::string_view datagram, Request* out);

// A packet received on a transfer socket: opcode and block number (or error
// code); `valid` is false below 4 bytes.
struct Reply {
  bool valid = false;
  uint16_t opcode = 0;
  uint16_t number = 0;
  std::string_view data;  // DATA's bytes
};
Reply ParseReply(std::string_view datagram);

std::string DataPacket(uint16_t block, std::string_view bytes);
std::string AckPacket(uint16_t block);
// ERROR with the code's own text; a code above 7 goes as code 0 with
// "tftpsvc error N".
std::string ErrorPacket(int code);

// The TFTP code for the error number of a failed file open.
int CodeForOpenError(int error);

// The DOS path a request's name opens under `root`, or nothing when the
// name may not be served (answered with ERROR 2): a '..' component, a
// leading '@', a DOS device name, or a drive path outside the root.
// '/' counts as '\\'; a leading '\\' is taken from the root.
std::optional<std::string> ResolvePath(std::string_view root, std::string_view name);

}  // namespace pcv::services::tftp
