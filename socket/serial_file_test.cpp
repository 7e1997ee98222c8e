#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/comm/comm.h"
#include "platform/comm/comm_host.h"
#include "platform/crt/io.h"
#include "platform/user/user.h"
#include "socket/testing/vostsock_fixture.h"

namespace pcv::vostsock::testing {
namespace {

constexpr INT kBinWrite = crt::kO_WRONLY | crt::kO_CREAT | crt::kO_TRUNC | crt::kO_BINARY;
constexpr INT kBinRead = crt::kO_RDONLY | crt::kO_BINARY;

class SerialTest : public VostsockTest {
 protected:
  // COM2 is the far end of a pty pair; the test plays the peer on the
  // near end.  The far end is opened by the port, not kept open here.
  void SetUp() override {
    int far = -1;
    char name[128];
    ASSERT_EQ(openpty(&master_, &far, name, nullptr, nullptr), 0);
    ::close(far);
    slave_ = name;
    VostsockTest::SetUp();
  }
  void TearDown() override {
    VostsockTest::TearDown();
    ::close(master_);
  }
  void configure(PcConfig& c) override { c.settings["COM2"] = slave_; }

  // What the port sent, waiting up to two seconds for `want` bytes.
  std::string ReadMaster(size_t want) {
    std::string got(want, '\0');
    size_t n = 0;
    for (pollfd p{master_, POLLIN, 0}; n < want && poll(&p, 1, 2000) > 0;) {
      ssize_t r = ::read(master_, got.data() + n, want - n);
      if (r <= 0) break;
      n += static_cast<size_t>(r);
    }
    got.resize(n);
    return got;
  }
  void WriteMaster(const std::string& s) { ASSERT_EQ(write(master_, s.data(), s.size()), ssize_t(s.size())); }
  // Receives until `want` bytes came.
  static std::string Receive(INT s, size_t want) {
    std::string got;
    while (got.size() < want) {
      char buf[64];
      INT r = VKRECV(s, buf, sizeof buf, 0);
      if (r <= 0) break;
      got.append(buf, static_cast<size_t>(r));
    }
    return got;
  }
  static void Line(INT s, BYTE code[2], WORD* flags) {
    BYTE rec[17] = {};
    ASSERT_EQ(VKIOCTLSOCKET(s, static_cast<LONG>(VKTIOCGETP), reinterpret_cast<DWORD*>(rec)), 0);
    code[0] = rec[0];
    code[1] = rec[1];
    *flags = MAKEWORD(rec[4], rec[5]);
  }

  int master_ = -1;
  std::string slave_;
};

TEST_F(SerialTest, Serial_BytesBothWaysAndLineSettings) {
  spawn("term", [&] {
    Start();
    INT s = VKOPEN("com2", 0, 0);
    ASSERT_GE(s, 0) << VKGETERRNO();
    EXPECT_EQ(S().sockets[s].kind, KIND_SERIAL);
    EXPECT_EQ(S().vkdata.openSerial, 1);
    int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    comm::host::LineSettings line;
    ASSERT_TRUE(comm::host::GetLine(fd, &line));
    close(fd);
    EXPECT_EQ(line.rate, 9600u);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parity, 0);
    EXPECT_FALSE(line.twoStopBits);
    BYTE code[2];
    WORD flags;
    Line(s, code, &flags);
    EXPECT_EQ(code[0], 13);
    EXPECT_EQ(code[1], 13);
    EXPECT_EQ(flags, 0x20);

    WriteMaster("ping");
    EXPECT_EQ(Receive(s, 4), "ping");
    EXPECT_EQ(VKSEND(s, "pong", 4, 0), 4);
    EXPECT_EQ(ReadMaster(4), "pong");

    // Set 19200, seven data bits, even parity, two stop bits.
    BYTE rec[17] = {14, 0, 0, 0, 0x40 | 0x01, 0};
    ASSERT_EQ(VKIOCTLSOCKET(s, static_cast<LONG>(VKTIOCSETP), reinterpret_cast<DWORD*>(rec)), 0);
    Line(s, code, &flags);
    EXPECT_EQ(code[0], 14);
    EXPECT_EQ(flags, 0x40);
    BYTE back[17] = {13, 0, 0, 0, 0x20, 0};
    ASSERT_EQ(VKIOCTLSOCKET(s, static_cast<LONG>(VKTIOCSETP), reinterpret_cast<DWORD*>(back)), 0);
    Line(s, code, &flags);
    EXPECT_EQ(code[0], 13);
    EXPECT_EQ(flags, 0x20);
    DWORD space = 0;
    EXPECT_EQ(VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONSPACE), &space), 0);
    EXPECT_EQ(space, 4096u);
    EXPECT_EQ(VKBIND(s, nullptr, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENOTSOCK);
    EXPECT_EQ(VKCLOSESOCKET(s), 0);
    EXPECT_TRUE(S().serialList.empty());
    EXPECT_EQ(S().vkdata.openSerial, 0);
    VKCLEANUP();
  });
  run();
}

