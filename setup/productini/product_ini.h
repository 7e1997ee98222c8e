// The product's INI file VOSTA.INI: its sections and keys, the quoting its
// readers accept, and the table of network types.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pcv::setup {

inline constexpr const char kProductIni[] = "VOSTA.INI";
inline constexpr const char kSectionNvram[] = "NVRAM";
inline constexpr const char kSectionInstallation[] = "PC-Vosta installation";

// [PC-Vosta installation]
inline constexpr const char kKeyVersionNumber[] = "pcvosta-version-number";
inline constexpr const char kKeyFinsetupArguments[] = "finsetup-arguments";
// [NVRAM]
inline constexpr const char kKeyInstallationDirectory[] = "unit-installation-directory";
inline constexpr const char kKeyNetworkSoftwareType[] = "net-network-software-type";
inline constexpr const char kKeyConfigurationDirectory[] = "config-configuration-directory";
inline constexpr const char kKeyDefaultFontPath[] = "xserver-default-font-path";
inline constexpr const char kKeyFileServiceTable2[] = "file-service-table2";
inline constexpr const char kKeyChangesFileType[] = "config-changes-file-type";
inline constexpr const char kKeyUserDir[] = "zeb-user-dir";
inline constexpr const char kKeyInstallConnectionType[] = "install-connection-type";
inline constexpr const char kKeyDefaultHost[] = "wui-default-host";
inline constexpr const char kKeyStartupBanner[] = "wui-display-startup-banner";
inline constexpr const char kKeyNamedChangesFile[] = "config-named-changes-file";

// The value of a key with its quoting taken off: 'text' up to the next single
// quote; "text" up to the next unescaped double quote, a backslash taking the
// next character literally; anything else unchanged.  The profile functions
// already drop one pair of enclosing quotes, so a value may come either way.
std::string UnquoteIniValue(std::string_view value);

// VOSTA.INI in the Windows directory, as a DOS path.
std::string ProductIniPath();
// A key of VOSTA.INI through GetPrivateProfileString, with the quoting
// taken off; `def` when the key is absent.
std::string ReadProductIni(const char* section, const char* key, const std::string& def = {});
// The key as the profile functions give it (one pair of enclosing quotes
// dropped, no further unquoting); `def` when absent.
std::string ReadProductIniAsStored(const char* section, const char* key, const std::string& def = {});
// True when the key is present at all (an empty value counts).
bool HasProductIniKey(const char* section, const char* key);
// WritePrivateProfileString; a null value deletes the key.
bool WriteProductIni(const char* section, const char* key, const char* value);

struct NetworkType {
  int id;                   // network type id; -1 ends the table
  const char* displayName;  // shown in the network type box and the log
  const char* code;         // value of net-network-software-type
  bool dosModule;           // served by a resident DOS network module
};

// The network types the installer offers, in its order, ending with id -1.
extern const NetworkType NetworkTypeTable[20];

const NetworkType* FindNetworkTypeById(int id);
// Every row with that code (WINSOCK, 3COMNT and HPARPA have two), in table
// order; matched case-blind.
std::vector<const NetworkType*> FindNetworkTypesByCode(std::string_view code);

}  // namespace pcv::setup
