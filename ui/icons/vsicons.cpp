// The pictures are our own: each icon a framed tile in a colour of its
// family with a mark of its kind; the title a deep blue field with the
// product's mark.
#include "ui/icons/vsicons.h"

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/resource/art.h"
#include "platform/resource/rc.h"
#include "platform/user/user.h"

namespace pcv::vsicons {

const char* const kIconNames[kIconCount] = {
    "ANIMATION_ICON",
    "AUDIO_ICON",
    "CAD1_ICON",
    "CAD2_ICON",
    "CAD3_ICON",
    "CASE_ICON",
    "CHART1_ICON",
    "CHART2_ICON",
    "CHEMICAL_ICON",
    "DATA_BLUE_ICON",
    "DATA_GREEN_ICON",
    "DATA_PURPLE_ICON",
    "DATA_RED_ICON",
    "DESKTOP_PUB1_ICON",
    "DESKTOP_PUB2_ICON",
    "EMAIL1_ICON",
    "EMAIL2_ICON",
    "MAPPING_ICON",
    "MECHICAL1_ICON",
    "MECHICAL2_ICON",
    "MECHICAL3_ICON",
    "MODEM_CONNECTION_ICON",
    "NET_STARTUP_ICON",
    "PAINT_ICON",
    "PETRO_CHEM_ICON",
    "PRESENT_GRAPH_ICON",
    "REMOTE_EXECUTION_ICON",
    "REPORT1_ICON",
    "REPORT2_ICON",
    "SERIAL_CONNECTION_ICON",
    "SPREADSHEET1_ICON",
    "SPREADSHEET2_ICON",
    "SPREADSHEET3_ICON",
    "TELNET_CONNECTION_ICON",
    "TEXT1_ICON",
    "TEXT2_ICON",
    "TEXT3_ICON",
    "VIDEO_ICON",
    "XDM_ICON",
};

namespace {

using resource::art::Picture;
namespace art = resource::art;

// VGA colours.
constexpr uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
                  kGray = 7, kDark = 8, kLightBlue = 9, kYellow = 14, kWhite = 15;
constexpr uint8_t kTile[] = {kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightBlue, kDark};

Picture Icon(int index) {
  Picture p = art::Blank(32, 32);
  const uint8_t tile = kTile[index % 8];
  art::FillRect(p, 2, 2, 28, 28, tile);
  art::FrameRect(p, 2, 2, 28, 28, kBlack);
  // A mark per kind: bars, a circle, a cross or steps, sized by the index.
  switch (index % 4) {
    case 0:
      for (int b = 0; b < 4; ++b)
        art::FillRect(p, 6 + b * 5, 24 - (b + 1 + index % 3) * 3, 4, (b + 1 + index % 3) * 3,
                      kYellow);
      break;
    case 1:
      art::FillCircle(p, 16, 16, 6 + index % 5, kWhite);
      break;
    case 2:
      art::Line(p, 6, 6, 25, 25, kWhite);
      art::Line(p, 25, 6, 6, 25, kWhite);
      break;
    default:
      for (int s = 0; s < 4; ++s)
        art::FillRect(p, 6 + s * 5, 8 + s * 5, 12, 4, s % 2 ? kWhite : kGray);
      break;
  }
  // The index in dots along the bottom edge keeps every icon different.
  for (int bit = 0; bit < 6; ++bit) {
    if (index & (1 << bit)) art::FillRect(p, 5 + bit * 4, 27, 2, 2, kWhite);
  }
  return p;
}

Picture Title() {
  Picture p = art::Blank(kTitleWidth, kTitleHeight, kBlue);
  art::FillRect(p, 0, 300, kTitleWidth, 100, kBlack);
  // The mark: a large X over a screen.
  art::FillRect(p, 187, 60, 200, 150, kGray);
  art::FrameRect(p, 187, 60, 200, 150, kWhite);
  art::FillRect(p, 197, 70, 180, 130, kBlack);
  for (int w = 0; w < 8; ++w) {
    art::Line(p, 217 + w, 80, 347 + w, 190, kCyan);
    art::Line(p, 347 + w, 80, 217 + w, 190, kCyan);
  }
  art::FillRect(p, 257, 210, 60, 12, kGray);
  art::FillRect(p, 227, 222, 120, 8, kDark);
  for (int x = 40; x < kTitleWidth - 40; x += 24) art::FillRect(p, x, 340, 12, 12, kLightBlue);
  return p;
}

std::string Script() {
  std::string rc;
  for (int i = 0; i < kIconCount; ++i)
    rc += std::string(kIconNames[i]) + " ICON \"" + kIconNames[i] + ".ico\"\n";
  rc += "TITLE_BITMAP BITMAP \"title.bmp\"\n";
  return rc;
}

std::vector<resource::ResourceFile> Files() {
  std::vector<resource::ResourceFile> files;
  for (int i = 0; i < kIconCount; ++i) {
    static std::vector<std::string> names(kIconCount);
    names[static_cast<size_t>(i)] = std::string(kIconNames[i]) + ".ico";
    files.push_back({names[static_cast<size_t>(i)].c_str(), [i] { return art::Ico({Icon(i)}); }});
  }
  files.push_back({"title.bmp", [] { return art::Bmp(Title()); }});
  return files;
}

const std::string kRc = Script();
const resource::ResourceScript kScript{kRc.c_str(), Files()};

int LibMain(win16::HINSTANCE inst, win16::WORD, win16::WORD, win16::LPSTR) {
  win16::WNDCLASS wc{};
  wc.lpfnWndProc = win16::DefWindowProc;
  wc.hInstance = inst;
  wc.hbrBackground = win16::GetStockObject(win16::WHITE_BRUSH);
  wc.lpszClassName = "VsIconWClass";
  win16::RegisterClass(&wc);  // nothing uses the class: its result does not matter
  return 1;
}

int Wep(int) {
  return 1;
}

const ModuleDef kVsicons{.name = "VSICONS",
                         .fileName = "VSICONS.DLL",
                         .kind = ModuleKind::Library,
                         .libMain = LibMain,
                         .wep = Wep,
                         .resources = &kScript};
ModuleRegistration kRegistration(kVsicons);

}  // namespace

const ModuleDef& VsiconsModule() {
  return kVsicons;
}

}  // namespace pcv::vsicons
