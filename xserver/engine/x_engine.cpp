#include "xserver/engine/x_engine.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>

namespace pcv::xktr {

namespace {

Display* Dpy(void* p) { return static_cast<Display*>(p); }

int ShiftOf(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

// Xlib's defaults end the process on any error.  A request the engine
// refuses (a window gone meanwhile) is only skipped; a connection that
// breaks marks that engine gone and the server goes on without it.
int IgnoreError(Display*, XErrorEvent*) { return 0; }
std::vector<Display*> g_broken;
int NoteBroken(Display* d) {
  g_broken.push_back(d);
  return 0;
}
void NoExit(Display*, void*) {}

}  // namespace

std::unique_ptr<XEngine> XEngine::Open(const std::string& name, std::string* error) {
  XSetErrorHandler(IgnoreError);
  XSetIOErrorHandler(NoteBroken);
  Display* d = XOpenDisplay(name.c_str());
  if (!d) {
    *error = "cannot open the drawing engine's display " + name;
    return nullptr;
  }
  XSetIOErrorExitHandler(d, NoExit, nullptr);
  int event = 0, err = 0, testEvent = 0, testError = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(d, &event, &err) ||
      !XTestQueryExtension(d, &testEvent, &testError, &major, &minor)) {
    *error = "the drawing engine has no DAMAGE or XTEST extension";
    XCloseDisplay(d);
    return nullptr;
  }
  std::unique_ptr<XEngine> e(new XEngine());
  e->display_ = d;
  e->damageEvent_ = event;
  const int scr = DefaultScreen(d);
  e->width_ = DisplayWidth(d, scr);
  e->height_ = DisplayHeight(d, scr);
  Visual* vis = DefaultVisual(d, scr);
  e->shiftR_ = ShiftOf(vis->red_mask);
  e->shiftG_ = ShiftOf(vis->green_mask);
  e->shiftB_ = ShiftOf(vis->blue_mask);
  e->damage_ = XDamageCreate(d, RootWindow(d, scr), XDamageReportRawRectangles);
  XFlush(d);
  return e;
}

XEngine::~XEngine() {
  Display* d = Dpy(display_);
  if (!d) return;
  auto it = std::find(g_broken.begin(), g_broken.end(), d);
  if (it != g_broken.end()) g_broken.erase(it);
  XCloseDisplay(d);
}

int XEngine::fd() const { return ConnectionNumber(Dpy(display_)); }

bool XEngine::alive() const {
  return std::find(g_broken.begin(), g_broken.end(), Dpy(display_)) == g_broken.end();
}

std::vector<EngineRect> XEngine::takeDamage() {
  std::vector<EngineRect> out;
  if (!alive()) return out;
  Display* d = Dpy(display_);
  while (alive() && XPending(d) > 0) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != damageEvent_ + XDamageNotify) continue;
    const auto& dn = reinterpret_cast<const XDamageNotifyEvent&>(ev);
    // Raw rectangles are relative to the drawable: the root.
    int x0 = std::max<int>(dn.area.x, 0), y0 = std::max<int>(dn.area.y, 0);
    int x1 = std::min<int>(dn.area.x + dn.area.width, width_);
    int y1 = std::min<int>(dn.area.y + dn.area.height, height_);
    if (x1 > x0 && y1 > y0) out.push_back({x0, y0, x1 - x0, y1 - y0});
  }
  return out;
}

std::vector<uint32_t> XEngine::pixels(const EngineRect& r) {
  std::vector<uint32_t> out;
  if (!alive() || r.width <= 0 || r.height <= 0) return out;
  Display* d = Dpy(display_);
  XImage* img = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                          static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
  if (!img) return out;
  out.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height));
  const bool fast = img->bits_per_pixel == 32 && img->byte_order == LSBFirst;
  for (int y = 0; y < r.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(img->data + y * img->bytes_per_line);
    for (int x = 0; x < r.width; ++x) {
      const unsigned long p = fast ? row[x] : XGetPixel(img, x, y);
      out[static_cast<size_t>(y) * static_cast<size_t>(r.width) + static_cast<size_t>(x)] =
          static_cast<uint32_t>(((p >> shiftR_) & 0xFF) << 16 | ((p >> shiftG_) & 0xFF) << 8 |
                                ((p >> shiftB_) & 0xFF));
    }
  }
  XDestroyImage(img);
  return out;
}

void XEngine::moveTo(int x, int y) {
  if (alive()) XTestFakeMotionEvent(Dpy(display_), -1, x, y, CurrentTime);
}

void XEngine::button(int number, bool down) {
  if (alive()) XTestFakeButtonEvent(Dpy(display_), static_cast<unsigned>(number), down, CurrentTime);
}

void XEngine::key(uint32_t keysym, bool down) {
  if (!alive()) return;
  const KeyCode code = XKeysymToKeycode(Dpy(display_), keysym);
  if (code) XTestFakeKeyEvent(Dpy(display_), code, down, CurrentTime);
}

void XEngine::flush() {
  if (alive()) XFlush(Dpy(display_));
}

}  // namespace pcv::xktr
