// WINSOCK.DLL on its own: notifications against a real peer, per-task
// clean-up, and the product's own stack variant.
#include "platform/winsock/winsock.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "platform/winsock/winsock_module.h"
#include "testsupport/host_peer.h"
#include "testsupport/pc_fixture.h"

namespace pcv::winsock {
namespace {

using pcv::testing::FreePort;
using pcv::testing::HostProcess;

constexpr UINT kNotify = 0x0400 + 1;

LRESULT Plain(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

HWND NotifyWindow() {
  WNDCLASS wc{};
  wc.lpfnWndProc = &Plain;
  wc.lpszClassName = "WSTEST";
  RegisterClass(&wc);
  return CreateWindow("WSTEST", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
}

// The next notification for the window, or 0 when none comes within `ms`.
LONG NextEvent(HWND hwnd, UINT ms = 1000) {
  UINT timer = SetTimer(hwnd, 7, ms, nullptr);
  MSG m;
  LONG got = 0;
  while (GetMessage(&m, 0, 0, 0)) {
    if (m.message == kNotify) {
      got = m.lParam;
      break;
    }
    if (m.message == WM_TIMER) break;
  }
  KillTimer(hwnd, timer);
  return got;
}

SOCKADDR_IN Loopback(int port) {
  SOCKADDR_IN a{};
  a.sin_family = WS_AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr = htonl(INADDR_LOOPBACK);
  return a;
}

class WinsockDllTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(WinsockModule());
  }
  static void Startup() {
    ASSERT_GE(LoadLibrary("WINSOCK.DLL"), 32);
    WSADATA d;
    ASSERT_EQ(WSAStartup(0x0101, &d), 0);
  }
};

TEST_F(WinsockDllTest, AsyncSelect_PartialReadIsAnnouncedAgainAndCloseOnce) {
  int port = FreePort();
  HostProcess socat({"socat", "TCP4-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr", "PIPE"});
  spawn("app", [&] {
    Startup();
    HWND w = NotifyWindow();
    SOCKET s = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    SOCKADDR_IN a = Loopback(port);
    // Until socat listens.
    for (int i = 0; i < 100 && connect(s, &a, sizeof a) != 0; ++i) {
      closesocket(s);
      s = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
      NextEvent(w, 20);
    }
    ASSERT_EQ(WSAAsyncSelect(s, w, kNotify, FD_READ | FD_CLOSE), 0);
    ASSERT_EQ(send(s, "0123456789", 10, 0), 10);
    EXPECT_EQ(NextEvent(w), WSAMAKESELECTREPLY(FD_READ, 0));
    char buf[16];
    EXPECT_EQ(recv(s, buf, 4, 0), 4);
    EXPECT_EQ(NextEvent(w), WSAMAKESELECTREPLY(FD_READ, 0)) << "what is left is announced";
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 6);
    EXPECT_EQ(NextEvent(w, 300), 0) << "nothing left, nothing announced";
    ASSERT_EQ(send(s, "more", 4, 0), 4);
    EXPECT_EQ(NextEvent(w), WSAMAKESELECTREPLY(FD_READ, 0));
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 4);
    ASSERT_EQ(shutdown(s, 1), 0);
    EXPECT_EQ(NextEvent(w), WSAMAKESELECTREPLY(FD_CLOSE, 0));
    EXPECT_EQ(recv(s, buf, sizeof buf, 0), 0);
    EXPECT_EQ(NextEvent(w, 300), 0) << "the close is announced once";
    closesocket(s);
    WSACleanup();
  });
  run();
}

