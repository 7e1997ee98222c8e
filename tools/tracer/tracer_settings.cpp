#include "tools/tracer/tracer_settings.h"

#include <cstring>

#include "platform/dos/files.h"
#include "platform/kernel/profile.h"

namespace pcv::tracer {
namespace {

std::string Text(const char* key, const std::string& def, const char* file = kSettingsFile,
                 const char* section = kSettingsSection) {
  char buf[129] = "";
  win16::GetPrivateProfileString(section, key, def.c_str(), buf, sizeof buf, file);
  return buf;
}
int Int(const char* key, int def) {
  return static_cast<int16_t>(win16::GetPrivateProfileInt(kSettingsSection, key, def, kSettingsFile));
}
void Put(const char* key, const std::string& value) {
  win16::WritePrivateProfileString(kSettingsSection, key, value.c_str(), kSettingsFile);
}

}  // namespace

std::string VKTrimDirectory(std::string dir) {
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  return dir;
}

bool VKDebugSwitch(const char* cmdLine) { return cmdLine && std::strncmp(cmdLine, "-debug", 6) == 0; }

void VKReadSettings(TracerSettings& s, bool debugSwitch) {
  const TracerSettings d;
  s.serverIp = Text("server-ip", d.serverIp);
  s.serverPort = Int("server-port", d.serverPort);
  s.clientIp = Text("client-ip", d.clientIp);
  s.clientPort = Int("client-port", d.clientPort);
  s.traceDirectory = VKTrimDirectory(Text("trace-directory", d.traceDirectory));
  s.tracePrefix = Text("trace-prefix", d.tracePrefix);
  s.traceLastNo = Int("trace-lastno", d.traceLastNo);
  s.messageConnect = Int("message-connect", 1) != 0;
  s.networkType = Text("network-type", Text("net-network-software-type", "", "vosta.ini", "NVRAM"));
  s.debugFlag = Int("qpr-debug-flag", debugSwitch ? 1 : 0) != 0;
  s.debugFile = Text("qpr-debug-file", d.debugFile);
}

void VKWriteSettings(const TracerSettings& s) {
  Put("server-ip", s.serverIp);
  Put("server-port", std::to_string(s.serverPort));
  Put("client-ip", s.clientIp);
  Put("client-port", std::to_string(s.clientPort));
  Put("trace-directory", s.traceDirectory);
  Put("trace-prefix", s.tracePrefix);
  Put("trace-lastno", std::to_string(s.traceLastNo));
  Put("message-connect", s.messageConnect ? "1" : "0");
  Put("network-type", s.networkType);
}

bool VKCheckTraceDirectory(const std::string& dir) {
  uint16_t err = 0;
  if (dos::ChangeDirectory(dir, &err)) return true;
  return dos::MakeDirectory(dir, &err) && dos::ChangeDirectory(dir, &err);
}

}  // namespace pcv::tracer
