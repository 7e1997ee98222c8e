// The raster fonts of the PC: System, Fixedsys, Terminal, MS Sans Serif
// (also named Helv), Courier and Tms Rmn, each in the sizes a 96 dpi VGA
// system has.  They are made from Debian's X bitmap fonts (xfonts-base,
// xfonts-75dpi), read with FreeType and laid into cells of the heights
// Windows programs expect, as FONTINFO images the DISPLAY driver draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pcv::fonts {

struct RasterFont {
  std::string face;
  int points = 0;        // nominal size
  int height = 0;        // cell height in pixels (tmHeight)
  int ascent = 0;
  int internalLeading = 0;
  int externalLeading = 0;
  int avgWidth = 0;
  int maxWidth = 0;
  int weight = 400;
  bool fixed = false;
  uint8_t charset = 0;   // ANSI_CHARSET 0, OEM_CHARSET 255
  uint8_t family = 0;    // FF_ bits of the pitch-and-family byte
  int dpi = 96;          // 96 or 120: the screen resolution it is made for
  std::vector<uint8_t> image;  // the FONTINFO image, face name at its end
};

// The face names offered, in the order EnumFonts lists them.
std::vector<std::string> FaceNames();
// Every size of one face (case-blind) for a resolution; empty for an
// unknown face.
std::vector<const RasterFont*> SizesOf(const std::string& face, int dpi = 96);
// The font that best fits a request, as the font mapper picks it: the named
// face if it exists (else by family and pitch: FF_ROMAN Tms Rmn, FF_MODERN or
// FIXED_PITCH Courier, else MS Sans Serif; OEM_CHARSET Terminal), then the
// nearest cell height (a negative height asks for the character height,
// without internal leading; 0 the face's default size), then the nearest
// weight, among the sizes made for `dpi` (96, or 120 for large fonts).
// Never null once the fonts load; null when no font file loads.
const RasterFont* Match(const std::string& face, int height, int weight, int pitchAndFamily,
                        int charset, int dpi = 96);
// The system font (System, bold: 16 pixels at 96 dpi, 20 at 120).
const RasterFont* SystemFont(int dpi = 96);
// Where the X font files are looked for (PCV_FONT_DIR overrides).
std::string FontDir();

}  // namespace pcv::fonts