TEST_F(WinsockDllTest, Cleanup_TakesTheTasksSocketsWithIt) {
  SOCKET kept = INVALID_SOCKET, dropped = INVALID_SOCKET, orphan = INVALID_SOCKET;
  spawn("first", [&] {
    Startup();
    kept = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    WSADATA d;
    ASSERT_EQ(WSAStartup(0x0101, &d), 0);
    dropped = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    // Two start-ups need two clean-ups.
    EXPECT_EQ(WSACleanup(), 0);
    DWORD n = 0;
    EXPECT_EQ(ioctlsocket(dropped, WS_FIONREAD, &n), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  });
  spawn("second", [&] {
    Startup();
    orphan = socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    // Ends without WSACleanup.
  });
  run();
  spawn("third", [&] {
    Startup();
    DWORD n = 0;
    for (SOCKET s : {kept, dropped, orphan}) {
      EXPECT_EQ(ioctlsocket(s, WS_FIONREAD, &n), SOCKET_ERROR);
      EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    }
    WSACleanup();
  });
  run();
}

// In real time, a program that polls a quiet socket (a select that does not
// wait, then a peek at its messages) lets the PC wait for the socket
// instead of spinning; a datagram that is there is seen at once.
class RealTimeWinsockTest : public WinsockDllTest {
 protected:
  void configure(pcv::PcConfig& c) override { c.virtualTime = false; }
  // A datagram socket bound to a free loopback port, which `a` names.
  static SOCKET BoundDatagramSocket(SOCKADDR_IN* a) {
    SOCKET s = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    *a = Loopback(0);
    INT length = sizeof *a;
    if (bind(s, a, sizeof *a) != 0 || getsockname(s, a, &length) != 0) return INVALID_SOCKET;
    return s;
  }
};

TEST_F(RealTimeWinsockTest, PollingLooks_LetThePcWaitForAQuietSocket) {
  // Each look: 1 when the datagram was there, 0 when the socket was quiet.
  const struct {
    const char* what;
    int (*look)(SOCKET);
  } looks[] = {
      {"select without a wait",
       [](SOCKET s) {
         const TIMEVAL zero{0, 0};
         WS_FD_SET set{1, {s}};
         return static_cast<int>(select(0, &set, nullptr, nullptr, &zero));
       }},
      {"receive on a non-blocking socket",
       [](SOCKET s) {
         char byte;
         return recvfrom(s, &byte, 1, 0, nullptr, nullptr) == 1 ? 1 : 0;
       }},
  };
  for (const auto& c : looks) {
    long quietMs = 0;
    int seen = -1;
    spawn("app", [&] {
      Startup();
      SOCKADDR_IN a{};
      const SOCKET s = BoundDatagramSocket(&a);
      ASSERT_NE(s, INVALID_SOCKET);
      DWORD on = 1;
      ASSERT_EQ(ioctlsocket(s, WS_FIONBIO, &on), 0);
      auto poll = [&] {
        const int n = c.look(s);
        MSG m;
        PeekMessage(&m, 0, 0, 0, PM_REMOVE);
        return n;
      };
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 20; ++i) EXPECT_EQ(poll(), 0) << c.what;
      quietMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
      SOCKET peer = socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
      ASSERT_EQ(sendto(peer, "x", 1, 0, &a, sizeof a), 1);
      for (int i = 0; i < 1000 && seen < 1; ++i) seen = poll();
      closesocket(peer);
      closesocket(s);
      WSACleanup();
    });
    run();
    EXPECT_GE(quietMs, 15) << c.what;
    EXPECT_EQ(seen, 1) << c.what;
  }
}

// A program that found its socket quiet and then waits for a message (the
// socket library's select between two looks) hears of the datagram at once:
// a null message ends its wait.
TEST_F(RealTimeWinsockTest, WaitAfterAQuietSelect_EndsWhenTheSocketIsReady) {
  UINT woken = 0;
  long waitedMs = -1;
  spawn("app", [&] {
    Startup();
    SOCKADDR_IN a{};
    const SOCKET s = BoundDatagramSocket(&a);
    ASSERT_NE(s, INVALID_SOCKET);
    HWND w = NotifyWindow();
    const UINT timer = SetTimer(w, 1, 5000, nullptr);  // only if nothing else ends the wait
    const TIMEVAL zero{0, 0};
    WS_FD_SET set{1, {s}};
    std::atomic<bool> looked{false};
    const auto start = std::chrono::steady_clock::now();
    std::thread peer([port = ntohs(a.sin_port), &looked] {
      while (!looked) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(port);
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      ::close(fd);
    });
    EXPECT_EQ(select(0, &set, nullptr, nullptr, &zero), 0);
    looked = true;
    WaitMessage();
    waitedMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
    MSG m;
    if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) woken = m.message;
    peer.join();
    KillTimer(w, timer);
    DestroyWindow(w);
    closesocket(s);
    WSACleanup();
  });
  run();
  EXPECT_EQ(woken, static_cast<UINT>(WM_NULL));
  EXPECT_LT(waitedMs, 2500);
}

