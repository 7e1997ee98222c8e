// Building the raster fonts from X bitmap fonts through FreeType.
#include "platform/fonts/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/display/ddi.h"

namespace pcv::fonts {

namespace {

// One size of one face: the X font it comes from and the cell it gets.
struct SizeRow {
  const char* face;
  int points;
  const char* file;    // relative to the font folder
  int cellHeight;      // tmHeight
  int weight;
  bool fixed;
  uint8_t charset;
  uint8_t family;
  int dpi = 96;        // the screen resolution the size is made for      // FF_SWISS 0x20, FF_ROMAN 0x10, FF_MODERN 0x30
};

constexpr uint8_t kSwiss = 0x20, kRoman = 0x10, kModern = 0x30;

// face          pt  file                                  cell  weight fixed charset family  dpi
constexpr SizeRow kSizes[] = {
    {"System",         10, "75dpi/helvB12-ISO8859-1.pcf.gz", 16, 700, false, 0,   kSwiss,  96},
    {"Fixedsys",        9, "misc/8x13-ISO8859-1.pcf.gz",     15, 400, true,  0,   kModern, 96},
    {"Terminal",        9, "misc/8x13.pcf.gz",               12, 400, true,  255, kModern, 96},
    {"Terminal",       12, "misc/9x15.pcf.gz",               16, 400, true,  255, kModern, 96},
    {"MS Sans Serif",   8, "75dpi/helvR10-ISO8859-1.pcf.gz", 13, 400, false, 0,   kSwiss,  96},
    {"MS Sans Serif",  10, "75dpi/helvR12-ISO8859-1.pcf.gz", 16, 400, false, 0,   kSwiss,  96},
    {"MS Sans Serif",  12, "75dpi/helvR14-ISO8859-1.pcf.gz", 20, 400, false, 0,   kSwiss,  96},
    {"MS Sans Serif",  14, "75dpi/helvR18-ISO8859-1.pcf.gz", 24, 400, false, 0,   kSwiss,  96},
    {"MS Sans Serif",  18, "75dpi/helvR24-ISO8859-1.pcf.gz", 29, 400, false, 0,   kSwiss,  96},
    {"Courier",        10, "75dpi/courR12-ISO8859-1.pcf.gz", 13, 400, true,  0,   kModern, 96},
    {"Courier",        12, "75dpi/courR14-ISO8859-1.pcf.gz", 16, 400, true,  0,   kModern, 96},
    {"Courier",        15, "75dpi/courR18-ISO8859-1.pcf.gz", 20, 400, true,  0,   kModern, 96},
    {"Tms Rmn",         8, "75dpi/timR10-ISO8859-1.pcf.gz",  13, 400, false, 0,   kRoman,  96},
    {"Tms Rmn",        10, "75dpi/timR12-ISO8859-1.pcf.gz",  16, 400, false, 0,   kRoman,  96},
    {"Tms Rmn",        12, "75dpi/timR14-ISO8859-1.pcf.gz",  19, 400, false, 0,   kRoman,  96},
    {"Tms Rmn",        14, "75dpi/timR18-ISO8859-1.pcf.gz",  23, 400, false, 0,   kRoman,  96},
    {"Tms Rmn",        18, "75dpi/timR24-ISO8859-1.pcf.gz",  29, 400, false, 0,   kRoman,  96},
    // The large fonts of a 120 dpi screen: the same points, more pixels.
    {"System",         10, "75dpi/helvB14-ISO8859-1.pcf.gz", 20, 700, false, 0,   kSwiss,  120},
    {"Fixedsys",        9, "misc/10x20-ISO8859-1.pcf.gz",    20, 400, true,  0,   kModern, 120},
    {"Terminal",        9, "misc/9x15.pcf.gz",               16, 400, true,  255, kModern, 120},
    {"Terminal",       12, "misc/10x20.pcf.gz",              20, 400, true,  255, kModern, 120},
    {"MS Sans Serif",   8, "75dpi/helvR12-ISO8859-1.pcf.gz", 16, 400, false, 0,   kSwiss,  120},
    {"MS Sans Serif",  10, "75dpi/helvR14-ISO8859-1.pcf.gz", 20, 400, false, 0,   kSwiss,  120},
    {"MS Sans Serif",  12, "75dpi/helvR18-ISO8859-1.pcf.gz", 25, 400, false, 0,   kSwiss,  120},
    {"MS Sans Serif",  14, "75dpi/helvR24-ISO8859-1.pcf.gz", 29, 400, false, 0,   kSwiss,  120},
    {"Courier",        10, "75dpi/courR14-ISO8859-1.pcf.gz", 16, 400, true,  0,   kModern, 120},
    {"Courier",        12, "75dpi/courR18-ISO8859-1.pcf.gz", 20, 400, true,  0,   kModern, 120},
    {"Courier",        15, "75dpi/courR24-ISO8859-1.pcf.gz", 25, 400, true,  0,   kModern, 120},
    {"Tms Rmn",         8, "75dpi/timR12-ISO8859-1.pcf.gz",  16, 400, false, 0,   kRoman,  120},
    {"Tms Rmn",        10, "75dpi/timR14-ISO8859-1.pcf.gz",  19, 400, false, 0,   kRoman,  120},
    {"Tms Rmn",        12, "75dpi/timR18-ISO8859-1.pcf.gz",  23, 400, false, 0,   kRoman,  120},
    {"Tms Rmn",        14, "75dpi/timR24-ISO8859-1.pcf.gz",  29, 400, false, 0,   kRoman,  120},
};

// Code page 437 above 0x7F, as Unicode: the OEM set of Terminal.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Glyph {
  int advance = 0;
  int left = 0, top = 0, w = 0, h = 0;
  std::vector<uint8_t> rows;  // w x h, one byte per pixel
};

template <class T>
void Put(std::vector<uint8_t>& v, size_t at, T value) {
  std::memcpy(v.data() + at, &value, sizeof(T));
}

bool Build(const SizeRow& row, FT_Library lib, RasterFont& out) {
  const std::string path = FontDir() + "/" + row.file;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) return false;
  std::unique_ptr<FT_FaceRec_, void (*)(FT_Face)> guard(face, [](FT_Face f) { FT_Done_Face(f); });
  if (face->num_fixed_sizes < 1) return false;
  FT_Select_Size(face, 0);
  const int srcAscent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int srcDescent = static_cast<int>(-(face->size->metrics.descender >> 6));
  const bool oem = row.charset == 255;

