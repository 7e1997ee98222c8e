// The printer driver stand-in: device capabilities, its one fixed-pitch
// font, the escapes of a job and its pages drawn with cairo into a PDF.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include "platform/pc/pc.h"
#include "platform/printer/printer.h"

namespace pcv::printer {

namespace fs = std::filesystem;
using namespace win16;

namespace {

// "WxH" as two positive numbers.
bool ParsePair(const std::string& s, int& a, int& b) {
  const size_t x = s.find_first_of("xX");
  if (x == std::string::npos) return false;
  try {
    const int l = std::stoi(s.substr(0, x)), r = std::stoi(s.substr(x + 1));
    if (l <= 0 || r <= 0 || l > 100000 || r > 100000) return false;
    a = l, b = r;
    return true;
  } catch (...) {
    return false;
  }
}

// Windows' ANSI text as UTF-8; control bytes print as blanks.
std::string Utf8(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The device font: a fixed-pitch face loaded once for the process (kept,
// since cairo's caches may hold it past any one job).
cairo_font_face_t* DeviceFont() {
  static cairo_font_face_t* face = [] () -> cairo_font_face_t* {
    FT_Library lib = nullptr;
    FT_Face ft = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return nullptr;
    for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                             "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf"}) {
      if (FT_New_Face(lib, file, 0, &ft) == 0) break;
      ft = nullptr;
    }
    return ft ? cairo_ft_font_face_create_for_ft_face(ft, 0) : nullptr;
  }();
  return face;
}

}  // namespace

bool IsPrinterDriver(const char* driver) {
  if (!driver) return false;
  std::string n(driver);
  for (auto& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return n == "PCVPRN" || n == "PCVPRN.DRV";
}

fs::path OutputFolder() {
  const PcConfig& config = Pc::current().config();
  auto it = config.settings.find("printer.folder");
  if (it != config.settings.end() && !it->second.empty()) return it->second;
  return config.root / "PRINTER";
}

Caps CurrentCaps() {
  const PcConfig& config = Pc::current().config();
  Caps c;
  const auto text = [&](const char* key) {
    auto it = config.settings.find(key);
    return it == config.settings.end() ? std::string() : it->second;
  };
  ParsePair(text("printer.page"), c.horzRes, c.vertRes);
  ParsePair(text("printer.cell"), c.cellWidth, c.cellHeight);
  if (auto dpi = config.numberSetting("printer.dpi"); dpi && *dpi >= 10 && *dpi <= 2400)
    c.dpi = static_cast<int>(*dpi);
  if (auto l = config.numberSetting("printer.leading"); l && *l <= 1000) c.leading = static_cast<int>(*l);
  return c;
}

fs::path JobFile(const std::string& title, const std::string& extension) {
  std::string base;
  for (char ch : title.substr(0, 64)) {
    const auto c = static_cast<unsigned char>(ch);
    base += (std::isalnum(c) || c == '-' || c == '_' || c == '.') ? ch : '_';
  }
  while (!base.empty() && base.front() == '.') base.erase(0, 1);
  if (base.empty()) base = "job";
  const fs::path dir = OutputFolder();
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::path p = dir / (base + extension);
  for (int i = 2; fs::exists(p, ec); ++i) p = dir / (base + "-" + std::to_string(i) + extension);
  return p;
}

struct PrinterDc::Job {
  fs::path path, partial;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int pages = 0;
  bool ink = false;  // the page being drawn holds something

  ~Job() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
  // Ends the PDF; false when cairo could not write it.
  bool finish() {
    cairo_destroy(cr);
    cr = nullptr;
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    surface = nullptr;
    return ok;
  }
};

PrinterDc::PrinterDc(Caps caps) : caps_(caps) {}

PrinterDc::~PrinterDc() { discard(); }

void PrinterDc::discard() {
  if (!job_) return;
  const fs::path partial = job_->partial;
  job_->finish();
  job_.reset();
  std::error_code ec;
  fs::remove(partial, ec);
}

int PrinterDc::deviceCaps(int index) const {
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZRES: return caps_.horzRes;
    case VERTRES: return caps_.vertRes;
    case LOGPIXELSX:
    case LOGPIXELSY: return caps_.dpi;
    case BITSPIXEL:
    case PLANES: return 1;
    case NUMCOLORS: return 2;
    default: return 0;
  }
}

void PrinterDc::textMetrics(TEXTMETRIC* tm) const {
  std::memset(tm, 0, sizeof(*tm));
  tm->tmHeight = static_cast<INT>(caps_.cellHeight);
  tm->tmAscent = static_cast<INT>(caps_.cellHeight * 4 / 5);
  tm->tmDescent = static_cast<INT>(caps_.cellHeight - tm->tmAscent);
  tm->tmExternalLeading = static_cast<INT>(caps_.leading);
  tm->tmAveCharWidth = static_cast<INT>(caps_.cellWidth);
  tm->tmMaxCharWidth = static_cast<INT>(caps_.cellWidth);
  tm->tmWeight = FW_NORMAL;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = '?';
  tm->tmBreakChar = ' ';
  tm->tmPitchAndFamily = FF_MODERN;  // a device font of fixed pitch (the pitch bit clear)
  tm->tmDigitizedAspectX = static_cast<INT>(caps_.dpi);
  tm->tmDigitizedAspectY = static_cast<INT>(caps_.dpi);
}

int PrinterDc::escape(HDC hdc, int code, int count, const void* in, void*) {
  switch (code) {
    case QUERYESCSUPPORT: {
      if (!in) return 0;
      WORD asked;
      std::memcpy(&asked, in, 2);
      return asked == NEWFRAME || asked == ABORTDOC || asked == SETABORTPROC || asked == STARTDOC ||
             asked == ENDDOC || asked == QUERYESCSUPPORT;
    }
    case SETABORTPROC:
      abort_ = reinterpret_cast<ABORTPROC>(const_cast<void*>(in));
      return 1;
    case STARTDOC: {
      if (job_) return SP_ERROR;
      const char* title = static_cast<const char*>(in);
      std::string name = title ? std::string(title, count > 0 ? strnlen(title, static_cast<size_t>(count))
                                                              : std::strlen(title))
                               : std::string();
      auto job = std::make_unique<Job>();
      job->path = JobFile(name, ".pdf");
      job->partial = job->path;
      job->partial += ".part";
      const double scale = 72.0 / caps_.dpi;
      job->surface = cairo_pdf_surface_create(job->partial.c_str(), caps_.horzRes * scale,
                                              caps_.vertRes * scale);
      if (cairo_surface_status(job->surface) != CAIRO_STATUS_SUCCESS) return SP_OUTOFDISK;
      cairo_pdf_surface_set_metadata(job->surface, CAIRO_PDF_METADATA_TITLE, Utf8(name.data(), static_cast<int>(name.size())).c_str());
      job->cr = cairo_create(job->surface);
      cairo_scale(job->cr, scale, scale);
      job_ = std::move(job);
      return 1;
    }
    case NEWFRAME: {
      if (!job_) return SP_ERROR;
      // The application may cancel while the page goes out.
      if (abort_ && !abort_(hdc, 0)) {
        discard();
        return SP_APPABORT;
      }
      if (!job_) return SP_ERROR;  // the abort procedure ended the job itself
      cairo_show_page(job_->cr);
      ++job_->pages;
      job_->ink = false;
      return 1;
    }
    case ENDDOC: {
      if (!job_) return SP_ERROR;
      if (job_->ink) {
        cairo_show_page(job_->cr);
        ++job_->pages;
      }
      const int pages = job_->pages;
      const fs::path path = job_->path, partial = job_->partial;
      const bool ok = job_->finish();
      job_.reset();
      std::error_code ec;
      // A job without pages leaves nothing.
      if (!ok || pages == 0) {
        fs::remove(partial, ec);
        return ok ? 1 : SP_OUTOFDISK;
      }
      fs::rename(partial, path, ec);
      if (ec) {
        fs::remove(partial, ec);
        return SP_OUTOFDISK;
      }
      Pc::current().report("printer: " + path.filename().string() + ", " + std::to_string(pages) + " page(s)");
      return 1;
    }
    case ABORTDOC:
      if (!job_) return SP_ERROR;
      discard();
      return 1;
    default:
      return 0;
  }
}

void PrinterDc::text(int x, int y, const char* s, int n) {
  if (!job_ || n <= 0) return;
  cairo_t* cr = job_->cr;
  cairo_save(cr);
  if (cairo_font_face_t* face = DeviceFont()) {
    cairo_set_font_face(cr, face);
  } else {
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  // Sized so that one character takes the cell's width: the glyphs of a
  // word touch, as a fixed-pitch device font's do.
  cairo_set_font_size(cr, 1.0);
  cairo_text_extents_t one;
  cairo_text_extents(cr, "M", &one);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  const double size = caps_.cellWidth / std::max(one.x_advance, 0.01);
  cairo_set_font_size(cr, size);
  cairo_set_source_rgb(cr, 0, 0, 0);
  const std::string utf8 = Utf8(s, n);
  // Each character at its own cell, so columns stay put whatever the font.
  double at = x;
  const double baseline = y + fe.ascent * size;
  for (size_t i = 0; i < utf8.size();) {
    size_t len = (static_cast<unsigned char>(utf8[i]) >= 0xC0) ? 2 : 1;
    const std::string ch = utf8.substr(i, len);
    if (ch != " ") {
      cairo_move_to(cr, at, baseline);
      cairo_show_text(cr, ch.c_str());
    }
    at += caps_.cellWidth;
    i += len;
  }
  cairo_restore(cr);
  job_->ink = true;
}

}  // namespace pcv::printer