class ProductStackTest : public WinsockDllTest {
 protected:
  void configure(PcConfig& c) override {
    c.settings["winsock.netdir"] = "C:\\ZEBNET";
    c.settings["winsock.duplicate"] = duplicate;
  }
  void SetUp() override {
    PcFixture::SetUp();
    installModule(ProductWinsockModule());
    writeFile("C:\\ZEBNET\\ETC\\HOSTNAME.E0", "xpc\r\n10.20.30.40\r\n255.255.255.0\r\n10.20.30.255\r\n");
  }
  std::string duplicate = "0";
};

TEST_F(ProductStackTest, Stack_DescribedAsKtrNamedFromHostnameFile) {
  spawn("app", [&] {
    HINSTANCE dll = LoadLibrary("WINSOCK.DLL");
    ASSERT_GE(dll, 32);
    WSADATA d;
    ASSERT_EQ(WSAStartup(0x0101, &d), 0);
    EXPECT_EQ(std::strncmp(d.szDescription, "KTR ", 4), 0);
    auto flags = reinterpret_cast<DWORD (*)(INT)>(GetProcAddress(dll, "getifflags"));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags(0), 0u);
    char name[32];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "xpc");
    HOSTENT* h = gethostbyname("XPC");
    ASSERT_NE(h, nullptr);
    DWORD v;
    std::memcpy(&v, h->h_addr_list[0], 4);
    EXPECT_EQ(v, htonl(0x0A141E28));
    WSACleanup();
  });
  run();
}

class DuplicateAddressTest : public ProductStackTest {
 protected:
  void SetUp() override {
    duplicate = "1";
    ProductStackTest::SetUp();
  }
};

class InstalledStackTest : public WinsockDllTest {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    installModule(ProductWinsockModule());
    writeFile("C:\\WINDOWS\\SYSTEM.INI", "[386Enh]\nZEBNET_DIR=C:\\NET\nZEBNET_INT=60\n");
    writeFile("C:\\NET\\ETC\\HOSTNAME.E0", "station7\n192.168.7.7\n255.255.255.0\n192.168.7.255\n");
  }
};

TEST_F(InstalledStackTest, Hostname_FromTheDirectoryInSystemIni) {
  spawn("app", [&] {
    ASSERT_GE(LoadLibrary("WINSOCK.DLL"), 32);
    WSADATA d;
    ASSERT_EQ(WSAStartup(0x0101, &d), 0);
    char name[32];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "station7");
    WSACleanup();
  });
  run();
}

TEST_F(DuplicateAddressTest, Getifflags_ReportsAddressTaken) {
  spawn("app", [&] {
    HINSTANCE dll = LoadLibrary("WINSOCK.DLL");
    auto flags = reinterpret_cast<DWORD (*)(INT)>(GetProcAddress(dll, "getifflags"));
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags(0), IFF_DUPLICATE);
  });
  run();
}

TEST_F(WinsockDllTest, HostSockets_HaveNoGetifflags) {
  spawn("app", [&] {
    HINSTANCE dll = LoadLibrary("WINSOCK.DLL");
    EXPECT_EQ(GetProcAddress(dll, "getifflags"), nullptr);
  });
  run();
}

}  // namespace
}  // namespace pcv::winsock
