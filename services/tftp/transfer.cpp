#include "services/tftp/transfer.h"

#include "services/tftp/packet.h"

namespace pcv::services::tftp {

namespace {

// One packet of this transfer: what comes from any other address or port is
// told "Unknown transfer ID" and the wait goes on.
int ReceiveFromClient(Link& link, const Peer& client, std::string* out) {
  for (;;) {
    Peer from;
    const int n = link.receive(out, &from);
    if (n < 0 || from == client) return n;
    link.send(from, ErrorPacket(5));
  }
}

}  // namespace

void SendFile(Link& link, Store& file, const Peer& client) {
  uint16_t block = 1;
  char bytes[kBlockSize];
  std::string in;
  for (;;) {
    int error = 0;
    const int n = file.read(bytes, static_cast<int>(kBlockSize), &error);
    if (n < 0) {
      link.send(client, ErrorPacket(error));
      return;
    }
    const std::string data = DataPacket(block, std::string_view(bytes, static_cast<size_t>(n)));
    if (!link.send(client, data)) return;
    int resends = 0;
    for (;;) {
      const int got = ReceiveFromClient(link, client, &in);
      if (got == Link::kTimedOut) {
        if (resends == kMaxResends) return;
        ++resends;
        if (!link.send(client, data)) return;
        continue;
      }
      if (got < 0) return;
      const Reply r = ParseReply(in);
      if (!r.valid || r.opcode == ERROR) return;
      if (r.opcode != ACK) continue;
      if (r.number == block) break;
      // An ACK of an earlier block is a late duplicate: answering it with a
      // resend would double every later block.  Only a time-out resends.
    }
    ++block;
    if (n < static_cast<int>(kBlockSize)) return;
  }
}

void ReceiveFile(Link& link, Store& file, const Peer& client) {
  uint16_t expected = 0;
  size_t lastLength = kBlockSize;
  int resends = 0;
  std::string in;
  for (;;) {
    if (!link.send(client, AckPacket(expected))) return;
    for (;;) {
      const int got = ReceiveFromClient(link, client, &in);
      if (got == Link::kTimedOut) {
        if (lastLength != kBlockSize || resends == kMaxResends) return;
        ++resends;
        link.drain();
        if (!link.send(client, AckPacket(expected))) return;
        continue;
      }
      if (got < 0) return;
      const Reply r = ParseReply(in);
      if (!r.valid || r.opcode == ERROR) return;
      if (r.opcode != DATA) continue;
      if (r.number != static_cast<uint16_t>(expected + 1)) {
        link.drain();
        if (!link.send(client, AckPacket(expected))) return;
        continue;
      }
      int error = 0;
      const int size = static_cast<int>(r.data.size());
      const int written = size ? file.write(r.data.data(), size, &error) : 0;
      if (written != size) {
        link.send(client, ErrorPacket(error ? error : 3));
        return;
      }
      lastLength = r.data.size();
      ++expected;
      resends = 0;
      break;
    }
  }
}

}  // namespace pcv::services::tftp