TEST_F(SerialTest, Serial_ReceiveWaitsForBytesOrInterrupt) {
  std::thread late;
  spawn("term", [&] {
    Start();
    INT s = VKOPEN("@COM2:", 0, 0);
    ASSERT_GE(s, 0) << VKGETERRNO();
    late = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      WriteMaster("late");
    });
    EXPECT_EQ(Receive(s, 4), "late");
    late.join();
    DWORD on = 1;
    VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
    char c;
    EXPECT_EQ(VKRECV(s, &c, 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAEWOULDBLOCK);
    on = 0;
    VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONBIO), &on);
    InterruptAfter(300, GetCurrentTask());
    EXPECT_EQ(VKRECV(s, &c, 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_INTERRUPTED);
    VKCLEANUP();
  });
  run();
}

TEST_F(SerialTest, Serial_LineErrorKeepsBytesReadBeforeIt) {
  spawn("term", [&] {
    Start();
    INT s = VKOPEN("COM2", 0, 0);
    ASSERT_GE(s, 0);
    WriteMaster("abc");
    DWORD queued = 0;
    for (int i = 0; i < 200 && queued < 3; ++i) {
      VKIOCTLSOCKET(s, static_cast<LONG>(VKFIONREAD), &queued);
      if (queued < 3) usleep(5000);
    }
    ASSERT_EQ(queued, 3u);
    ASSERT_TRUE(comm::InjectLineError(2, CE_FRAME));
    WriteMaster("de");
    char buf[16];
    EXPECT_EQ(VKRECV(s, buf, 16, 0), 3);
    EXPECT_EQ(std::string(buf, 3), "abc");
    EXPECT_EQ(VKRECV(s, buf, 16, 0), -1);
    EXPECT_EQ(VKGETERRNO(), 1504);
    EXPECT_EQ(Receive(s, 2), "de");
    VKCLEANUP();
  });
  run();
}

TEST_F(SerialTest, Serial_WaitSleepsRightAfterATransfer) {
  spawn("term", [&] {
    Start();
    INT s = VKOPEN("COM2", 0, 0);
    ASSERT_GE(s, 0) << VKGETERRNO();
    WriteMaster("a");
    EXPECT_EQ(Receive(s, 1), "a");
    // Just after a transfer the wait still sleeps between its 55 ms looks
    // rather than pumping without end.
    uint64_t switches = pc().scheduler().switches();
    InterruptAfter(400, GetCurrentTask());
    char c;
    EXPECT_EQ(VKRECV(s, &c, 1, 0), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_INTERRUPTED);
    EXPECT_LT(pc().scheduler().switches() - switches, 100u);
    VKCLEANUP();
  });
  run();
}

TEST_F(SerialTest, Serial_SendWaitsForRoomInAFullQueue) {
  spawn("term", [&] {
    Start();
    INT s = VKOPEN("COM2", 0, 0);
    ASSERT_GE(s, 0) << VKGETERRNO();
    // A break holds the transmit queue, so 4096 bytes fill it.
    ASSERT_EQ(VKIOCTLSOCKET(s, static_cast<LONG>(VKTIOCSBRK), nullptr), 0);
    std::string data(4096, 'q');
    EXPECT_EQ(VKSEND(s, data.data(), 4096, 0), 4096);
    int cid = S().sockets[s].serial.commId;
    pc().clock().after(300, [cid] { win16::ClearCommBreak(cid); });
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKSEND(s, "tail", 4, 0), 4) << "a full queue is no line error";
    EXPECT_GE(pc().clock().nowMs() - before, 300u);
    EXPECT_EQ(ReadMaster(4100), data + "tail");
    VKCLEANUP();
  });
  run();
}

TEST_F(SerialTest, Open_PortClosedAgainWhenItsLineCannotBeSet) {
  spawn("term", [&] {
    Start();
    comm::RefuseNextSetting(2);
    EXPECT_EQ(VKOPEN("COM2", 0, 0), -1);
    EXPECT_EQ(VKGETERRNO(), 5);
    EXPECT_TRUE(S().serialList.empty());
    INT s = VKOPEN("COM2", 0, 0);
    EXPECT_GE(s, 0) << "the port was not left open: " << VKGETERRNO();
    VKCLEANUP();
  });
  run();
}

TEST_F(SerialTest, Open_NamesThatAreNoPort) {
  writeFile("C:\\COMMAND.LOG", "not a port");
  spawn("app", [&] {
    Start();
    struct {
      const char* path;
      INT error;  // 0: opens as a file
    } cases[] = {{"@LPT1", WSAEINVAL}, {"@command.log", WSAEINVAL}, {"C:\\COMMAND.LOG", 0},
                 {"command.log", 0},   {"COM2X", crt::kENOENT}};
    for (auto c : cases) {
      INT s = VKOPEN(c.path, kBinRead, 0);
      if (c.error) {
        EXPECT_EQ(s, -1) << c.path;
        EXPECT_EQ(VKGETERRNO(), c.error) << c.path;
      } else {
        ASSERT_GE(s, 0) << c.path << " " << VKGETERRNO();
        EXPECT_EQ(S().sockets[s].kind, KIND_FILE) << c.path;
        char buf[16] = {};
        EXPECT_EQ(VKRECV(s, buf, 16, 0), 10);
        EXPECT_EQ(std::string(buf), "not a port");
        VKCLOSESOCKET(s);
      }
    }
    VKCLEANUP();
  });
  run();
}

