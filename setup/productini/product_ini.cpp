#include "setup/productini/product_ini.h"

#include <cctype>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/profile.h"

namespace pcv::setup {

// The two blanks before "1.2" and "2.0" are part of the names.
const NetworkType NetworkTypeTable[20] = {
    // id  display name                          code       DOS module
    {10, "3COM TCP/DPA  1.2",                  "3COMNT",  true},
    {11, "3COM TCP/DPA  2.0",                  "3COMNT",  false},
    {12, "Beame & Whiteside TCP/IP",           "BWTCP",   false},
    {13, "DEC Pathworks DECnet",               "DECNET",  false},
    {14, "DEC Pathworks DECnet and Winsock",   "DECWIN",  false},
    {15, "DEC Pathworks DECnet with TCP/IP",   "DNWTCP",  false},
    {16, "FTP Software 2.1 or newer",          "PCTCP2",  false},
    {17, "HP ARPA Services 2.0",               "HPARPA",  true},
    {18, "HP ARPA Services 2.1 and newer",     "HPARPA",  false},
    {19, "Microsoft LAN Manager",              "MSLNMN",  true},
    {20, "KTR TCP/IP",                         "WINSOCK", false},
    {21, "NetManage NEWT/Chameleon",           "NEWT",    false},
    {22, "No Networking Software",             "NONET",   false},
    {23, "Novell LAN WorkPlace",               "NLANWP",  false},
    {24, "Sun Microsystems PC-NFS",            "PCNFS",   false},
    {25, "Ungermann-Bass Net/One",             "UBTCP",   true},
    {26, "Winsock compatible TCP/IP",          "WINSOCK", false},
    {27, "Wollongong Pathway",                 "PATHWY",  false},
    {28, "WRQ Reflection Network",             "REFLEC",  true},
    {-1, nullptr,                              nullptr,   false},
};

std::string UnquoteIniValue(std::string_view value) {
  if (value.empty()) return {};
  if (value[0] == '\'') {
    auto end = value.find('\'', 1);
    return std::string(value.substr(1, end == std::string_view::npos ? end : end - 1));
  }
  if (value[0] == '"') {
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
      char c = value[i];
      if (c == '\\' && i + 1 < value.size()) {
        out += value[++i];
      } else if (c == '"') {
        break;
      } else {
        out += c;
      }
    }
    return out;
  }
  return std::string(value);
}

const NetworkType* FindNetworkTypeById(int id) {
  for (const NetworkType* t = NetworkTypeTable; t->id != -1; ++t) {
    if (t->id == id) return t;
  }
  return nullptr;
}

std::vector<const NetworkType*> FindNetworkTypesByCode(std::string_view code) {
  std::vector<const NetworkType*> out;
  for (const NetworkType* t = NetworkTypeTable; t->id != -1; ++t) {
    std::string_view c = t->code;
    if (c.size() != code.size()) continue;
    bool same = true;
    for (size_t i = 0; i < c.size() && same; ++i) {
      same = std::toupper(static_cast<unsigned char>(c[i])) ==
             std::toupper(static_cast<unsigned char>(code[i]));
    }
    if (same) out.push_back(t);
  }
  return out;
}

namespace {

// A value the profile functions never return for a present key: they stop
// at the line's end and no INI line holds this byte.
constexpr char kAbsent[] = "\x01";
constexpr int kValueMax = 1024;

std::string RawValue(const char* section, const char* key) {
  std::vector<char> buf(kValueMax);
  std::string path = ProductIniPath();
  win16::GetPrivateProfileString(section, key, kAbsent, buf.data(), kValueMax, path.c_str());
  return buf.data();
}

}  // namespace

std::string ProductIniPath() {
  char dir[260] = {};
  win16::UINT n = win16::GetWindowsDirectory(dir, sizeof dir);
  std::string path(dir, n);
  if (!path.empty() && path.back() != '\\') path += '\\';
  return path + kProductIni;
}

std::string ReadProductIni(const char* section, const char* key, const std::string& def) {
  std::string raw = RawValue(section, key);
  if (raw == kAbsent) return def;
  return UnquoteIniValue(raw);
}

std::string ReadProductIniAsStored(const char* section, const char* key, const std::string& def) {
  std::string raw = RawValue(section, key);
  return raw == kAbsent ? def : raw;
}

bool HasProductIniKey(const char* section, const char* key) {
  return RawValue(section, key) != kAbsent;
}

bool WriteProductIni(const char* section, const char* key, const char* value) {
  std::string path = ProductIniPath();
  return win16::WritePrivateProfileString(section, key, value, path.c_str()) != 0;
}

}  // namespace pcv::setup
