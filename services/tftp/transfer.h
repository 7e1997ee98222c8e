// One TFTP transfer after its request was accepted: the send (RRQ) and
// receive (WRQ) loops with their time-outs and resends.  The loops talk to
// the client through a Link and to the file through a Store, so the same
// code runs over the socket library in the PC and over host sockets.
#pragma once

#include <cstdint>
#include <string>

namespace pcv::services::tftp {

struct Peer {
  uint32_t address = 0;  // network order
  uint16_t port = 0;     // network order
  bool operator==(const Peer&) const = default;
};

class Link {
 public:
  virtual ~Link() = default;
  enum : int { kTimedOut = -2, kFailed = -1 };
  // One datagram from anyone into `out`, waiting 3-4 s at most while the
  // PC's other tasks run: its length, kTimedOut or kFailed.
  virtual int receive(std::string* out, Peer* from) = 0;
  // One datagram to `to`; false when it did not go out whole.
  virtual bool send(const Peer& to, const std::string& datagram) = 0;
  // Reads and discards what is waiting.
  virtual void drain() = 0;
};

class Store {
 public:
  virtual ~Store() = default;
  // Bytes read (0 at the end) or -1 with `error` set.
  virtual int read(char* buffer, int size, int* error) = 0;
  // Bytes written; fewer than `size` with `error` 0 means the disk is full.
  virtual int write(const char* buffer, int size, int* error) = 0;
};

constexpr int kMaxResends = 6;

// RRQ: DATA blocks from `file` to `client` until a short block is acknowledged.
void SendFile(Link& link, Store& file, const Peer& client);
// WRQ: DATA blocks from `client` into `file` until a short block's time-out.
void ReceiveFile(Link& link, Store& file, const Peer& client);

}  // namespace pcv::services::tftp
