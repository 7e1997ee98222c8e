#include "platform/extender/rorare.h"

#include <filesystem>
#include <map>

#include "platform/controls/controls.h"
#include "platform/dos/drives.h"
#include "platform/dos/int2f.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"
#include "platform/user/user.h"

namespace pcv::extender {

namespace {

constexpr win16::WORD kMagic = 0x103;

std::map<std::string, BigAppMain>& BigApps() {
  static std::map<std::string, BigAppMain> apps;
  return apps;
}

std::string FarText(win16::FARPTR p) {
  std::string s;
  if (p) controls::ReadFarString(p, &s);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The device answers its entry with AX = 0 (present); nothing else of it
// is used.
void DeviceEntry(dpmi::Regs& r) {
  r.ax = 0;
}

void InstallIfPresent() {
  const auto host = dos::HostPathOf(Pc::current().config().systemDir + "\\RORARE.386");
  if (host && std::filesystem::exists(*host)) InstallRorareDevice();
}
const user::StartRegistration kStart(InstallIfPresent);

const ModuleDef kRorare{.name = "RORARE",
                        .fileName = "RORARE.DLL",
                        .kind = ModuleKind::Library,
                        .exports = {{1, "_ExecuteBigApp", PCV_PROC(win16::ExecuteBigApp)}},
                        .systemDir = true};
ModuleRegistration kRegistration(kRorare);

}  // namespace

void RegisterBigApp(const char* moduleName, BigAppMain main) {
  BigApps()[Upper(moduleName)] = main;
}
const ModuleDef& RorareModule() {
  return kRorare;
}
void InstallRorareDevice() {
  dos::RegisterVirtualDevice(kRorareDevice, DeviceEntry);
}

}  // namespace pcv::extender

namespace win16 {

WORD ExecuteBigApp(WORD magic, HINSTANCE instance, FARPTR commandLine, WORD, FARPTR programPath) {
  using namespace pcv;
  if (magic != extender::kMagic) return 0;
  kernel::LoadedModule* m = kernel::FindLoaded(instance);
  if (!m) return 0;
  auto it = extender::BigApps().find(extender::Upper(m->def->name));
  if (it == extender::BigApps().end()) {
    MessageBox(0, "No 32-bit program is appended to this file.", "BWERROR", MB_OK | MB_ICONSTOP);
    return 0;
  }
  // The command line, then the program's path: the path's last component
  // is what follows the text's last backslash.
  std::string text = extender::FarText(commandLine);
  if (!text.empty()) text += " ";
  text += extender::FarText(programPath);
  const int result = it->second(0, text.c_str(), 0, 0);
  return static_cast<WORD>(result ? result : 1);
}

}  // namespace win16