  // The source's lines sit at the bottom of the cell; the rows above are
  // the internal leading (or, for a cell smaller than the source, rows
  // that are empty in the source's glyphs are cut from the top).
  const int cell = row.cellHeight;
  const int descent = std::min(srcDescent, cell / 4);
  const int ascent = cell - descent;
  std::vector<Glyph> glyphs(256 - 32);
  for (int c = 32; c < 256; ++c) {
    uint32_t code = static_cast<uint32_t>(c);
    if (oem && c >= 0x80) code = kCp437High[c - 0x80];
    Glyph& g = glyphs[c - 32];
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0 && c != 32) index = FT_Get_Char_Index(face, '?');
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    g.advance = static_cast<int>(slot->advance.x >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.w = static_cast<int>(slot->bitmap.width);
    g.h = static_cast<int>(slot->bitmap.rows);
    g.rows.assign(static_cast<size_t>(g.w) * g.h, 0);
    for (int y = 0; y < g.h; ++y)
      for (int x = 0; x < g.w; ++x) {
        const uint8_t* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
        g.rows[y * g.w + x] = slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                  ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                  : row[x] >= 128;
      }
  }
  if (row.fixed) {
    int w = 0;
    for (auto& g : glyphs) w = std::max(w, g.advance);
    for (auto& g : glyphs) g.advance = w;
  }
  int maxW = 0;
  for (auto& g : glyphs) maxW = std::max(maxW, g.advance);
  const int avg = glyphs['x' - 32].advance;

  // The image: header, character table (224 + sentinel), face name, bits.
  const int count = 256 - 32;
  const size_t table = display::kFontCharTable;
  size_t at = table + (count + 1) * 4;
  const size_t faceAt = at;
  at += std::strlen(row.face) + 1;
  std::vector<size_t> offsets(count);
  size_t total = at;
  for (int i = 0; i < count; ++i) {
    offsets[i] = total;
    total += static_cast<size_t>((glyphs[i].advance + 7) / 8) * cell;
  }
  if (total > 0xFFF0) return false;  // glyph offsets are words
  std::vector<uint8_t> img(total, 0);
  display::FONTINFO hdr{};
  hdr.dfType = 0;
  hdr.dfPoints = static_cast<uint16_t>(row.points);
  hdr.dfVertRes = static_cast<uint16_t>(row.dpi);
  hdr.dfHorizRes = static_cast<uint16_t>(row.dpi);
  hdr.dfAscent = static_cast<uint16_t>(ascent);
  hdr.dfInternalLeading = static_cast<uint16_t>(std::max(0, cell - (srcAscent + srcDescent)));
  hdr.dfExternalLeading = static_cast<uint16_t>(cell >= 16 ? 2 : 0);
  hdr.dfWeight = static_cast<uint16_t>(row.weight);
  hdr.dfCharSet = row.charset;
  hdr.dfPixWidth = static_cast<uint16_t>(row.fixed ? maxW : 0);
  hdr.dfPixHeight = static_cast<uint16_t>(cell);
  hdr.dfPitchAndFamily = static_cast<uint8_t>(row.family | (row.fixed ? 0 : 1));
  hdr.dfAvgWidth = static_cast<uint16_t>(avg);
  hdr.dfMaxWidth = static_cast<uint16_t>(maxW);
  hdr.dfFirstChar = 32;
  hdr.dfLastChar = 255;
  hdr.dfDefaultChar = static_cast<uint8_t>((oem ? 0x3F : 0x80) - 32);
  hdr.dfBreakChar = 0;
  hdr.dfWidthBytes = 0;
  hdr.dfFace = static_cast<uint32_t>(faceAt);
  hdr.dfBitsOffset = static_cast<uint32_t>(at);
  std::memcpy(img.data(), &hdr, sizeof(hdr));
  for (int i = 0; i <= count; ++i) {
    const int w = i < count ? glyphs[i].advance : 0;
    Put<uint16_t>(img, table + i * 4, static_cast<uint16_t>(w));
    Put<uint16_t>(img, table + i * 4 + 2, static_cast<uint16_t>(i < count ? offsets[i] : total));
  }
  std::memcpy(img.data() + faceAt, row.face, std::strlen(row.face));
  for (int i = 0; i < count; ++i) {
    const Glyph& g = glyphs[i];
    for (int y = 0; y < g.h; ++y) {
      const int cy = ascent - g.top + y;
      if (cy < 0 || cy >= cell) continue;
      for (int x = 0; x < g.w; ++x) {
        const int cx = g.left + x;
        if (!g.rows[y * g.w + x] || cx < 0 || cx >= g.advance) continue;
        img[offsets[i] + (cx / 8) * cell + cy] |= static_cast<uint8_t>(0x80 >> (cx & 7));
      }
    }
  }
  out.face = row.face;
  out.points = row.points;
  out.height = cell;
  out.ascent = ascent;
  out.internalLeading = hdr.dfInternalLeading;
  out.externalLeading = hdr.dfExternalLeading;
  out.avgWidth = avg;
  out.maxWidth = maxW;
  out.weight = row.weight;
  out.fixed = row.fixed;
  out.charset = row.charset;
  out.family = row.family;
  out.dpi = row.dpi;
  out.image = std::move(img);
  return true;
}

