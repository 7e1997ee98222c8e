// TFTPSVC in a PC against Debian's TFTP clients on loopback (tftp-hpa's
// tftp, atftp, curl), the same client sequence against Debian's in.tftpd
// for reference, and a small UDP fixture for what no client does.
#include "services/tftp/tftpsvc.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"
#include "platform/kernel/kernel.h"
#include "platform/menu/menu.h"
#include "platform/stubs/stubs.h"
#include "platform/user/user.h"
#include "services/testing/service_pc.h"
#include "services/tftp/packet.h"
#include "socket/testing/inet.h"
#include "ui/config/conflib.h"

namespace pcv::services::tftp {
namespace {

using namespace win16;
using testing::RunOnHost;
namespace fs = std::filesystem;

std::string Bytes(size_t n, int seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 31 + seed) % 251));
  return s;
}

class TftpsvcTest : public testing::ServicePcTest {
 protected:
  int port = 0;
  fs::path work;  // the host clients' own folder

  void SetUp() override {
    port = mapPort(69, SOCK_DGRAM);
    ServicePcTest::SetUp();
    installModule(TftpsvcModule());
    fs::create_directories(hostC() / "TFTP" / "FONTS");
    work = root_ / "host";
    fs::create_directories(work);
  }

  // Starts the server and TFTPSVC (root C:\TFTP), runs `body` in a task of
  // the PC, then closes TFTPSVC and stops the server.
  void withService(const std::function<void()>& body) {
    spawnServer();
    spawn("driver", [&] {
      Start();
      ASSERT_EQ(ui::OpenConfigService(), 0);
      ui::SetConfigString(kRootKey, "C:\\TFTP");
      ui::SetConfigBool(kOverwriteKey, 0);
      ui::ApplyConfig();
      ASSERT_GT(WinExec("TFTPSVC", SW_SHOWMINIMIZED), 32u);
      ASSERT_TRUE(WaitBound(port, SOCK_DGRAM));
      HWND w = FindWindow(kServiceClass, nullptr);
      ASSERT_NE(w, 0);
      body();
      CloseService(w);
      ui::CloseConfigService();
      StopServer();
      vostsock::VKCLEANUP();
    });
    run();
  }

  // tftp-hpa: "get REMOTE LOCAL" or "put LOCAL REMOTE"; what it said.
  std::string tftp(const std::string& mode, const std::string& verb, const std::string& remote,
                   const std::string& local, int toPort = 0) {
    const std::string l = (work / local).string();
    const bool get = verb == "get";
    return RunOnHost({"tftp", "127.0.0.1", std::to_string(toPort ? toPort : port), "-m", mode, "-c", verb,
                      get ? remote : l, get ? l : remote})
        .output;
  }
  // A finished upload's last time-out: the service reads port 69 again only
  // after it, and a client that retries its request meanwhile queues
  // copies that the service then serves one by one.
  static void Settle() {
    const int fd = eventfd(0, EFD_CLOEXEC);
    winsock::WaitForDescriptor(fd, POLLIN, 4000);
    ::close(fd);
  }
  std::string local(const std::string& name) { return ReadHost(work / name); }
  void putLocal(const std::string& name, const std::string& bytes) { WriteHost(work / name, bytes); }

