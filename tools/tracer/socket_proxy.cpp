#include "tools/tracer/socket_proxy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/winsock/winsock.h"
#include "socket/client/sockclient.h"
#include "tools/tracer/connection_slots.h"
#include "tools/tracer/stream_reassembly.h"
#include "tools/tracer/trace_file.h"
#include "tools/tracer/tracer_errors.h"

namespace pcv::tracer {
namespace {

namespace sc = pcv::sockclient;
namespace vk = pcv::vostsock;

constexpr char kLocalConnect[] = "<local_connect>";
constexpr char kLocalServerPrefix[] = "/tmp/.X11-unix/X";

bool Has(const std::array<uint32_t, 4>& mask, int s) {
  return s >= 0 && s < vk::kMaxSockets && ((mask[s >> 5] >> (s & 31)) & 1u);
}
void Add(std::array<uint32_t, 4>& mask, int s) {
  if (s >= 0 && s < vk::kMaxSockets) mask[s >> 5] |= 1u << (s & 31);
}

void CloseSocket(int& s) {
  if (s >= 0) sc::close(s);
  s = -1;
}

void RecomputeMax(TracerState& t) {
  int m = t.listenSocket;
  for (const TraceConnection& c : t.connections) m = std::max({m, c.clientSocket, c.serverSocket});
  t.maxSocket = m;
}

// A host setting's address (network order): "<local_connect>" or "" is this
// PC by its own name.
bool Resolve(TracerState& t, const std::string& setting, uint32_t* address, bool* local) {
  std::string name = setting;
  *local = setting.empty() || setting == kLocalConnect;
  if (*local) {
    char own[51] = "";
    if (sc::gethostname(own, 50) != 0) {
      VKReportError(t, kErrGetHostname, kModSocket, __LINE__);
      return false;
    }
    name = own;
  }
  const auto* h = static_cast<const winsock::HOSTENT*>(sc::gethostbyname(name.c_str()));
  if (!h || !h->h_addr_list || !h->h_addr_list[0] || h->h_length < 4) {
    char text[300];
    std::snprintf(text, sizeof text, "Unable to determine hostname '%.200s' network address.",
                  name.c_str());
    t.host.MessageBox(text, "ZEBTrace - Hostname Resolution", kMbOk);
    return false;
  }
  std::memcpy(address, h->h_addr_list[0], 4);
  return true;
}

winsock::SOCKADDR_IN InetAddress(uint32_t address, int display) {
  winsock::SOCKADDR_IN a{};
  a.sin_family = winsock::WS_AF_INET;
  a.sin_port = sc::htons(static_cast<uint16_t>(kXPortBase + display));
  a.sin_addr = address;
  return a;
}

// Sends a buffer from its start; what was sent is counted and leaves the
// buffer, an unsent rest moves to its front.
void SendBuffer(int s, std::array<uint8_t, kRelayBuffer>& buffer, uint32_t& count,
                int32_t& written) {
  uint32_t sent = 0;
  while (sent < count) {
    const int n = sc::send(s, reinterpret_cast<const char*>(buffer.data() + sent),
                           static_cast<int>(count - sent), 0);
    if (n <= 0) break;
    sent += static_cast<uint32_t>(n);
    written += n;
  }
  std::memmove(buffer.data(), buffer.data() + sent, count - sent);
  count -= sent;
}

// Receives into the free end of a buffer and feeds the bytes to the stream.
// False when the peer has gone and the buffer is empty: the connection ends.
bool ReceiveInto(TraceConnection& c, int s, std::array<uint8_t, kRelayBuffer>& buffer,
                 uint32_t& count, StreamBuffer& stream) {
  const int n = sc::recv(s, reinterpret_cast<char*>(buffer.data() + count),
                         static_cast<int>(kRelayBuffer - count), 0);
  if (n > 0) {
    VKStreamFeed(c, stream, buffer.data() + count, static_cast<uint32_t>(n));
    count += static_cast<uint32_t>(n);
    return true;
  }
  if (n < 0 && sc::sockerrno() == vk::WSAEWOULDBLOCK) return true;
  return count > 0;
}

// The server side of a new client; -1 after its error was shown (a refusal
// sets *refused).
int ConnectServer(TracerState& t) {
  const int s = sc::socket(t.serverLocal ? vk::VKAF_LOCAL : vk::VKAF_INET, vk::VKSOCK_STREAM, 0);
  if (s < 0) {
    VKReportError(t, kErrSocketCreate, kModSocket, __LINE__);
    return -1;
  }
  int r;
  if (t.serverLocal) {
    vk::SOCKADDR_LOCAL a{};
    a.family = vk::VKAF_LOCAL;
    std::snprintf(a.name, sizeof a.name, "%s%d", kLocalServerPrefix, t.settings.serverPort);
    r = sc::connect(s, &a, sizeof a);
  } else {
    const winsock::SOCKADDR_IN a = InetAddress(t.serverAddress, t.settings.serverPort);
    r = sc::connect(s, &a, sizeof a);
  }
  if (r == 0) return s;
  const int e = sc::sockerrno();
  sc::close(s);
  VKReportError(t, e == vk::WSAECONNREFUSED ? kErrNoServer : kErrSocketConnect, kModSocket,
                __LINE__);
  return -1;
}

// One active slot's turn of the relay; true when anything moved.
bool Relay(TraceConnection& c, const std::array<uint32_t, 4>& readable,
           const std::array<uint32_t, 4>& writable) {
  TracerState& t = *c.tracer;
  bool any = false, open = true;
  if (Has(writable, c.serverSocket) && c.toServerCount > 0) {
    SendBuffer(c.serverSocket, c.toServer, c.toServerCount, c.serverBytesWritten);
    any = true;
  }
  if (Has(writable, c.clientSocket) && c.toClientCount > 0) {
    SendBuffer(c.clientSocket, c.toClient, c.toClientCount, c.clientBytesWritten);
    any = true;
  }
  if (Has(readable, c.serverSocket)) {
    open = ReceiveInto(c, c.serverSocket, c.toClient, c.toClientCount, c.fromServer);
    any = true;
  }
  if (open && c.active && Has(readable, c.clientSocket)) {
    open = ReceiveInto(c, c.clientSocket, c.toServer, c.toServerCount, c.fromClient);
    any = true;
  }
  if (!open) {
    VKProxyClosePair(c, true, false);
    VKReplayAfterClose(c);
  } else if (any) {
    t.host.CountersChanged(c.slot);
  }
  return any;
}

}  // namespace

bool VKCreateListenSocket(TracerState& t) {
  if (!t.socketsStarted) {
    vk::VKDATA info{};
    const std::string& type = t.settings.networkType;
    const bool ok = sc::vostsockstart(3, type.empty() ? nullptr : type.c_str(), nullptr, &info);
    t.socketsStarted = true;
    if (!ok) {
      VKReportError(t, kErrSocketStartup, kModSocket, __LINE__);
      return false;
    }
  }
  bool local = false;
  if (!Resolve(t, t.settings.serverIp, &t.serverAddress, &t.serverLocal) ||
      !Resolve(t, t.settings.clientIp, &t.listenAddress, &local))
    return false;
  t.host.MessageBox(VKNetworkParametersText(t), "ZEBtrace - Network Parameters",
                    kMbOk | kMbIconInformation);

  int s = sc::socket(vk::VKAF_INET, vk::VKSOCK_STREAM, 0);
  if (s < 0) {
    VKReportError(t, kErrSocketCreate, kModSocket, __LINE__);
    return false;
  }
  const winsock::SOCKADDR_IN a = InetAddress(t.listenAddress, t.settings.clientPort);
  if (sc::bind(s, &a, sizeof a) != 0) {
    CloseSocket(s);
    VKReportError(t, kErrSocketBind, kModSocket, __LINE__);
    return false;
  }
  win16::DWORD on = 1;
  if (sc::listen(s, 5) != 0 || sc::ioctl(s, static_cast<long>(vk::VKFIONBIO), &on) != 0) {
    CloseSocket(s);
    VKReportError(t, kErrSocketListen, kModSocket, __LINE__);
    return false;
  }
  t.listenSocket = s;
  RecomputeMax(t);
  t.rebuildMasks = true;
  return true;
}

std::string VKNetworkParametersText(const TracerState& t) {
  char text[300];
  std::snprintf(text, sizeof text,
                "Listening on %.60s:%d\r\nOutputting to %.60s:%d\r\nFile directory: %.128s",
                t.settings.clientIp.c_str(), t.settings.clientPort, t.settings.serverIp.c_str(),
                t.settings.serverPort, t.settings.traceDirectory.c_str());
  return text;
}

void VKBuildMasks(TracerState& t) {
  t.readMask = {};
  t.writeMask = {};
  Add(t.readMask, t.listenSocket);
  for (const TraceConnection& c : t.connections) {
    if (!c.inUse || !c.active || c.clientSocket < 0) continue;
    if (c.toServerCount > 0) Add(t.writeMask, c.serverSocket);
    if (c.toServerCount < kRelayBuffer) Add(t.readMask, c.clientSocket);
    if (c.toClientCount > 0) Add(t.writeMask, c.clientSocket);
    if (c.toClientCount < kRelayBuffer) Add(t.readMask, c.serverSocket);
  }
}

bool VKPollSockets(TracerState& t) {
  // A box or a blocking call inside the poll lets the timer in again: that
  // turn waits for this one to end.
  if (t.listenSocket < 0 || t.polling) return false;
  t.polling = true;
  if (t.rebuildMasks) VKBuildMasks(t);
  sc::SocketSet readable, writable;
  std::copy(t.readMask.begin(), t.readMask.end(), readable.w);
  std::copy(t.writeMask.begin(), t.writeMask.end(), writable.w);
  const sc::TIMEVAL zero{0, 0};
  if (sc::select(t.maxSocket + 1, &readable, &writable, nullptr, &zero) <= 0) {
    t.rebuildMasks = false;
    t.polling = false;
    return false;
  }
  std::array<uint32_t, 4> r, w;
  std::copy(readable.w, readable.w + 4, r.begin());
  std::copy(writable.w, writable.w + 4, w.begin());
  if (Has(r, t.listenSocket)) VKAcceptConnection(t);
  for (TraceConnection& c : t.connections)
    if (c.inUse && c.active && c.clientSocket >= 0) Relay(c, r, w);
  t.rebuildMasks = true;
  t.polling = false;
  return true;
}

void VKAcceptConnection(TracerState& t) {
  char from[16] = {};
  int16_t length = sizeof from;
  int client = sc::accept(t.listenSocket, from, &length);
  if (client < 0) {
    if (sc::sockerrno() != vk::WSAEWOULDBLOCK) VKReportError(t, kErrAcceptGeneric, kModSocket, __LINE__);
    return;
  }
  int server = ConnectServer(t);
  if (server < 0 || t.refusing) {
    CloseSocket(server);
    CloseSocket(client);
    return;
  }
  TraceConnection* c = VKStartConnection(t, [&] {
    CloseSocket(server);
    CloseSocket(client);
  });
  if (!c) return;
  c->clientSocket = client;
  c->serverSocket = server;
  c->toServerCount = c->toClientCount = 0;
  RecomputeMax(t);
  t.rebuildMasks = true;
  VKShowConnection(*c);
}

void VKProxyClosePair(TraceConnection& c, bool endConnection, bool closeListing) {
  if (endConnection && c.active) {
    CloseSocket(c.clientSocket);
    CloseSocket(c.serverSocket);
    c.toServerCount = c.toClientCount = 0;
    c.tracer->rebuildMasks = true;
    RecomputeMax(*c.tracer);
  }
  VKClosePair(c, endConnection, closeListing);
}

void VKCloseListenSocket(TracerState& t) {
  for (TraceConnection& c : t.connections)
    if (c.inUse && c.active) VKProxyClosePair(c, true, false);
  CloseSocket(t.listenSocket);
  RecomputeMax(t);
  t.rebuildMasks = true;
}

void VKStopSockets(TracerState& t) {
  if (t.socketsStarted) sc::vostsockstop();
  t.socketsStarted = false;
}

}  // namespace pcv::tracer
