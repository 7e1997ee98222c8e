// The transfer loops against a real client: curl's TFTP get and put on
// loopback, with the request read and answered as the service does.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/tftp/memory_store.h"
#include "services/tftp/packet.h"
#include "services/tftp/transfer.h"

using namespace pcv::services::tftp;

extern char** environ;

namespace {

int UdpSocket() {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return s;
}

struct HostLink : Link {
  int s;
  explicit HostLink(int fd) : s(fd) {}
  int receive(std::string* out, Peer* from) override {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 3500) == 0) return kTimedOut;
    char b[kMaxDatagram];
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const ssize_t n = recvfrom(s, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (n < 0) return kFailed;
    out->assign(b, static_cast<size_t>(n));
    *from = Peer{a.sin_addr.s_addr, a.sin_port};
    return static_cast<int>(n);
  }
  bool send(const Peer& to, const std::string& d) override {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = to.address;
    a.sin_port = to.port;
    return sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == static_cast<ssize_t>(d.size());
  }
  void drain() override {
    char b[kMaxDatagram];
    while (recv(s, b, sizeof b, MSG_DONTWAIT) > 0) {
    }
  }
};


// Runs curl with `args`, serves its one request from `store`, and returns
// the request and curl's exit status.
std::pair<Request, int> ServeCurl(std::vector<std::string> args, MemoryStore& store) {
  const int listen = UdpSocket();
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(listen, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string url = "tftp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/";
  std::vector<std::string> argv = {"curl", "-s", "--max-time", "30"};
  for (auto& s : args) argv.push_back(s.rfind("URL", 0) == 0 ? url + s.substr(3) : s);
  std::vector<char*> cargv;
  for (auto& s : argv) cargv.push_back(s.data());
  cargv.push_back(nullptr);
  pid_t pid;
  EXPECT_EQ(posix_spawnp(&pid, "curl", nullptr, nullptr, cargv.data(), environ), 0);

  Request r;
  HostLink link(listen);
  std::string d;
  Peer client;
  if (link.receive(&d, &client) > 0 && ParseRequest(d, &r) == Parse::kOk) {
    HostLink transfer(UdpSocket());
    if (r.opcode == RRQ) SendFile(transfer, store, client);
    else ReceiveFile(transfer, store, client);
    close(transfer.s);
  }
  close(listen);
  int status = 0;
  waitpid(pid, &status, 0);
  return {r, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string Slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(TftpCurl, GetAndPut) {
  const auto dir = std::filesystem::temp_directory_path() / ("tftp_curl_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (size_t size : {size_t{0}, size_t{1024}, size_t{70000}}) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
    MemoryStore store;
    store.bytes = bytes;
    const auto out = dir / "got";
    const auto [rq, rc] = ServeCurl({"-o", out.string(), "URLfonts/fixed.pcf"}, store);
    EXPECT_EQ(rc, 0) << size;
    EXPECT_EQ(rq.name, "fonts/fixed.pcf");
    EXPECT_EQ(Slurp(out), bytes) << size;

    std::ofstream(dir / "put", std::ios::binary) << bytes;
    MemoryStore received;
    const auto [wq, wrc] = ServeCurl({"-T", (dir / "put").string(), "URLput.cfg"}, received);
    EXPECT_EQ(wrc, 0) << size;
    EXPECT_EQ(wq.opcode, WRQ);
    EXPECT_EQ(received.bytes, bytes) << size;
  }
  std::filesystem::remove_all(dir);
}