  static std::string ReadHost(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static void WriteHost(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
};

TEST_F(TftpsvcTest, DebianClientsGetAndPut) {
  const std::string k1024 = Bytes(1024, 1), font = Bytes(3000, 2), big = Bytes(70000, 3);
  WriteHost(hostPath("C:\\TFTP\\K1024.BIN"), k1024);
  WriteHost(hostPath("C:\\TFTP\\FONTS\\FIXED.PCF"), font);
  WriteHost(hostPath("C:\\TFTP\\BIG.BIN"), big);
  putLocal("up.txt", "one\ntwo\n");
  putLocal("up.bin", big);
  withService([&] {
    // tftp-hpa, both modes: the service moves bytes unchanged either way.
    EXPECT_EQ(tftp("octet", "get", "k1024.bin", "a"), "");
    EXPECT_TRUE(local("a") == k1024) << "512 + 512 + an empty block";
    EXPECT_EQ(tftp("octet", "get", "fonts/fixed.pcf", "b"), "");
    EXPECT_TRUE(local("b") == font);
    EXPECT_EQ(tftp("netascii", "put", "ascii.txt", "up.txt"), "");
    Settle();
    EXPECT_EQ(ReadHost(hostPath("C:\\TFTP\\ASCII.TXT")), "one\r\ntwo\r\n") << "the client's line ends, stored as sent";
    EXPECT_EQ(tftp("netascii", "get", "ascii.txt", "d"), "");
    EXPECT_EQ(local("d"), "one\ntwo\n") << "sent as stored; the client turns the line ends back";
    EXPECT_EQ(tftp("octet", "put", "up.bin", "up.bin"), "");
    Settle();
    EXPECT_TRUE(ReadHost(hostPath("C:\\TFTP\\UP.BIN")) == big);

    // atftp with options the service must ignore: it answers plain DATA and ACK.
    auto a = RunOnHost({"atftp", "--option", "blksize 1024", "--option", "tsize", "--get", "-r", "big.bin",
                        "-l", (work / "c").string(), "127.0.0.1", std::to_string(port)});
    EXPECT_EQ(a.status, 0) << a.output;
    EXPECT_TRUE(local("c") == big);
    a = RunOnHost({"atftp", "--option", "blksize 1024", "--put", "-l", (work / "up.bin").string(), "-r",
                   "atftp.bin", "127.0.0.1", std::to_string(port)});
    EXPECT_EQ(a.status, 0) << a.output;
    Settle();
    EXPECT_TRUE(ReadHost(hostPath("C:\\TFTP\\ATFTP.BIN")) == big);

    // curl sends tsize, blksize and timeout after the mode by default.
    const std::string url = "tftp://127.0.0.1:" + std::to_string(port) + "/";
    auto c = RunOnHost({"curl", "-s", "--max-time", "60", "-o", (work / "d").string(), url + "k1024.bin"});
    EXPECT_EQ(c.status, 0) << c.output;
    EXPECT_TRUE(local("d") == k1024);
    c = RunOnHost({"curl", "-s", "--max-time", "60", "-T", (work / "up.bin").string(), url + "curl.bin"});
    EXPECT_EQ(c.status, 0) << c.output;
    EXPECT_TRUE(ReadHost(hostPath("C:\\TFTP\\CURL.BIN")) == big);
  });
}

TEST_F(TftpsvcTest, ErrorsOverwriteAndTheRoot) {
  WriteHost(hostPath("C:\\TFTP\\OLD.CFG"), "the old and longer content\n");
  WriteHost(hostPath("C:\\SECRET.TXT"), "secret");
  putLocal("new.cfg", "new\n");
  withService([&] {
    struct Case {
      const char* verb;
      const char* remote;
      const char* said;
    } cases[] = {
        {"get", "missing.cfg", "Error code 1: File not found\n"},
        {"put", "old.cfg", "Error code 6: File already exists\n"},
        {"get", "../secret.txt", "Error code 2: Access violation\n"},
        {"get", "fonts/../../secret.txt", "Error code 2: Access violation\n"},
        {"put", "COM1", "Error code 2: Access violation\n"},
        {"get", "@remote", "Error code 2: Access violation\n"},
    };
    for (const Case& k : cases) {
      EXPECT_EQ(tftp("octet", k.verb, k.remote, k.verb == std::string("put") ? "new.cfg" : "x"), k.said)
          << k.verb << " " << k.remote;
    }
    EXPECT_EQ(ReadHost(hostPath("C:\\TFTP\\OLD.CFG")), "the old and longer content\n");

    // The overwrite flag, as the settings store it: the server tells the
    // service, which reads the flag again.
    ui::SetConfigBool(kOverwriteKey, 1);
    ui::ApplyConfig();
    Yield();
    EXPECT_EQ(tftp("octet", "put", "old.cfg", "new.cfg"), "");
    EXPECT_EQ(ReadHost(hostPath("C:\\TFTP\\OLD.CFG")), "new\n") << "replaced, at the new length";
    Settle();
    // A new root, likewise.
    WriteHost(hostPath("C:\\TFTP\\FONTS\\F.PCF"), "font");
    ui::SetConfigString(kRootKey, "C:\\TFTP\\FONTS");
    ui::ApplyConfig();
    Yield();
    EXPECT_EQ(tftp("octet", "get", "f.pcf", "f"), "");
    EXPECT_EQ(local("f"), "font");
  });
  EXPECT_EQ(ReadHost(hostPath("C:\\SECRET.TXT")), "secret");
}

// The same client sequence against Debian's in.tftpd: the answers both
// servers give alike, and those where the service's own rules differ.
TEST_F(TftpsvcTest, SameSequenceAgainstDebianTftpd) {
  const fs::path ref = root_ / "ref";
  fs::create_directories(ref / "fonts");
  const std::string k1024 = Bytes(1024, 4);
  WriteHost(ref / "k1024.bin", k1024);
  WriteHost(hostPath("C:\\TFTP\\K1024.BIN"), k1024);
  const int refPort = pcv::testing::FreePort(SOCK_DGRAM);
  pcv::testing::HostProcess tftpd({"in.tftpd", "-L", "-a", "127.0.0.1:" + std::to_string(refPort), "-s",
                                   ref.string()});
  ASSERT_TRUE(pcv::testing::WaitForBound(refPort, SOCK_DGRAM));
  struct Step {
    const char* verb;
    const char* remote;
    const char* ours;
    const char* theirs;
  } steps[] = {
      {"get", "k1024.bin", "", ""},
      {"get", "missing.bin", "Error code 1: File not found\n", "Error code 1: File not found\n"},
      // in.tftpd creates nothing without -c; the service creates.
      {"put", "new.bin", "", "Error code 1: File not found\n"},
      // The service refuses a name that climbs out of its root; in.tftpd's
      // change of root keeps it inside, where it names the same file.
      {"get", "../k1024.bin", "Error code 2: Access violation\n", ""},
  };
  putLocal("new.bin", "x");
  withService([&] {
    for (const Step& s : steps) {
      const bool put = s.verb == std::string("put");
      EXPECT_EQ(tftp("octet", s.verb, s.remote, put ? "new.bin" : "theirs", refPort), s.theirs) << s.remote;
      EXPECT_EQ(tftp("octet", s.verb, s.remote, put ? "new.bin" : "ours"), s.ours) << s.remote;
      if (put) Settle();
      if (s.remote == std::string("k1024.bin")) {
        EXPECT_TRUE(local("theirs") == k1024);
        EXPECT_TRUE(local("ours") == k1024);
      }
    }
  });
}

// A UDP socket of the host that plays a client the real ones cannot.
struct Fixture {
  int s = -1;
  sockaddr_in service{};
  explicit Fixture(int port) {
    s = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    service.sin_family = AF_INET;
    service.sin_port = htons(static_cast<uint16_t>(port));
    service.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  }
  ~Fixture() { ::close(s); }
  void send(const std::string& d, const sockaddr_in& to) {
    ::sendto(s, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // The next datagram within `ms` of the PC's time, or "" (the PC runs meanwhile).
  std::string receive(long ms, sockaddr_in* from = nullptr) {
    const DWORD start = GetTickCount();
    for (;;) {
      char b[600];
      sockaddr_in a{};
      socklen_t len = sizeof a;
      const ssize_t n = ::recvfrom(s, b, sizeof b, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&a), &len);
      if (n >= 0) {
        if (from) *from = a;
        return std::string(b, static_cast<size_t>(n));
      }
      const long left = ms - static_cast<long>(GetTickCount() - start);
      if (left <= 0) return "";
      winsock::WaitForDescriptor(s, POLLIN, left);
    }
  }
};

std::string Rrq(const std::string& name, const std::string& mode) {
  return std::string("\0\1", 2) + name + '\0' + mode + '\0';
}

TEST_F(TftpsvcTest, UdpFixture) {
  WriteHost(hostPath("C:\\TFTP\\ONE.BIN"), Bytes(600, 5));
  WriteHost(hostPath("C:\\SECRET.TXT"), "secret");
  withService([&] {
    Fixture f(port);
    // Dropped without an answer: 3 bytes, and an opcode other than RRQ/WRQ.
    f.send(std::string("\0\1a", 3), f.service);
    f.send(std::string("\0\4\0\1", 4), f.service);
    EXPECT_EQ(f.receive(5000), "");
    // Illegal requests: mode without its NUL, and an unknown mode.
    f.send(std::string("\0\1one.bin\0octet", 15), f.service);
    EXPECT_EQ(f.receive(5000), ErrorPacket(4));
    f.send(Rrq("one.bin", "mail"), f.service);
    EXPECT_EQ(f.receive(5000), ErrorPacket(4));
    // Drive paths outside the root, and a device, are access violations.
    for (const char* name : {"C:\\SECRET.TXT", "C:\\TFTP\\..\\SECRET.TXT", "COM1:", "D:\\X.CFG"}) {
      f.send(Rrq(name, "octet"), f.service);
      EXPECT_EQ(f.receive(5000), ErrorPacket(2)) << name;
    }

    // A read (by a drive path inside the root) whose client stops
    // answering: the first DATA and six resends.
    f.send(Rrq("C:\\TFTP\\ONE.BIN", "OCTET"), f.service);
    sockaddr_in transfer{};
    const std::string first = f.receive(5000, &transfer);
    ASSERT_EQ(first.substr(0, 4), std::string("\0\3\0\1", 4));
    EXPECT_EQ(first.size(), 516u);
    // A stranger on another port is told "Unknown transfer ID"; the transfer goes on.
    {
      Fixture stranger(port);
      stranger.send(std::string("\0\4\0\1", 4), transfer);
      EXPECT_EQ(stranger.receive(5000), ErrorPacket(5));
    }
    int resends = 0;
    for (std::string d; !(d = f.receive(10000)).empty();) {
      EXPECT_EQ(d, first);
      ++resends;
    }
    EXPECT_EQ(resends, 6);

    // The service is back on port 69: a short datagram during a transfer
    // ends it, and then the next request is served.
    f.send(Rrq("one.bin", "octet"), f.service);
    ASSERT_EQ(f.receive(5000, &transfer).size(), 516u);
    f.send(std::string("\0\4", 2), transfer);
    f.send(Rrq("one.bin", "netascii"), f.service);
    const std::string again = f.receive(5000, &transfer);
    EXPECT_EQ(again, first);
    f.send(std::string("\0\4\0\1", 4), transfer);
    EXPECT_EQ(f.receive(5000).size(), 4u + 88);
    f.send(std::string("\0\4\0\2", 4), transfer);
  });
}

// The service's usual client is on the same PC: its waits let that client
// run and answer.
TEST_F(TftpsvcTest, ClientOnTheSamePc) {
  const std::string k1024 = Bytes(1024, 6);
  WriteHost(hostPath("C:\\TFTP\\K1024.BIN"), k1024);
  withService([&] {
    using namespace vostsock;
    INT s = VKSOCKET(VKAF_INET, VKSOCK_DGRAM, 0);
    ASSERT_GE(s, 0);
    winsock::SOCKADDR_IN service = vostsock::testing::WsLoopback(port);
    const std::string rrq = Rrq("k1024.bin", "octet");
    ASSERT_EQ(VKSENDTO(s, rrq.data(), static_cast<INT>(rrq.size()), 0, &service, sizeof service),
              static_cast<INT>(rrq.size()));
    std::string got;
    for (uint16_t block = 1;; ++block) {
      char b[600];
      winsock::SOCKADDR_IN from{};
      INT length = sizeof from;
      const INT n = VKRECVFROM(s, b, sizeof b, 0, &from, &length);
      ASSERT_GE(n, 4) << VKGETERRNO();
      ASSERT_EQ(std::string(b, 4), DataPacket(block, "")) << block;
      got.append(b + 4, static_cast<size_t>(n - 4));
      const std::string ack = AckPacket(block);
      VKSENDTO(s, ack.data(), 4, 0, &from, sizeof from);
      if (n < 516) break;
    }
    EXPECT_TRUE(got == k1024);
    VKCLOSESOCKET(s);
  });
}

// The settings dialog stores both settings, and a new root is served at once.
TEST_F(TftpsvcTest, SettingsDialogStoresBoth) {
  fs::create_directories(hostC() / "OTHER");
  WriteHost(hostPath("C:\\OTHER\\HERE.TXT"), "here\n");
  withService([&] {
    HWND w = FindWindow(kServiceClass, nullptr);
    PostMessage(w, WM_SYSCOMMAND, kSettingsCommand, 0);
    HWND dialog = 0;
    for (int i = 0; i < 1000 && !(dialog = FindWindow(nullptr, "Tftp File Services")); ++i) Yield();
    ASSERT_NE(dialog, 0);
    char text[300];
    GetDlgItemText(dialog, 256, text, sizeof text);
    EXPECT_STREQ(text, "C:\\TFTP");
    EXPECT_EQ(IsDlgButtonChecked(dialog, 32), 0u);
    SetDlgItemText(dialog, 256, "C:\\OTHER");
    CheckDlgButton(dialog, 32, 1);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 100; ++i) Yield();
    char* root = nullptr;
    ASSERT_EQ(ui::GetConfigString(kRootKey, &root), 0);
    EXPECT_STREQ(root, "C:\\OTHER");
    std::free(root);
    int16_t flag = 0;
    EXPECT_EQ(ui::GetConfigBool(kOverwriteKey, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(tftp("octet", "get", "here.txt", "here"), "");
    EXPECT_EQ(local("here"), "here\n");
  });
}

TEST_F(TftpsvcTest, WindowMenuDialogAndSecondInstance) {
  withService([&] {
    HWND w = FindWindow(kServiceClass, nullptr);
    EXPECT_TRUE(IsIconic(w));
    char title[64];
    GetWindowText(w, title, sizeof title);
    EXPECT_STREQ(title, "File Transfer Services");
    EXPECT_EQ(SendMessage(w, WM_QUERYOPEN, 0, 0), 0) << "stays an icon";
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(IsIconic(w));
    HMENU menu = GetSystemMenu(w, FALSE);
    char text[64];
    GetMenuString(menu, kSettingsCommand, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Local Tftp Root Directory...");
    GetMenuString(menu, 0, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Help...");
    SendMessage(w, WM_SYSCOMMAND, 0, 0);
    ASSERT_FALSE(stubs::WinHelpLog().empty());
    EXPECT_EQ(stubs::WinHelpLog().back().data, 162u);

    // A second start ends at once.
    EXPECT_GT(WinExec("TFTPSVC", SW_SHOWMINIMIZED), 32u);
    for (int i = 0; i < 50; ++i) Yield();
    int windows = 0;
    for (HWND h = GetWindow(GetDesktopWindow(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      char cls[64];
      GetClassName(h, cls, sizeof cls);
      windows += std::string(cls) == kServiceClass;
    }
    EXPECT_EQ(windows, 1);
  });
}

TEST_F(TftpsvcTest, WithoutTheServerSaysSoAndEnds) {
  spawn("user", [&] {
    ASSERT_GT(WinExec("TFTPSVC", SW_SHOWMINIMIZED), 32u);
    for (int i = 0; i < 2000 && user::MessageBoxLog().empty(); ++i) Yield();
  });
  run();
  ASSERT_FALSE(user::MessageBoxLog().empty());
  EXPECT_EQ(user::MessageBoxLog().back().text, "PC-Vosta's Server must be running to utilize the TFTP program.");
  EXPECT_EQ(user::MessageBoxLog().back().caption, "PC-Vosta File Transfer Services Error");
  EXPECT_EQ(FindWindow(kServiceClass, nullptr), 0);
}

}  // namespace
}  // namespace pcv::services::tftp
