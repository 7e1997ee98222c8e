// A TFTP request on port 69 and the client's datagrams of its transfer:
// the first NUL-separated part is the root, the second the request, the
// rest the datagrams the client sends (an empty one is a time-out).  A
// served name stays under the root; a transfer ends.
#include <deque>
#include <string>

#include "fuzz/fuzz_pc.h"
#include "services/tftp/packet.h"
#include "services/tftp/transfer.h"

using namespace pcv;
using namespace pcv::services::tftp;

namespace {

struct Upper {
  static std::string Of(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
};

struct FuzzLink : Link {
  std::deque<std::string> in;
  int receive(std::string* out, Peer* from) override {
    if (in.empty()) return kTimedOut;
    *out = in.front();
    in.pop_front();
    *from = Peer{0x0100007F, static_cast<uint16_t>(out->size() % 7 == 3 ? 1 : 2)};
    return out->empty() ? kTimedOut : static_cast<int>(out->size());
  }
  bool send(const Peer&, const std::string& d) override {
    if (d.size() > kMaxDatagram) fuzz::Finding("a datagram over 516 bytes");
    return true;
  }
  void drain() override {}
};

struct FuzzStore : Store {
  int left = 3000;
  int read(char*, int n, int*) override {
    const int k = std::min(n, left);
    left -= k;
    return k;
  }
  int write(const char*, int n, int*) override { return n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parts = fuzz::SplitAtNul(fuzz::Text(data, size), 40);
  if (parts.size() < 2) return 0;
  const std::string& root = parts[0];
  Request r;
  if (ParseRequest(parts[1], &r) == Parse::kOk) {
    if (const auto path = ResolvePath(root, r.name)) {
      std::string prefix = Upper::Of(root);
      if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
      if (Upper::Of(*path).rfind(prefix, 0) != 0 && Upper::Of(*path).rfind(Upper::Of(root), 0) != 0)
        fuzz::Finding("served outside the root: " + *path);
      if (path->find("..") != std::string::npos) fuzz::Finding("'..' served: " + *path);
    }
  }
  FuzzLink link;
  link.in.assign(parts.begin() + 2, parts.end());
  FuzzStore file;
  const Peer client{0x0100007F, 2};
  if (r.opcode == WRQ) ReceiveFile(link, file, client);
  else SendFile(link, file, client);
  return 0;
}
