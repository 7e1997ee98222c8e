// COMM over a pty pair: line settings on the host tty, bytes both ways,
// injected line errors.
#include "platform/comm/comm.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/comm/comm_host.h"
#include "testsupport/pc_fixture.h"

namespace {

using namespace win16;

class CommTest : public pcv::testing::PcFixture {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ptsname(master_);
    PcFixture::SetUp();
  }
  void TearDown() override {
    PcFixture::TearDown();
    if (master_ >= 0) close(master_);
  }
  void configure(pcv::PcConfig& c) override { c.settings["COM2"] = slave_; }

  // Reads from the master what the port sent, waiting up to two seconds.
  std::string ReadMaster(size_t want) {
    std::string got;
    while (got.size() < want) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buf[256];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // ReadComm until `want` bytes came (the pty hands them on asynchronously).
  std::string ReadPort(int cid, size_t want) {
    std::string got;
    for (int tries = 0; tries < 200 && got.size() < want; ++tries) {
      char buf[256];
      int n = ReadComm(cid, buf, sizeof buf);
      if (n > 0) got.append(buf, static_cast<size_t>(n));
      if (n <= 0) usleep(10000);
    }
    return got;
  }
  pcv::comm::host::LineSettings SlaveLine() {
    int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    pcv::comm::host::LineSettings l;
    EXPECT_TRUE(pcv::comm::host::GetLine(fd, &l));
    close(fd);
    return l;
  }

  int master_ = -1;
  std::string slave_;
};

TEST(DcbLayout, FieldsAtTheirBytes) {
  DCB d;
  std::memset(&d, 0, sizeof d);
  d.fBinary = 1;
  d.fDtrDisable = 1;
  d.fOutX = 1;
  d.fRtsflow = 1;
  auto* b = reinterpret_cast<const uint8_t*>(&d);
  EXPECT_EQ(b[0x0C], 0x81);
  EXPECT_EQ(b[0x0D], 0x41);
  d.BaudRate = CBR_9600;
  EXPECT_EQ(b[1], 0x16);
  EXPECT_EQ(b[2], 0xFF);
  EXPECT_EQ(offsetof(DCB, XoffLim), 0x12u);
  EXPECT_EQ(offsetof(DCB, EvtChar), 0x16u);
  EXPECT_EQ(offsetof(COMSTAT, cbOutQue), 3u);
}

TEST_F(CommTest, BuildCommDCB_Table) {
  struct Case {
    const char* text;
    int result;
    UINT baud;
    BYTE parity, size, stop;
    bool xon, hardware;
  };
  const Case cases[] = {
      {"COM1:9600,n,8,1", 0, 9600, NOPARITY, 8, ONESTOPBIT, false, false},
      {"com2:19200,E,7,2", 0, 19200, EVENPARITY, 7, TWOSTOPBITS, false, false},
      {"COM1:96,n,8,1", 0, 9600, NOPARITY, 8, ONESTOPBIT, false, false},
      {"COM1: 1200", 0, 1200, EVENPARITY, 7, ONESTOPBIT, false, false},  // MODE's defaults
      {"COM1:110", 0, 110, EVENPARITY, 7, TWOSTOPBITS, false, false},
      {"COM3:56000,o,8,1", 0, 56000, ODDPARITY, 8, ONESTOPBIT, false, false},
      {"COM4:128000,m,8,1.5", 0, CBR_128000, MARKPARITY, 8, ONE5STOPBITS, false, false},
      {"COM1:134,s,5,1", 0, 134, SPACEPARITY, 5, ONESTOPBIT, false, false},
      {"COM1:9600,n,8,1,x", 0, 9600, NOPARITY, 8, ONESTOPBIT, true, false},
      {"COM1:9600,n,8,1,p", 0, 9600, NOPARITY, 8, ONESTOPBIT, false, true},
      {"COM1", -1},
      {"COM1:", -1},
      {"COM0:9600", -1},
      {"COM10:9600", -1},
      {"LPT1:9600,n,8,1", -1},
      {"COMMAND.LOG", -1},
      {"COM1:9600,q,8,1", -1},
      {"COM1:9600,n,9,1", -1},
      {"COM1:9600,n,8,3", -1},
      {"COM1:20,n,8,1", -1},
      {"COM1:99999999,n,8,1", -1},
      {"COM1:9600,n,8,1,x,extra", -1},
  };
  for (const Case& c : cases) {
    DCB d;
    std::memset(&d, 0xEE, sizeof d);
    int r = BuildCommDCB(c.text, &d);
    EXPECT_EQ(r, c.result) << c.text;
    if (r != 0) continue;
    EXPECT_EQ(UINT(d.BaudRate), c.baud) << c.text;
    EXPECT_EQ(d.Parity, c.parity) << c.text;
    EXPECT_EQ(d.ByteSize, c.size) << c.text;
    EXPECT_EQ(d.StopBits, c.stop) << c.text;
    if (c.xon) {
      EXPECT_TRUE(d.fOutX && d.fInX) << c.text;
    }
    if (c.hardware) {
      EXPECT_TRUE(d.fOutxCtsFlow && d.fRtsflow) << c.text;
    }
    // Fields the text does not name stay as they were.
    EXPECT_EQ(UINT(d.XonLim), 0xEEEE) << c.text;
  }
}

TEST_F(CommTest, OpenComm_Errors) {
  EXPECT_EQ(OpenComm("COM1", 1024, 1024), IE_BADID);  // not configured
  EXPECT_EQ(OpenComm("COM12", 1024, 1024), IE_BADID);
  EXPECT_EQ(OpenComm("COMX", 1024, 1024), IE_BADID);
  EXPECT_EQ(OpenComm("COM2", 0, 1024), IE_MEMORY);
  int cid = OpenComm("com2:", 1024, 1024);
  ASSERT_EQ(cid, 1);
  EXPECT_EQ(OpenComm("COM2", 1024, 1024), IE_OPEN);
  EXPECT_EQ(CloseComm(cid), 0);
  EXPECT_EQ(CloseComm(cid), IE_NOPEN);
  EXPECT_EQ(GetCommError(cid, nullptr), CE_MODE);
  // A plain file is no serial line.
  writeFile("C:\\X", "");
  pc().config().settings["COM3"] = hostPath("C:\\X").string();
  EXPECT_EQ(OpenComm("COM3", 1024, 1024), IE_HARDWARE);
}

TEST_F(CommTest, SetCommState_ReachesTheHostLine) {
  int cid = OpenComm("COM2", 4096, 4096);
  ASSERT_GE(cid, 0);
  DCB d;
  std::memset(&d, 0, sizeof d);
  ASSERT_EQ(BuildCommDCB("COM2:128000,e,7,2", &d), 0);
  d.fOutX = d.fInX = 1;
  d.XonChar = 0x11;
  d.XoffChar = 0x13;
  d.XonLim = 2048;
  d.XoffLim = 1024;
  d.fBinary = 1;
  d.fOutxCtsFlow = d.fRtsflow = 1;
  ASSERT_EQ(SetCommState(&d), 0);
  // A pty keeps the rate, stop bits and flow control it is given, but
  // always carries 8 data bits without parity, whatever it is told.
  auto line = SlaveLine();
  EXPECT_EQ(line.rate, 128000u);  // no termios constant: set as a plain rate
  EXPECT_TRUE(line.twoStopBits);
  EXPECT_TRUE(line.xonOutput && line.xonInput);
  EXPECT_TRUE(line.rtsCts);
  DCB back;
  ASSERT_EQ(GetCommState(cid, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);

  // Bad settings are refused and change nothing.
  struct Bad {
    void (*edit)(DCB&);
    int error;
  };
  const Bad bad[] = {
      {[](DCB& x) { x.ByteSize = 9; }, IE_BYTESIZE},
      {[](DCB& x) { x.BaudRate = 0; }, IE_BAUDRATE},
      {[](DCB& x) { x.BaudRate = 0xFF30; }, IE_BAUDRATE},
      {[](DCB& x) { x.Parity = 5; }, IE_DEFAULT},
      {[](DCB& x) { x.XoffChar = x.XonChar; }, IE_DEFAULT},
      {[](DCB& x) { x.Id = 5; }, IE_NOPEN},
  };
  for (const Bad& b : bad) {
    DCB x = d;
    b.edit(x);
    EXPECT_EQ(SetCommState(&x), b.error);
  }
  EXPECT_EQ(SlaveLine().rate, 128000u);

  ASSERT_EQ(BuildCommDCB("COM2:9600,n,8,1", &d), 0);
  d.fOutX = d.fInX = d.fOutxCtsFlow = d.fRtsflow = 0;
  ASSERT_EQ(SetCommState(&d), 0);
  line = SlaveLine();
  EXPECT_EQ(line.rate, 9600u);
  EXPECT_FALSE(line.twoStopBits || line.rtsCts || line.xonOutput);
  CloseComm(cid);
}

TEST_F(CommTest, Port_MovesBytesBothWaysAndReportsAFramingError) {
  int cid = OpenComm("COM2", 4096, 4096);
  ASSERT_GE(cid, 0);
  const char out[] = "ATZ\r";
  EXPECT_EQ(WriteComm(cid, out, 4), 4);
  EXPECT_EQ(ReadMaster(4), "ATZ\r");

  ASSERT_EQ(write(master_, "OK\r\n", 4), 4);
  EXPECT_EQ(ReadPort(cid, 4), "OK\r\n");
  COMSTAT st;
  EXPECT_EQ(GetCommError(cid, &st), 0);
  EXPECT_EQ(UINT(st.cbInQue), 0);

  // A framing error after "ab": the read stops there and says so.
  ASSERT_EQ(write(master_, "ab", 2), 2);
  for (int i = 0; i < 200; ++i) {
    GetCommError(cid, &st);
    if (st.cbInQue == 2) break;
    usleep(10000);
  }
  ASSERT_EQ(UINT(st.cbInQue), 2);
  ASSERT_TRUE(pcv::comm::InjectLineError(2, CE_FRAME));
  ASSERT_EQ(write(master_, "cd", 2), 2);
  char buf[16];
  int n = ReadComm(cid, buf, sizeof buf);
  EXPECT_EQ(n, -2);
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_EQ(GetCommError(cid, &st), CE_FRAME);
  EXPECT_EQ(GetCommError(cid, &st), 0);  // reported once
  EXPECT_EQ(ReadPort(cid, 2), "cd");

  // Break, overrun and parity, each reported with the flag of its kind.
  for (UINT flag : {CE_BREAK, CE_OVERRUN, CE_RXPARITY}) {
    ASSERT_TRUE(pcv::comm::InjectLineError(2, flag));
    EXPECT_EQ(GetCommError(cid, nullptr), flag);
  }

  // A break holds the output until it is cleared.
  EXPECT_EQ(SetCommBreak(cid), 0);
  EXPECT_EQ(WriteComm(cid, "held", 4), 4);
  GetCommError(cid, &st);
  EXPECT_EQ(UINT(st.cbOutQue), 4);
  EXPECT_EQ(ClearCommBreak(cid), 0);
  EXPECT_EQ(ReadMaster(4), "held");
  GetCommError(cid, &st);
  EXPECT_EQ(UINT(st.cbOutQue), 0);

  EXPECT_EQ(EscapeCommFunction(cid, SETDTR), 0);
  EXPECT_EQ(EscapeCommFunction(cid, 99), -1);
  EXPECT_EQ(EscapeCommFunction(cid, GETMAXCOM), 8);
  EXPECT_EQ(FlushComm(cid, 1), 0);
  EXPECT_EQ(FlushComm(cid, 2), -1);
  EXPECT_FALSE(pcv::comm::InjectLineError(1, CE_FRAME));  // COM1 is not open
  EXPECT_EQ(CloseComm(cid), 0);
}

TEST_F(CommTest, WriteComm_FullQueueGivesTxFull) {
  int cid = OpenComm("COM2", 64, 16);
  ASSERT_GE(cid, 0);
  ASSERT_EQ(SetCommBreak(cid), 0);  // nothing leaves the queue
  EXPECT_EQ(WriteComm(cid, "0123456789", 10), 10);
  EXPECT_EQ(WriteComm(cid, "0123456789", 10), -6);
  EXPECT_EQ(GetCommError(cid, nullptr), CE_TXFULL);
  CloseComm(cid);
}

// While a port is open the PC's virtual clock follows real time, so that a
// program's time-out does not run out before the far end could answer.
TEST_F(CommTest, ReadComm_TimeOutsFollowRealTimeWhileOpen) {
  int cid = OpenComm("COM2", 1024, 1024);
  ASSERT_GE(cid, 0);
  std::thread writer([this] {
    usleep(200000);
    ASSERT_EQ(write(master_, "late", 4), 4);
  });
  std::string got;
  spawn("reader", [&] {
    auto& pc = pcv::Pc::current();
    uint64_t start = pc.clock().nowMs();
    char buf[8];
    while (got.size() < 4 && pc.clock().nowMs() - start < 5000) {
      int n = ReadComm(cid, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        continue;
      }
      pcv::Task* self = pc.currentTask();
      pc.clock().after(55, [&pc, self] { pc.scheduler().wake(self); });
      pc.scheduler().wait();
    }
  });
  run();
  writer.join();
  EXPECT_EQ(got, "late");
  CloseComm(cid);
}

TEST(CommRates, RateOf_IndicesAndPlainRates) {
  EXPECT_EQ(pcv::comm::RateOf(CBR_9600), 9600u);
  EXPECT_EQ(pcv::comm::RateOf(CBR_56000), 56000u);
  EXPECT_EQ(pcv::comm::RateOf(CBR_128000), 128000u);
  EXPECT_EQ(pcv::comm::RateOf(1800), 1800u);
  EXPECT_EQ(pcv::comm::RateOf(0xFF30), 0u);
  EXPECT_EQ(pcv::comm::RateOf(0), 0u);
}

}  // namespace
