#include "socket/client/sockclient.h"

#include <string>
#include <vector>

#include "platform/crt/io.h"
#include "platform/user/user.h"
#include "socket/testing/vostsock_fixture.h"

namespace pcv::sockclient {
namespace {

namespace vk = pcv::vostsock;
using vk::SOCKADDR_LOCAL;
using vk::S;
using win16::GetCurrentTask;
using win16::HTASK;
using win16::PostAppMessage;
using win16::Yield;

class ClientTest : public vk::testing::VostsockTest {
 protected:
  static void Begin() {
    VKDATA d{};
    ASSERT_EQ(vostsockstart(2, "NONET", nullptr, &d), 1);
  }
  static int Listen(const char* name) {
    int s = socket(vk::VKAF_LOCAL, vk::VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = Address(name);
    EXPECT_EQ(bind(s, &a, sizeof a), 0);
    EXPECT_EQ(listen(s, 5), 0);
    return s;
  }
  static int Dial(const char* name) {
    int s = socket(vk::VKAF_LOCAL, vk::VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = Address(name);
    EXPECT_EQ(connect(s, &a, sizeof a), 0) << sockerrno();
    return s;
  }
};

int16_t Retry() { return 1; }
int16_t Report() { return 0; }

TEST_F(ClientTest, Recv_StopsAtTheShortChunk) {
  writeFile("C:\\BIG.DAT", std::string(32868, 'z'));
  spawn("app", [&] {
    Begin();
    int fd = open("C:\\BIG.DAT", crt::kO_RDONLY | crt::kO_BINARY, 0);
    ASSERT_GE(fd, 0) << sockerrno();
    std::vector<char> buf(40000);
    EXPECT_EQ(recv(fd, buf.data(), 40000, 0), 32868);
    EXPECT_EQ(read(fd, buf.data(), 40000), 0);
    close(fd);
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, Recv_FullChunkEndsWhenNothingMoreWaits) {
  writeFile("C:\\BIG.DAT", std::string(kChunk + 100, 'z'));
  spawn("app", [&] {
    Begin();
    int fd = open("C:\\BIG.DAT", crt::kO_RDONLY | crt::kO_BINARY, 0);
    ASSERT_GE(fd, 0) << sockerrno();
    // A file is always ready; taken out of the readable set it stands for a
    // stream that delivered one full chunk and holds nothing more now.
    S().readable.remove(fd);
    std::vector<char> buf(40000);
    EXPECT_EQ(recv(fd, buf.data(), 40000, 0), kChunk) << "not a second chunk that may never come";
    close(fd);
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, ByteOrderAndAddressFailWithoutTheLibrary) {
  spawn("app", [&] {
    // The library is not loaded in this program: no export can be bound.
    EXPECT_EQ(htonl(0x01020304u), 0u);
    EXPECT_EQ(sockerrno(), vk::VKE_NOTREGISTERED);
    EXPECT_EQ(htons(0x0102), 0);
    EXPECT_EQ(ntohl(0x01020304u), 0u);
    EXPECT_EQ(ntohs(0x0102), 0);
    EXPECT_EQ(inet_addr("1.2.3.4"), 0xFFFFFFFFu);
    EXPECT_EQ(sockerrno(), vk::VKE_NOTREGISTERED);
    Begin();
    EXPECT_EQ(htonl(0x01020304u), 0x04030201u);
    EXPECT_EQ(ntohs(0x0102), 0x0201);
    EXPECT_EQ(inet_addr("1.2.3.4"), 0x04030201u);
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, Readv_FullElementDoesNotWaitForDataNotSent) {
  bool done = false;
  spawn("server", [&] {
    Begin();
    int l = Listen("vec");
    int n = accept(l, nullptr, nullptr);
    char a[4], b[4];
    IOVEC v[2] = {{a, 4}, {b, 4}};
    // The peer sent exactly four bytes and waits for an answer.
    EXPECT_EQ(readv(n, v, 2), 4);
    EXPECT_EQ(std::string(a, 4), "ping");
    EXPECT_EQ(write(n, "pong", 4), 4);
    while (!done) Yield();
    vostsockstop();
  });
  spawn("client", [&] {
    Begin();
    int c = Dial("vec");
    EXPECT_EQ(write(c, "ping", 4), 4);
    char r[4];
    EXPECT_EQ(read(c, r, 4), 4);
    EXPECT_EQ(std::string(r, 4), "pong");
    // A short chunk ends writev at once (the server reads nothing more).
    std::vector<char> big(2000, 'w');
    IOVEC w[2] = {{big.data(), 1000}, {big.data() + 1000, 1000}};
    DWORD on = 1;
    ioctl(c, static_cast<long>(vk::VKFIONBIO), &on);
    EXPECT_EQ(writev(c, w, 2), 1024);
    done = true;
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, Send_ErrorAfterPartialTransfer) {
  bool clientDone = false, closeNow = false;
  spawn("server", [&] {
    Begin();
    int l = Listen("part");
    accept(l, nullptr, nullptr);
    int n = accept(l, nullptr, nullptr);
    while (!closeNow) Yield();
    close(n);
    while (!clientDone) Yield();
    vostsockstop();
  });
  spawn("client", [&] {
    Begin();
    int nb = Dial("part");
    int blocking = Dial("part");
    DWORD on = 1;
    ioctl(nb, static_cast<long>(vk::VKFIONBIO), &on);
    std::vector<char> data(3000, 'd');
    // Would-block after part of the bytes: the part counts.
    EXPECT_EQ(send(nb, data.data(), 3000, 0), 1024);
    EXPECT_EQ(sockerrno(), vk::WSAEWOULDBLOCK);
    EXPECT_EQ(send(nb, data.data(), 10, 0), -1);
    EXPECT_EQ(sockerrno(), vk::WSAEWOULDBLOCK);
    // Any other error after part of the bytes gives -1: the peer closes
    // while the rest waits for room.
    closeNow = true;
    EXPECT_EQ(send(blocking, data.data(), 3000, 0), -1);
    EXPECT_EQ(sockerrno(), vk::WSAENOTCONN);
    char x;
    EXPECT_EQ(recv(blocking, &x, 1, 0), 0) << "the peer has gone: end of data at once";
    clientDone = true;
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, Interrupt_WithoutHookRetriedAndReportedBySelect) {
  bool selected = false;
  spawn("server", [&] {
    Begin();
    int l = Listen("intr");
    InterruptAfter(1000, GetCurrentTask());
    int n = accept(l, nullptr, nullptr);
    EXPECT_GE(n, 0) << "the interrupted accept went on";
    EXPECT_GE(pc().clock().nowMs(), 2000u);
    EXPECT_EQ(sockerrno(), 0);
    SocketSet r;
    r.add(n);
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(select(128, &r, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(sockerrno(), kEINTR);
    EXPECT_EQ(pc().clock().nowMs(), before) << "without waiting";
    TIMEVAL zero{0, 0};
    EXPECT_EQ(select(128, &r, nullptr, nullptr, &zero), 0) << "reported once";
    selected = true;
    vostsockstop();
  });
  spawn("client", [&] {
    Begin();
    pc().clock().advance(2000);
    int c = Dial("intr");
    while (!selected) Yield();
    close(c);
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, Interrupt_HookDecides) {
  spawn("server", [&] {
    Begin();
    int l = Listen("hook");
    EXPECT_EQ(setintrhook(&Report), nullptr);
    InterruptAfter(500, GetCurrentTask());
    EXPECT_EQ(accept(l, nullptr, nullptr), -1);
    EXPECT_EQ(sockerrno(), kEINTR);
    // Accept only well after the client's connect was interrupted.
    TIMEVAL later{0, 700000};
    EXPECT_EQ(select(0, nullptr, nullptr, nullptr, &later), 0);
    EXPECT_EQ(setintrhook(&Retry), &Report);
    InterruptAfter(100, GetCurrentTask());
    int n = accept(l, nullptr, nullptr);
    EXPECT_GE(n, 0);
    vostsockstop();
  });
  spawn("client", [&] {
    Begin();
    setintrhook(&Report);
    // The connect is interrupted while it waits in the queue, and goes on.
    InterruptAfter(800, GetCurrentTask());
    pc().clock().advance(600);
    int c = Dial("hook");
    EXPECT_GE(pc().clock().nowMs(), 1200u);
    close(c);
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, Open_CollapsesSeparatorRunsAndRefusesLongPaths) {
  writeFile("C:\\DIR\\SUB\\F.TXT", "found");
  spawn("app", [&] {
    Begin();
    int fd = open("C:\\/\\DIR//SUB\\\\/F.TXT", crt::kO_RDONLY | crt::kO_BINARY, 0);
    ASSERT_GE(fd, 0) << sockerrno();
    char buf[8] = {};
    EXPECT_EQ(read(fd, buf, 8), 5);
    close(fd);
    std::string longPath = "C:\\" + std::string(1021, 'A');
    ASSERT_EQ(longPath.size(), 1024u);
    EXPECT_EQ(open(longPath.c_str(), crt::kO_RDONLY, 0), -1);
    EXPECT_EQ(sockerrno(), vk::WSAEINVAL);
    EXPECT_EQ(S().vkdata.openFile, 0);
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, Errno_MapTable) {
  spawn("app", [&] {
    Begin();
    EXPECT_EQ(vostsockerrno(0), vk::VKE_REFUSEDTASK) << "no error yet reads as 1302";
    int s = socket(vk::VKAF_LOCAL, vk::VKSOCK_STREAM, 0);
    close(s);
    char c;
    EXPECT_EQ(recv(s, &c, 1, 0), -1);
    EXPECT_EQ(sockerrno(), kEBADF);
    SocketSet r;
    r.add(s);
    EXPECT_EQ(select(128, &r, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(sockerrno(), kEBADF) << "10009 maps to EBADF";
    SOCKADDR_LOCAL a = Address("none");
    int t = socket(vk::VKAF_LOCAL, vk::VKSOCK_STREAM, 0);
    EXPECT_EQ(connect(t, &a, sizeof a), -1);
    EXPECT_EQ(sockerrno(), vk::WSAENETUNREACH) << "the library's numbers pass unchanged";
    EXPECT_EQ(socket(vk::VKAF_INET, vk::VKSOCK_STREAM, 0), -1);
    EXPECT_EQ(sockerrno(), vk::WSAEAFNOSUPPORT);
    EXPECT_EQ(gethostname(&c, 1), -1);
    EXPECT_EQ(sockerrno(), vk::VKE_NOBACKEND);
    EXPECT_STREQ(inet_ntoa(inet_addr("10.1")), "10.0.0.1");
    vostsockstop();
  });
  run();
}

TEST_F(ClientTest, State_IsPerTask) {
  bool firstSet = false;
  spawn("one", [&] {
    Begin();
    setintrhook(&Retry);
    char c;
    recv(99, &c, 1, 0);
    firstSet = true;
    while (S().taskCount > 1) Yield();
    EXPECT_EQ(sockerrno(), kEBADF);
    EXPECT_EQ(setintrhook(nullptr), &Retry);
    vostsockstop();
  });
  spawn("two", [&] {
    Begin();
    while (!firstSet) Yield();
    EXPECT_EQ(sockerrno(), 0);
    EXPECT_EQ(setintrhook(nullptr), nullptr);
    vostsockstop();
  });
  run();
}

}  // namespace
}  // namespace pcv::sockclient