// The fonts are the same for every PC of the process: they are made once,
// on first use, and never change.
struct Library {
  std::vector<RasterFont> fonts;
};

const Library& Fonts() {
  static std::once_flag once;
  static Library lib;
  std::call_once(once, [] {
    FT_Library ft = nullptr;
    if (FT_Init_FreeType(&ft) != 0) return;
    for (const SizeRow& s : kSizes) {
      RasterFont f;
      if (Build(s, ft, f)) lib.fonts.push_back(std::move(f));
    }
    FT_Done_FreeType(ft);
  });
  return lib;
}

}  // namespace

std::string FontDir() {
  const char* env = std::getenv("PCV_FONT_DIR");
  return env && *env ? env : "/usr/share/fonts/X11";
}

std::vector<std::string> FaceNames() {
  std::vector<std::string> names;
  for (const auto& f : Fonts().fonts)
    if (f.dpi == 96 && std::find(names.begin(), names.end(), f.face) == names.end()) names.push_back(f.face);
  names.push_back("Helv");
  return names;
}

std::vector<const RasterFont*> SizesOf(const std::string& face, int dpi) {
  // The names other systems give the same faces.
  static const std::map<std::string, std::string> kAliases = {
      {"helv", "ms sans serif"},   {"arial", "ms sans serif"},  {"helvetica", "ms sans serif"},
      {"times new roman", "tms rmn"}, {"ms serif", "tms rmn"}, {"times", "tms rmn"},
      {"courier new", "courier"},
  };
  std::string want = Lower(face);
  if (auto it = kAliases.find(want); it != kAliases.end()) want = it->second;
  std::vector<const RasterFont*> out;
  for (const auto& f : Fonts().fonts)
    if (Lower(f.face) == want && f.dpi == dpi) out.push_back(&f);
  return out;
}

const RasterFont* Match(const std::string& face, int height, int weight, int pitchAndFamily,
                        int charset, int dpi) {
  if (dpi != 120) dpi = 96;
  auto sizes = SizesOf(face, dpi);
  if (sizes.empty()) {
    const int family = pitchAndFamily & 0xF0, pitch = pitchAndFamily & 0x03;
    const char* pick = "MS Sans Serif";
    if (charset == 255) pick = "Terminal";
    else if (pitch == 1 || family == kModern) pick = "Courier";
    else if (family == kRoman) pick = "Tms Rmn";
    sizes = SizesOf(pick, dpi);
  }
  if (sizes.empty()) return nullptr;
  const RasterFont* best = nullptr;
  int bestScore = 1 << 30;
  for (const RasterFont* f : sizes) {
    int score = 0;
    if (height > 0) score = std::abs(f->height - height) * 2 + (f->height > height ? 1 : 0);
    else if (height < 0) score = std::abs(f->height - f->internalLeading + height) * 2;
    else score = f->points == sizes.front()->points ? 0 : 1;
    if (score < bestScore) bestScore = score, best = f;
  }
  return best;
}

const RasterFont* SystemFont(int dpi) { return Match("System", 0, 700, 0, 0, dpi); }

}  // namespace pcv::fonts
