#include <numeric>
#include <string>
#include <vector>

#include "socket/testing/vostsock_fixture.h"

namespace pcv::vostsock::testing {
namespace {

using LocalTest = VostsockTest;

TEST_F(LocalTest, Connect_UnboundNameFailsAtOnce) {
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = Address("nobody");
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKCONNECT(s, &a, sizeof a), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENETUNREACH);
    EXPECT_EQ(pc().clock().nowMs(), before);
    // A listener's name is matched byte for byte: case counts.
    INT l = Listener("Service");
    a = Address("service");
    EXPECT_EQ(VKCONNECT(s, &a, sizeof a), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENETUNREACH);
    EXPECT_EQ(VKCONNECT(l, &a, sizeof a), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_STATE);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Connect_SixthOnFullQueueTimesOut) {
  spawn("app", [&] {
    Start();
    INT l = Listener("busy");
    SOCKADDR_LOCAL a = Address("busy");
    for (int i = 0; i < 5; ++i) {
      INT c = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
      NonBlocking(c);
      EXPECT_EQ(VKCONNECT(c, &a, sizeof a), -1);
      EXPECT_EQ(VKGETERRNO(), WSAEINPROGRESS);
      // Asking again keeps the same queue entry.
      EXPECT_EQ(VKCONNECT(c, &a, sizeof a), -1);
      EXPECT_EQ(VKGETERRNO(), WSAEINPROGRESS);
    }
    EXPECT_TRUE(S().readable.has(l));
    INT sixth = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    EXPECT_EQ(VKCONNECT(sixth, &a, sizeof a), -1);
    EXPECT_EQ(VKGETERRNO(), WSAETIMEDOUT);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Send_FillsPeerBufferThenWaitsForItToEmpty) {
  std::vector<char> data(1500);
  std::iota(data.begin(), data.end(), 0);
  bool readerMayRead = false;
  uint64_t secondSendDone = 0, drained = 0;
  spawn("server", [&] {
    Start();
    INT l = Listener("fill");
    INT n = VKACCEPT(l, nullptr, nullptr);
    ASSERT_GE(n, 0);
    while (!readerMayRead) win16::Yield();
    std::vector<char> got(2000);
    EXPECT_EQ(VKRECV(n, got.data(), 600, 0), 600);
    EXPECT_EQ(secondSendDone, 0u) << "a partly read buffer does not wake the sender";
    EXPECT_EQ(VKRECV(n, got.data() + 600, 2000, 0), 424);
    drained = pc().clock().nowMs() + 1;
    EXPECT_EQ(VKRECV(n, got.data() + 1024, 2000, 0), 476);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
    VKCLEANUP();
  });
  spawn("client", [&] {
    Start();
    INT c = Connected("fill");
    EXPECT_EQ(VKSEND(c, data.data(), 1500, 0), 1024);
    EXPECT_FALSE(S().writable.has(c));
    NonBlocking(c);
    EXPECT_EQ(VKSEND(c, data.data() + 1024, 476, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    NonBlocking(c, false);
    DWORD space = 99;
    EXPECT_EQ(VKIOCTLSOCKET(c, static_cast<LONG>(VKFIONSPACE), &space), 0);
    EXPECT_EQ(space, 0u);
    readerMayRead = true;
    EXPECT_EQ(VKSEND(c, data.data() + 1024, 476, 0), 476);
    secondSendDone = pc().clock().nowMs() + 1;
    EXPECT_NE(drained, 0u);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Close_PeerStillReadsBufferedBytesThenEnd) {
  bool closed = false;
  spawn("server", [&] {
    Start();
    INT l = Listener("eof");
    INT n = VKACCEPT(l, nullptr, nullptr);
    EXPECT_EQ(VKSEND(n, "hello", 5, 0), 5);
    EXPECT_EQ(VKCLOSESOCKET(n), 0);
    closed = true;
    VKCLEANUP();
  });
  spawn("client", [&] {
    Start();
    INT c = Connected("eof");
    while (!closed) win16::Yield();
    char buf[16] = {};
    EXPECT_TRUE(S().readable.has(c));
    EXPECT_EQ(VKRECV(c, buf, 3, VKMSG_PEEK), 3);
    EXPECT_EQ(VKRECV(c, buf, 16, 0), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    EXPECT_EQ(VKRECV(c, buf, 16, 0), 0);
    EXPECT_EQ(VKRECV(c, buf, 16, 0), 0);
    EXPECT_EQ(VKSEND(c, "x", 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENOTCONN);
    DWORD space = 0;
    EXPECT_EQ(VKIOCTLSOCKET(c, static_cast<LONG>(VKFIONSPACE), &space), 0);
    EXPECT_EQ(space, 1u);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Recv_PeekThenReceiveGiveSameBytes) {
  spawn("server", [&] {
    Start();
    INT l = Listener("peek");
    INT n = VKACCEPT(l, nullptr, nullptr);
    char a[8] = {}, b[8] = {};
    EXPECT_EQ(VKRECV(n, a, 8, VKMSG_PEEK), 6);
    DWORD unread = 0;
    EXPECT_EQ(VKIOCTLSOCKET(n, static_cast<LONG>(VKFIONREAD), &unread), 0);
    EXPECT_EQ(unread, 6u);
    EXPECT_EQ(VKRECV(n, b, 8, 0), 6);
    EXPECT_EQ(std::string(a, 6), std::string(b, 6));
    EXPECT_EQ(std::string(b, 6), "abcdef");
    VKCLEANUP();
  });
  spawn("client", [&] {
    Start();
    INT c = Connected("peek");
    EXPECT_EQ(VKSEND(c, "abcdef", 6, 0), 6);
    char x;
    EXPECT_EQ(VKRECV(c, &x, 1, 0), 0);  // the server's end closes
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Names_AcceptedSocketReportsListenerName) {
  spawn("server", [&] {
    Start();
    INT l = Listener("/tmp/.X11-unix/X0");
    SOCKADDR_LOCAL from{};
    INT len = 4;
    INT n = VKACCEPT(l, &from, &len);
    ASSERT_GE(n, 0);
    EXPECT_EQ(len, 4) << "truncated to the caller's length";
    EXPECT_EQ(std::string(from.name, 2), "/t");
    SOCKADDR_LOCAL peer{};
    len = sizeof peer;
    EXPECT_EQ(VKGETPEERNAME(n, &peer, &len), 0);
    EXPECT_EQ(len, 110);
    EXPECT_EQ(peer.family, VKAF_LOCAL);
    EXPECT_STREQ(peer.name, "/tmp/.X11-unix/X0");
    char c;
    EXPECT_EQ(VKRECV(n, &c, 1, 0), 0);
    VKCLEANUP();
  });
  spawn("client", [&] {
    Start();
    INT c = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL mine = Address("client-side");
    EXPECT_EQ(VKBIND(c, &mine, sizeof mine), 0);
    SOCKADDR_LOCAL a = Address("/tmp/.X11-unix/X0");
    ASSERT_EQ(VKCONNECT(c, &a, sizeof a), 0);
    SOCKADDR_LOCAL got{};
    INT len = sizeof got;
    EXPECT_EQ(VKGETSOCKNAME(c, &got, &len), 0);
    EXPECT_STREQ(got.name, "/tmp/.X11-unix/X0") << "the listener's name, not the own";
    INT unbound = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    EXPECT_EQ(VKGETSOCKNAME(unbound, &got, &len), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENOTCONN);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Close_ListenerKeptUntilItsConnectionsClose) {
  spawn("app", [&] {
    Start();
    INT l = Listener("keep");
    INT c = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    NonBlocking(c);
    SOCKADDR_LOCAL a = Address("keep");
    EXPECT_EQ(VKCONNECT(c, &a, sizeof a), -1);
    INT n = VKACCEPT(l, nullptr, nullptr);
    ASSERT_GE(n, 0);
    EXPECT_EQ(VKCONNECT(c, &a, sizeof a), 0);
    EXPECT_EQ(VKCLOSESOCKET(l), 0);
    EXPECT_EQ(S().sockets[l].kind, KIND_LOCAL);
    INT other = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    EXPECT_NE(other, l);
    EXPECT_EQ(VKCONNECT(other, &a, sizeof a), -1) << "a closed listener is not found";
    EXPECT_EQ(VKGETERRNO(), WSAENETUNREACH);
    EXPECT_EQ(VKCLOSESOCKET(n), 0);
    EXPECT_EQ(S().sockets[l].kind, KIND_LOCAL);
    EXPECT_EQ(VKCLOSESOCKET(c), 0);
    EXPECT_EQ(S().sockets[l].kind, KIND_FREE);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Close_QueuedConnectorLeavesQueue) {
  spawn("app", [&] {
    Start();
    INT l = Listener("stale");
    NonBlocking(l);
    INT c = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    NonBlocking(c);
    SOCKADDR_LOCAL a = Address("stale");
    EXPECT_EQ(VKCONNECT(c, &a, sizeof a), -1);
    EXPECT_EQ(VKCLOSESOCKET(c), 0);
    EXPECT_FALSE(S().readable.has(l));
    INT reused = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    EXPECT_EQ(reused, c) << "the number is taken again";
    EXPECT_EQ(VKACCEPT(l, nullptr, nullptr), -1) << "and is not taken for a connection";
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Close_ListenerWakesWaitingConnectors) {
  INT l = -1;
  bool queued = false;
  spawn("server", [&] {
    Start();
    l = Listener("gone");
    while (!queued) win16::Yield();
    EXPECT_EQ(VKCLOSESOCKET(l), 0);
    while (S().taskCount > 1) win16::Yield();
    VKCLEANUP();
  });
  spawn("client", [&] {
    Start();
    while (l < 0) win16::Yield();
    INT c = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = Address("gone");
    queued = true;
    // Left unwoken, the connect would wait until this interrupt.
    InterruptAfter(5000, win16::GetCurrentTask());
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKCONNECT(c, &a, sizeof a), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENETUNREACH);
    EXPECT_LT(pc().clock().nowMs() - before, 5000u);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Shutdown_LinkGoesWithThePeersClose) {
  spawn("app", [&] {
    Start();
    INT l = Listener("half");
    auto [c, n] = AcceptedPair(l, "half");
    EXPECT_EQ(VKSHUTDOWN(c, 1), 0);
    EXPECT_EQ(VKCLOSESOCKET(n), 0);
    // The number of the closed end is taken by an unrelated connection.
    auto [c2, n2] = AcceptedPair(l, "half");
    ASSERT_TRUE(c2 == n || n2 == n) << "the freed number is taken again";
    EXPECT_EQ(VKSEND(c, "x", 1, 0), -1) << "nothing lands in the new connection";
    EXPECT_EQ(VKGETERRNO(), WSAENOTCONN);
    EXPECT_EQ(S().sockets[n].local.count, 0);
    InterruptAfter(5000, win16::GetCurrentTask());
    char b;
    EXPECT_EQ(VKRECV(c, &b, 1, 0), 0) << "end of stream, not a wait";
    // Closing it leaves the new connection alone and counts once.
    EXPECT_EQ(VKCLOSESOCKET(c), 0);
    EXPECT_FALSE(S().sockets[c2].local.closed);
    EXPECT_FALSE(S().sockets[n2].local.closed);
    EXPECT_EQ(S().sockets[l].local.openConnections, 1);
    EXPECT_EQ(VKSEND(c2, "ok", 2, 0), 2);
    NonBlocking(n2);
    EXPECT_EQ(VKRECV(n2, &b, 1, 0), 1);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Connect_QueuedInOneListenerAtATime) {
  spawn("app", [&] {
    Start();
    INT one = Listener("one");
    INT two = Listener("two");
    NonBlocking(two);
    INT c = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    NonBlocking(c);
    SOCKADDR_LOCAL a1 = Address("one"), a2 = Address("two");
    EXPECT_EQ(VKCONNECT(c, &a1, sizeof a1), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEINPROGRESS);
    EXPECT_EQ(VKCONNECT(c, &a2, sizeof a2), -1) << "still the first connect in progress";
    EXPECT_EQ(VKGETERRNO(), WSAEINPROGRESS);
    EXPECT_FALSE(S().readable.has(two));
    INT n = VKACCEPT(one, nullptr, nullptr);
    ASSERT_GE(n, 0);
    EXPECT_EQ(VKACCEPT(two, nullptr, nullptr), -1) << "the second listener takes nothing over";
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    EXPECT_EQ(S().sockets[c].local.peer, n);
    EXPECT_EQ(VKSEND(c, "hi", 2, 0), 2);
    char b[2];
    NonBlocking(n);
    EXPECT_EQ(VKRECV(n, b, 2, 0), 2);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Send_NothingToSendReturnsAtOnceOnAFullPeer) {
  bool done = false;
  spawn("reader", [&] {
    Start();
    INT l = Listener("zero");
    INT n = VKACCEPT(l, nullptr, nullptr);
    EXPECT_GE(n, 0);
    while (!done) win16::Yield();
    VKCLEANUP();
  });
  spawn("writer", [&] {
    Start();
    INT c = Connected("zero");
    std::vector<char> fill(kLocalBufferSize, 'f');
    ASSERT_EQ(VKSEND(c, fill.data(), kLocalBufferSize, 0), kLocalBufferSize);
    // Waiting for room it does not need would last until this interrupt.
    InterruptAfter(5000, win16::GetCurrentTask());
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKSEND(c, fill.data(), 0, 0), 0);
    EXPECT_EQ(pc().clock().nowMs(), before);
    done = true;
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Accept_NotListeningFails1305) {
  spawn("app", [&] {
    Start();
    INT s = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
    SOCKADDR_LOCAL a = Address("zero");
    VKBIND(s, &a, sizeof a);
    EXPECT_EQ(VKLISTEN(s, 0x100), 0);  // low byte 0: not marked
    EXPECT_EQ(VKACCEPT(s, nullptr, nullptr), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_STATE);
    SOCKADDR_LOCAL inet{};
    inet.family = VKAF_INET;
    EXPECT_EQ(VKBIND(s, &inet, sizeof inet), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEAFNOSUPPORT);
    EXPECT_EQ(VKSEND(s, "x", -1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEINVAL);
    EXPECT_EQ(VKSOCKET(VKAF_INET, VKSOCK_STREAM, 0), -1) << "no network back end";
    EXPECT_EQ(VKGETERRNO(), WSAEAFNOSUPPORT);
    VKCLEANUP();
  });
  run();
}

TEST_F(LocalTest, Stream_ManyBytesArriveInOrder) {
  constexpr int kTotal = 200000;
  std::vector<char> sent(kTotal), got;
  for (int i = 0; i < kTotal; ++i) sent[i] = static_cast<char>(i * 7 + (i >> 9));
  spawn("reader", [&] {
    Start();
    INT l = Listener("stream");
    INT n = VKACCEPT(l, nullptr, nullptr);
    char buf[700];
    for (;;) {
      INT r = VKRECV(n, buf, sizeof buf, 0);
      ASSERT_GE(r, 0);
      if (r == 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    VKCLEANUP();
  });
  spawn("writer", [&] {
    Start();
    INT c = Connected("stream");
    int off = 0, size = 1;
    while (off < kTotal) {
      int n = std::min(size, kTotal - off);
      INT w = VKSEND(c, sent.data() + off, static_cast<INT>(n), 0);
      ASSERT_GT(w, 0);
      off += w;
      size = size * 3 % 2047 + 1;
    }
    VKCLOSESOCKET(c);
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(got, sent);
}


// A listener closed while a connection made through it is still open stays
// allocated, also after the task that made it has ended: its name is the
// library's, and the connection still answers with it.  Once every socket
// of the session is closed, the global heap is as it was before.
TEST_F(LocalTest, Session_ListenerOutlivingItsTaskAndHeapAsBefore) {
  auto session = [&] {
    HTASK server = spawn("server", [&] {
      Start();
      INT l = Listener("kept");
      EXPECT_GE(VKACCEPT(l, nullptr, nullptr), 0) << VKGETERRNO();
      // A second bind replaces the name block.
      INT spare = VKSOCKET(VKAF_LOCAL, VKSOCK_STREAM, 0);
      SOCKADDR_LOCAL a = Address("spare-1"), b = Address("spare-2");
      EXPECT_EQ(VKBIND(spare, &a, sizeof a), 0);
      EXPECT_EQ(VKBIND(spare, &b, sizeof b), 0);
      VKCLEANUP();  // the listener is only marked closed
    });
    spawn("client", [&, server] {
      Start();
      INT c = Connected("kept");
      while (IsTask(server)) Yield();
      SOCKADDR_LOCAL peer{};
      INT length = sizeof peer;
      EXPECT_EQ(VKGETPEERNAME(c, &peer, &length), 0) << VKGETERRNO();
      EXPECT_STREQ(peer.name, "kept");
      char buf[4];
      EXPECT_EQ(VKRECV(c, buf, sizeof buf, 0), 0);
      EXPECT_EQ(VKCLOSESOCKET(c), 0);
      VKCLEANUP();
    });
    run();
  };
  session();  // the first one also loads the library and what it uses
  const auto before = GlobalBlocks();
  session();
  EXPECT_EQ(GlobalBlocks(), before);
}

}  // namespace
}  // namespace pcv::vostsock::testing