using FileTest = VostsockTest;

TEST_F(FileTest, File_WriteReadAndErrors) {
  spawn("app", [&] {
    Start();
    INT w = VKOPEN("C:\\OUT.BIN", kBinWrite, crt::kS_IREAD | crt::kS_IWRITE);
    ASSERT_GE(w, 0) << VKGETERRNO();
    EXPECT_EQ(S().vkdata.openFile, 1);
    EXPECT_EQ(VKSEND(w, "hello\nworld", 11, 0), 11);
    DWORD space = 0;
    EXPECT_EQ(VKIOCTLSOCKET(w, static_cast<LONG>(VKFIONSPACE), &space), 0);
    EXPECT_EQ(space, 32000u);
    EXPECT_EQ(VKIOCTLSOCKET(w, static_cast<LONG>(VKFIONREAD), &space), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENOTSOCK);
    EXPECT_EQ(VKFCNTL(w, 3, 0), -1);
    EXPECT_EQ(VKGETERRNO(), WSAENOTSOCK);
    EXPECT_EQ(readFile("C:\\OUT.BIN"), "hello\nworld") << "on the disk before the close";
    EXPECT_EQ(VKCLOSESOCKET(w), 0);
    EXPECT_EQ(S().vkdata.openFile, 0);

    INT r = VKOPEN("C:\\OUT.BIN", kBinRead, 0);
    ASSERT_GE(r, 0);
    char buf[32];
    EXPECT_EQ(VKRECV(r, buf, 32, 0), 11);
    EXPECT_EQ(VKRECV(r, buf, 32, 0), 0);
    EXPECT_EQ(VKSEND(r, "x", 1, 0), -1) << "opened for reading";
    EXPECT_NE(VKGETERRNO(), 0);
    VKCLOSESOCKET(r);

    EXPECT_EQ(VKOPEN("C:\\MISSING.TXT", kBinRead, 0), -1);
    EXPECT_EQ(VKGETERRNO(), crt::kENOENT);
    VKCLEANUP();
  });
  run();
}

TEST_F(FileTest, File_LongExtensionFallsBackInLastComponentOnly) {
  writeFile("C:\\LOGS\\TRACE.LOG", "short");
  writeFile("C:\\X.Y\\L", "wrong file");
  spawn("app", [&] {
    Start();
    INT s = VKOPEN("C:\\LOGS\\TRACE.LOGS", kBinRead, 0);
    ASSERT_GE(s, 0) << VKGETERRNO();
    char buf[16] = {};
    EXPECT_EQ(VKRECV(s, buf, 16, 0), 5);
    EXPECT_EQ(std::string(buf), "short");
    VKCLOSESOCKET(s);
    // The last dot is in a folder's name: "Y\LOG" is no extension to cut.
    EXPECT_EQ(VKOPEN("C:\\X.Y\\LOG", kBinRead, 0), -1);
    EXPECT_EQ(VKGETERRNO(), crt::kENOENT);
    // An open that creates is never tried under the shorter name: that
    // would empty TRACE.LOG.
    EXPECT_EQ(VKOPEN("C:\\LOGS\\TRACE.LOG*", kBinWrite, crt::kS_IREAD | crt::kS_IWRITE), -1);
    EXPECT_EQ(VKGETERRNO(), crt::kENOENT);
    VKCLEANUP();
  });
  run();
  EXPECT_EQ(readFile("C:\\LOGS\\TRACE.LOG"), "short");
}

TEST_F(FileTest, Select_MixedKindsWithTimeout) {
  writeFile("C:\\DATA.TXT", "x");
  spawn("app", [&] {
    Start();
    INT f = VKOPEN("C:\\DATA.TXT", kBinRead, 0);
    INT p = VKSOCKET(VKAF_PSEUDO, VKSOCK_STREAM, 0);
    INT l = Listener("mixed");
    SocketSet r, w;
    r.add(f);
    r.add(p);
    r.add(l);
    w.add(p);
    TIMEVAL t{1, 0};
    uint64_t before = pc().clock().nowMs();
    EXPECT_EQ(VKSELECT(128, &r, &w, nullptr, &t), 1);
    EXPECT_LT(pc().clock().nowMs() - before, 10u) << "a file is always ready";
    SocketSet want;
    want.add(f);
    EXPECT_EQ(std::memcmp(&r, &want, sizeof r), 0);
    EXPECT_FALSE(w.any());
    // Without the file only the time-out ends it.
    r.clear();
    r.add(p);
    r.add(l);
    before = pc().clock().nowMs();
    EXPECT_EQ(VKSELECT(128, &r, nullptr, nullptr, &t), 0);
    EXPECT_GE(pc().clock().nowMs() - before, 1000u);
    VKCLEANUP();
  });
  run();
}

}  // namespace
}  // namespace pcv::vostsock::testing
