#include <arpa/inet.h>

#include <string>

#include "socket/testing/vostsock_fixture.h"
#include "platform/user/user.h"

namespace pcv::vostsock::testing {
namespace {

using SelectTest = VostsockTest;

TEST_F(SelectTest, Select_ZeroTimeoutNothingReadyClearsSets) {
  spawn("app", [&] {
    Start();
    INT l = Listener("idle");
    INT p = VKSOCKET(VKAF_PSEUDO, VKSOCK_STREAM, 0);
    SocketSet r, w, e;
    r.add(l);
    r.add(p);
    w.add(p);
    e.add(l);
    TIMEVAL zero{0, 0};
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKSELECT(128, &r, &w, &e, &zero), 0);
    EXPECT_FALSE(r.any() || w.any() || e.any());
    EXPECT_LT(pc().clock().nowMs() - before, 10u) << "a pump, no wait";
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, Select_WakesWhenAnotherTaskSends) {
  INT watched = -1, other = -1;
  uint64_t sentAt = 0;
  spawn("server", [&] {
    Start();
    INT l = Listener("wake");
    watched = VKACCEPT(l, nullptr, nullptr);
    other = VKACCEPT(l, nullptr, nullptr);
    SocketSet r;
    r.add(watched);
    r.add(other);
    EXPECT_EQ(VKSELECT(128, &r, nullptr, nullptr, nullptr), 1);
    EXPECT_TRUE(r.has(watched));
    EXPECT_FALSE(r.has(other));
    EXPECT_LT(pc().clock().nowMs() - sentAt, 50u) << "woken, not polled by the 55 ms timer";
    VKCLEANUP();
  });
  spawn("client", [&] {
    Start();
    INT c1 = Connected("wake");
    INT c2 = Connected("wake");
    (void)c2;
    // Let the server go to sleep in its select first.
    pc().clock().advance(5000);
    win16::Yield();
    sentAt = pc().clock().nowMs();
    EXPECT_EQ(VKSEND(c1, "!", 1, 0), 1);
    while (S().taskCount > 1) win16::Yield();
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, Select_TimeoutEndsInVirtualTime) {
  spawn("app", [&] {
    Start();
    INT p = VKSOCKET(VKAF_PSEUDO, VKSOCK_STREAM, 0);
    SocketSet r;
    r.add(p);
    TIMEVAL t{2, 500000};
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKSELECT(p + 1, &r, nullptr, nullptr, &t), 0);
    uint64_t took = pc().clock().nowMs() - before;
    EXPECT_GE(took, 2500u);
    EXPECT_LT(took, 2500u + 60u) << "ended by the 55 ms timer after its deadline";
    EXPECT_FALSE(r.any());
    EXPECT_EQ(S().deadlineHead, -1) << "the waiter left the deadline list";
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, Select_TimeoutBeyond24DaysStillWaits) {
  spawn("app", [&] {
    Start();
    INT p = VKSOCKET(VKAF_PSEUDO, VKSOCK_STREAM, 0);
    // 24 days fits the tick count's signed distance; 30 days and the
    // largest time-out do not and wait without end.
    const TIMEVAL cases[] = {{24 * 86400, 0}, {30 * 86400, 999999}, {0x7FFFFFFF, 0}};
    for (const TIMEVAL& t : cases) {
      SocketSet r;
      r.add(p);
      InterruptAfter(3000, GetCurrentTask());
      uint64_t before = pc().clock().nowMs();
      EXPECT_EQ(VKSELECT(p + 1, &r, nullptr, nullptr, &t), -1) << t.tv_sec;
      EXPECT_EQ(VKGETERRNO(), VKE_INTERRUPTED) << t.tv_sec;
      EXPECT_GE(pc().clock().nowMs() - before, 3000u) << t.tv_sec;
    }
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, Ioctl_NullArgumentRefusedForEveryKind) {
  writeFile("C:\\ANY.TXT", "x");
  spawn("app", [&] {
    Start();
    const INT sockets[] = {VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0),
                           VKSOCKET(VKAF_PSEUDO, VKSOCK_STREAM, 0), VKOPEN("C:\\ANY.TXT", 0, 0)};
    const DWORD requests[] = {VKFIONBIO, VKSIOCSOWNER, VKFIONREAD};
    for (INT s : sockets) {
      ASSERT_GE(s, 0);
      for (DWORD req : requests) {
        EXPECT_EQ(VKIOCTLSOCKET(s, static_cast<LONG>(req), nullptr), -1) << s << " " << req;
        EXPECT_EQ(VKGETERRNO(), WSAEFAULT);
      }
    }
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, Select_ClosedSocketFails10009) {
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    VKCLOSESOCKET(s);
    SocketSet r;
    r.add(s);
    TIMEVAL zero{0, 0};
    EXPECT_EQ(VKSELECT(128, &r, nullptr, nullptr, &zero), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEBADF);
    // The except set is not checked.
    SocketSet e;
    e.add(s);
    EXPECT_EQ(VKSELECT(128, nullptr, nullptr, &e, &zero), 0);
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, Select_CountCappedAndLaterWordsIgnored) {
  spawn("app", [&] {
    Start();
    // 40 sockets so that one lies in the second word.
    INT last = -1;
    for (int i = 0; i < 40; ++i) last = VKSOCKET(VKAF_PSEUDO, VKSOCK_STREAM, 0);
    INT l = Listener("count");
    ASSERT_GE(l, 32);
    INT c = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    NonBlocking(c);
    SOCKADDR_LOCAL a = Address("count");
    VKCONNECT(c, &a, sizeof a);  // queued: the listener is readable
    TIMEVAL zero{0, 0};
    SocketSet r;
    r.add(l);
    r.w[3] = 0x80000000u;  // socket 127 is free: beyond the count it is not looked at
    EXPECT_EQ(VKSELECT(32, &r, nullptr, nullptr, &zero), 0);
    EXPECT_EQ(r.w[1], 1u << (l - 32)) << "words beyond the count are left as they were";
    EXPECT_EQ(r.w[3], 0x80000000u);
    r.clear();
    r.add(l);
    r.w[3] = 0x80000000u;
    EXPECT_EQ(VKSELECT(200, &r, nullptr, nullptr, &zero), -1) << "200 counts as 128";
    r.w[3] = 0;
    r.add(l);
    EXPECT_EQ(VKSELECT(200, &r, nullptr, nullptr, &zero), 1);
    EXPECT_TRUE(r.has(l));
    (void)last;
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, Pseudo_BlockingCallsWaitUntilInterrupted) {
  spawn("app", [&] {
    Start();
    INT p = VKSOCKET(VKAF_PSEUDO, VKSOCK_STREAM, 0);
    char buf[4];
    NonBlocking(p);
    EXPECT_EQ(VKRECV(p, buf, 4, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    NonBlocking(p, false);
    InterruptAfter(3000, GetCurrentTask());
    EXPECT_EQ(VKSEND(p, "x", 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_INTERRUPTED);
    EXPECT_GE(pc().clock().nowMs(), 3000u);
    EXPECT_EQ(VKBIND(p, nullptr, 0), 0);
    EXPECT_EQ(VKCLOSESOCKET(p), 0);
    EXPECT_EQ(S().sockets[p].kind, KIND_FREE);
    EXPECT_EQ(S().vkdata.openPseudo, 0);
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, Fcntl_NonBlockingFlagRoundTrip) {
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    EXPECT_EQ(VKFCNTL(s, 3, 0), 0);
    EXPECT_EQ(VKFCNTL(s, 4, 4), 0);
    EXPECT_EQ(VKFCNTL(s, 3, 0), 4);
    EXPECT_EQ(VKFCNTL(s, 4, 0), 0);
    EXPECT_EQ(VKFCNTL(s, 3, 0), 0);
    EXPECT_EQ(VKFCNTL(s, 4, 2), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEINVAL);
    EXPECT_EQ(VKFCNTL(s, 9, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEINVAL);
    DWORD v = 0;
    EXPECT_EQ(VKIOCTLSOCKET(s, 0x1234, &v), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_IOCTL);
    EXPECT_EQ(VKSETSOCKOPT(s, VKSOL_SOCKET, 0x1003, &v, 2), 0);
    EXPECT_EQ(VKSETSOCKOPT(s, VKSOL_SOCKET, 4, &v, 2), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENOPROTOOPT);
    VKCLEANUP();
  });
  run();
}

TEST_F(SelectTest, InetAddr_MatchesHostParser) {
  spawn("app", [&] {
    win16::LoadLibrary("VOSTSOCK.DLL");
    const char* texts[] = {"10.1",        "0x7f.1",      "010.0.0.1",   "1.2.3.4",
                           "255.255.255.255", "1.2.3.4.5", "",         "1.2.3.4 ",
                           "1.2.3.4\tx",  "1.2.300",     "1.70000",     "1.0x1000000",
                           "4294967295",  "4294967296",  "08",          "0x",
                           "1..2",        "1.2.",        " 1.2.3.4",    "0xffffffff",
                           "127.1",       "1.2.3.256",   "0X1F.077.9.0xa", "abc"};
    for (const char* t : texts) {
      in_addr host{};
      DWORD expect = inet_aton(t, &host) ? host.s_addr : 0xFFFFFFFFu;
      EXPECT_EQ(VKINET_ADDR(t), expect) << '"' << t << '"';
    }
    EXPECT_EQ(VKINET_ADDR("10.1"), VKHTONL(0x0A000001));
    for (DWORD a : {0u, 0x0100007Fu, 0xFFFFFFFFu, 0x0A01A8C0u}) {
      in_addr in{};
      in.s_addr = a;
      EXPECT_EQ(std::string(VKINET_NTOA(a)), inet_ntoa(in));
    }
    EXPECT_EQ(VKHTONS(0x1234), 0x3412);
    EXPECT_EQ(VKNTOHL(0x12345678u), 0x78563412u);
  });
  run();
}

}  // namespace
}  // namespace pcv::vostsock::testing
