// Host names: the literal address, the hosts file (against glibc's own
// parser through libnss-wrapper) and the look-ups through WINSOCK.DLL.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netback/testing/loopback_backend.h"
#include "platform/winsock/winsock_module.h"
#include "socket/hostnames.h"
#include "socket/testing/vostsock_fixture.h"

namespace pcv::vostsock::testing {
namespace {

DWORD Addr(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

DWORD FirstAddress(void* record) {
  auto* h = static_cast<ws::HOSTENT*>(record);
  DWORD v = 0;
  std::memcpy(&v, h->h_addr_list[0], 4);
  return v;
}

TEST(HostsLine, Parse_Table) {
  std::string longLine = "10.0.0.9 " + std::string(300, 'n');
  std::string manyAliases = "10.0.0.8 main";
  for (int i = 0; i < 40; ++i) manyAliases += " a" + std::to_string(i);
  struct Case {
    std::string text;
    bool maps;
    const char* address;
    const char* name;
    int aliases;
  };
  for (const Case& c : {
           Case{"192.9.200.1 alpha beta #comment", true, "192.9.200.1", "alpha", 1},
           Case{"  \t10.1.2.3\tgamma\r", true, "10.1.2.3", "gamma", 0},
           Case{"# 10.1.1.1 commented", false, nullptr, nullptr, 0},
           Case{"10.1.1.1 #nameless", false, nullptr, nullptr, 0},
           Case{"10.1.1.1", false, nullptr, nullptr, 0},
           Case{"", false, nullptr, nullptr, 0},
           // A mistyped address maps nothing (not the broadcast address).
           Case{"10.1.2.x typo", false, nullptr, nullptr, 0},
           Case{"300.1.1.1 big", false, nullptr, nullptr, 0},
           Case{"255.255.255.255 everyone", true, "255.255.255.255", "everyone", 0},
           Case{"10.1 short", true, "10.0.0.1", "short", 0},
           Case{longLine, true, "10.0.0.9", nullptr, 0},
           Case{manyAliases, true, "10.0.0.8", "main", kHostsAliasMax},
       }) {
    SCOPED_TRACE(c.text.substr(0, 40));
    HostsLine l;
    ASSERT_EQ(ParseHostsLine(c.text.c_str(), l), c.maps);
    if (!c.maps) continue;
    EXPECT_EQ(l.address, Addr(c.address));
    if (c.name) EXPECT_STREQ(l.name, c.name);
    else EXPECT_EQ(std::strlen(l.name), static_cast<size_t>(kHostsLineMax - 9));
    int n = 0;
    while (l.aliases[n]) ++n;
    EXPECT_EQ(n, c.aliases);
  }
}

using HostNamesTest = VostsockTest;

TEST_F(HostNamesTest, ByName_LiteralAddressAtOnce) {
  spawn("app", [&] {
    Start();
    const char* text = "10.0.0.5";
    auto* h = static_cast<ws::HOSTENT*>(VKGETHOSTBYNAME(text));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_name, text);
    EXPECT_EQ(h->h_addrtype, VKAF_INET);
    EXPECT_EQ(h->h_length, 4);
    EXPECT_EQ(FirstAddress(h), Addr("10.0.0.5"));
    EXPECT_EQ(h->h_aliases[0], nullptr);
    VKCLEANUP();
  });
  run();
}

TEST_F(HostNamesTest, HostsFile_NamesAndAddressesWithoutNetwork) {
  writeFile("C:\\WINDOWS\\HOSTS",
            "# the site's hosts\n192.9.200.1 alpha beta # both\n10.1.2.x typo\n127.0.0.1 localhost\n");
  spawn("app", [&] {
    Start();
    for (const char* name : {"alpha", "BETA", "Alpha"}) {
      void* h = VKGETHOSTBYNAME(name);
      ASSERT_NE(h, nullptr) << name;
      EXPECT_EQ(FirstAddress(h), Addr("192.9.200.1"));
      EXPECT_STREQ(static_cast<ws::HOSTENT*>(h)->h_name, "alpha");
    }
    EXPECT_EQ(VKGETHOSTBYNAME("typo"), nullptr);
    EXPECT_EQ(VKGETERRNO(), WSAHOST_NOT_FOUND);
    DWORD a = Addr("192.9.200.1");
    auto* h = static_cast<ws::HOSTENT*>(VKGETHOSTBYADDR(reinterpret_cast<LPCSTR>(&a), 4, VKAF_INET));
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "alpha");
    EXPECT_STREQ(h->h_aliases[0], "beta");
    // "localhost" only as 127.0.0.1 gives the PC no name.
    char name[64];
    EXPECT_EQ(VKGETHOSTNAME(name, sizeof name), -1);
    EXPECT_EQ(VKGETERRNO(), VKE_NOBACKEND);
    VKCLEANUP();
  });
  run();
}

TEST_F(HostNamesTest, ByAddress_DecnetAddressAsksTheBackEndForAreaDotNode) {
  static std::string asked;
  spawn("app", [&] {
    Start();
    SetBackendHostLookup([](const char* name, BackendHostAnswer& a, INT& error) {
      asked = name;
      a.name = "vaxa";
      a.type = VKAF_DECNET;
      a.length = 2;
      a.address[0] = 0x05;
      a.address[1] = 0x04;
      return true;
    });
    // Area 1, node 5: 1 << 10 | 5, stored low byte first.
    BYTE decnet[2] = {0x05, 0x04};
    auto* h = static_cast<ws::HOSTENT*>(VKGETHOSTBYADDR(reinterpret_cast<LPCSTR>(decnet), 2, VKAF_DECNET));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(asked, "1.5");
    EXPECT_STREQ(h->h_name, "vaxa");
    EXPECT_EQ(h->h_length, 2);
    EXPECT_EQ(h->h_aliases, nullptr);
    // A failing back end leaves 1000 + its error.
    SetBackendHostLookup([](const char*, BackendHostAnswer&, INT& error) {
      error = 65;
      return false;
    });
    EXPECT_EQ(VKGETHOSTBYNAME("nowhere"), nullptr);
    EXPECT_EQ(VKGETERRNO(), 1065);
    SetBackendHostLookup(nullptr);
    VKCLEANUP();
  });
  run();
}

// With a back-end DLL bound, a name goes to its request 11 through the
// request channel.
class HostNamesBackEndTest : public VostsockTest {
 protected:
  void SetUp() override {
    VostsockTest::SetUp();
    installModule(net::loopback::kDll);
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=Loop\n");
  }
};

TEST_F(HostNamesBackEndTest, ByName_AsksTheBackEnd) {
  spawn("app", [&] {
    VKDATA d = Start();
    ASSERT_EQ(d.capabilities & VKCAP_NETWORK, VKCAP_NETWORK);
    auto* h = static_cast<ws::HOSTENT*>(VKGETHOSTBYNAME("localhost"));
    ASSERT_NE(h, nullptr) << VKGETERRNO();
    EXPECT_STREQ(h->h_name, "localhost");
    EXPECT_EQ(FirstAddress(h), Addr("127.0.0.1"));
    EXPECT_EQ(h->h_aliases, nullptr) << "the copy record";
    EXPECT_EQ(VKGETHOSTBYNAME("no.such.host"), nullptr);
    EXPECT_NE(VKGETERRNO(), 0);
    VKCLEANUP();
  });
  run();
}

// What glibc's own look-up (through libnss-wrapper's hosts file) answers
// for a name or an address: "address name..." as getent prints it.
std::string Getent(const std::string& hostsFile, const std::string& key) {
  std::string cmd = "LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_HOSTS=" + hostsFile +
                    " getent hosts " + key + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return "";
  char line[512] = {};
  std::string out = fgets(line, sizeof line, p) ? line : "";
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The fixture file both parsers read (libnss-wrapper takes no comments).
constexpr const char kFixture[] =
    "192.9.200.1\talpha beta\n"
    "  10.1.2.3 gamma\n"
    "10.0.0.7 Delta d2 d3\n"
    "10.0.0.7 second\n"
    "172.16.5.4   wide\t\tw2\n";

TEST_F(HostNamesTest, HostsFile_AgreesWithGlibc) {
  writeFile("C:\\WINDOWS\\HOSTS", kFixture);
  std::string file = hostPath("C:\\WINDOWS\\HOSTS").string();
  struct Ask {
    const char* key;
    bool byAddress;
  };
  const Ask asks[] = {{"alpha", false}, {"BETA", false}, {"gamma", false}, {"d3", false},
                      {"second", false}, {"w2", false}, {"nobody", false}, {"10.0.0.7", true},
                      {"172.16.5.4", true}, {"10.9.9.9", true}};
  std::vector<std::string> glibc;
  for (const Ask& a : asks) glibc.push_back(Getent(file, a.key));
  ASSERT_FALSE(glibc[0].empty()) << "getent with libnss-wrapper answers nothing";
  spawn("app", [&] {
    Start();
    for (size_t i = 0; i < std::size(asks); ++i) {
      SCOPED_TRACE(asks[i].key);
      ws::HOSTENT* h;
      if (asks[i].byAddress) {
        DWORD v = Addr(asks[i].key);
        h = static_cast<ws::HOSTENT*>(VKGETHOSTBYADDR(reinterpret_cast<LPCSTR>(&v), 4, VKAF_INET));
      } else {
        h = static_cast<ws::HOSTENT*>(VKGETHOSTBYNAME(asks[i].key));
      }
      if (glibc[i].empty()) {
        EXPECT_EQ(h, nullptr);
        continue;
      }
      ASSERT_NE(h, nullptr);
      DWORD v = FirstAddress(h);
      char dotted[16];
      inet_ntop(AF_INET, &v, dotted, sizeof dotted);
      std::string ours = std::string(dotted);
      ours.resize(std::max<size_t>(ours.size() + 1, 16), ' ');
      ours += h->h_name;
      for (char** a = h->h_aliases; *a; ++a) ours += std::string(" ") + *a;
      // libnss-wrapper gives the names in lower case.
      EXPECT_EQ(strcasecmp(ours.c_str(), glibc[i].c_str()), 0) << ours << " / " << glibc[i];
    }
    VKCLEANUP();
  });
  run();
}

// Through WINSOCK.DLL, whose resolver is the host's: run under
// libnss-wrapper in a child process of this test binary.
class WrappedResolverTest : public VostsockTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void configure(PcConfig& c) override { c.settings["winsock.description"] = GetParam(); }
  void SetUp() override {
    if (!std::getenv("NSS_WRAPPER_HOSTS")) GTEST_SKIP() << "run by Resolver_ForwardAndReverse";
    VostsockTest::SetUp();
    installModule(winsock::WinsockModule());
    writeFile("C:\\WINDOWS\\VOSTA.INI", "[NVRAM]\nnet-network-software-type=WINSOCK\n");
  }
};

TEST_P(WrappedResolverTest, ForwardAndReverse) {
  spawn("app", [&] {
    Start();
    void* h = VKGETHOSTBYNAME("beta");
    ASSERT_NE(h, nullptr) << VKGETERRNO();
    EXPECT_EQ(FirstAddress(h), Addr("192.9.200.1"));
    EXPECT_STREQ(static_cast<ws::HOSTENT*>(h)->h_name, "alpha");
    DWORD v = Addr("10.1.2.3");
    h = VKGETHOSTBYADDR(reinterpret_cast<LPCSTR>(&v), 4, VKAF_INET);
    ASSERT_NE(h, nullptr) << VKGETERRNO();
    EXPECT_STREQ(static_cast<ws::HOSTENT*>(h)->h_name, "gamma");
    EXPECT_EQ(VKGETHOSTBYNAME("nobody.invalid"), nullptr);
    EXPECT_NE(VKGETERRNO(), 0);
    VKCLEANUP();
  });
  run();
}

// The asynchronous look-ups (helper threads) and the blocking ones.
INSTANTIATE_TEST_SUITE_P(Lookups, WrappedResolverTest,
                         ::testing::Values("Novell LAN WorkPlace Sockets", "Host Sockets 1.1"));

TEST(HostNamesResolver, Resolver_ForwardAndReverse) {
  char dir[] = "/tmp/pcvhosts-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string file = std::string(dir) + "/hosts";
  FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(kFixture, f);
  std::fclose(f);
  std::string cmd = "LD_PRELOAD=libnss_wrapper.so NSS_WRAPPER_HOSTS=" + file +
                    " ASAN_OPTIONS=verify_asan_link_order=0 /proc/" + std::to_string(getpid()) +
                    "/exe --gtest_filter='Lookups/WrappedResolverTest.*' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char line[512];
  while (fgets(line, sizeof line, p)) out += line;
  int status = pclose(p);
  std::remove(file.c_str());
  rmdir(dir);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}

}  // namespace
}  // namespace pcv::vostsock::testing
