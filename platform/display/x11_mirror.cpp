#include "platform/display/x11_mirror.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

#include "platform/display/display.h"
#include "platform/pc/pc.h"

namespace pcv::display {

namespace {

int ShiftOf(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

Display* Dpy(void* p) { return static_cast<Display*>(p); }

}  // namespace

std::unique_ptr<X11Mirror> X11Mirror::Open(const std::string& name, std::string* error) {
  Display* d = XOpenDisplay(name.empty() ? nullptr : name.c_str());
  if (!d) {
    if (error) *error = "cannot open X display " + (name.empty() ? std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(DISPLAY not set)") : name);
    return nullptr;
  }
  const int scr = DefaultScreen(d);
  Visual* vis = DefaultVisual(d, scr);
  if (DefaultDepth(d, scr) < 24 || vis->c_class != TrueColor) {
    if (error) *error = "the X display is not a true-colour display of 24 bits or more";
    XCloseDisplay(d);
    return nullptr;
  }
  std::unique_ptr<X11Mirror> m(new X11Mirror());
  Screen& s = TheScreen();
  m->display_ = d;
  m->width_ = s.width;
  m->height_ = s.height;
  m->shiftR_ = ShiftOf(vis->red_mask);
  m->shiftG_ = ShiftOf(vis->green_mask);
  m->shiftB_ = ShiftOf(vis->blue_mask);
  m->window_ = XCreateSimpleWindow(d, RootWindow(d, scr), 0, 0, s.width, s.height, 0, BlackPixel(d, scr),
                                   BlackPixel(d, scr));
  XStoreName(d, m->window_, "PC-Vosta");
  // A fixed size: the PC's screen does not scale.
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = PMinSize | PMaxSize;
  hints->min_width = hints->max_width = s.width;
  hints->min_height = hints->max_height = s.height;
  XSetWMNormalHints(d, m->window_, hints);
  XFree(hints);
  XSelectInput(d, m->window_,
               ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask);
  m->gc_ = XCreateGC(d, m->window_, 0, nullptr);
  char* buf = static_cast<char*>(std::calloc(static_cast<size_t>(s.width) * s.height, 4));
  m->image_ = XCreateImage(d, vis, DefaultDepth(d, scr), ZPixmap, 0, buf, s.width, s.height, 32, 0);
  XMapWindow(d, m->window_);
  XSync(d, False);
  return m;
}

X11Mirror::~X11Mirror() {
  if (pc_) {
    if (watch_ >= 0) pc_->scheduler().unwatchFd(watch_);
    if (timer_) pc_->clock().cancel(timer_);
  }
  if (image_) XDestroyImage(static_cast<XImage*>(image_));  // frees the buffer too
  if (gc_) XFreeGC(Dpy(display_), static_cast<GC>(gc_));
  if (window_) XDestroyWindow(Dpy(display_), window_);
  if (display_) XCloseDisplay(Dpy(display_));
}

bool X11Mirror::Refresh(bool force) {
  Screen& s = TheScreen();
  if (!force && s.paletteSerial == shownPalette_ && shown_ == s.pixels) return false;
  auto* img = static_cast<XImage*>(image_);
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const Rgb c = s.palette[i];
    lut[i] = (static_cast<uint32_t>(c.r) << shiftR_) | (static_cast<uint32_t>(c.g) << shiftG_) |
             (static_cast<uint32_t>(c.b) << shiftB_);
  }
  const int w = std::min(width_, s.width), h = std::min(height_, s.height);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(img->data + y * img->bytes_per_line);
    const uint8_t* src = s.pixels.data() + static_cast<size_t>(y) * s.width;
    for (int x = 0; x < w; ++x) row[x] = lut[src[x]];
  }
  XPutImage(Dpy(display_), window_, static_cast<GC>(gc_), img, 0, 0, 0, 0, w, h);
  XSync(Dpy(display_), False);  // on the screen before this returns
  shown_ = s.pixels;
  shownPalette_ = s.paletteSerial;
  return true;
}

void X11Mirror::Pump() {
  Display* d = Dpy(display_);
  while (XPending(d)) {
    XEvent e;
    XNextEvent(d, &e);
    MirrorInput in;
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) Refresh(true);
        continue;
      case MotionNotify:
        in.kind = MirrorInput::Move, in.x = e.xmotion.x, in.y = e.xmotion.y;
        break;
      case ButtonPress:
      case ButtonRelease:
        in.kind = e.type == ButtonPress ? MirrorInput::ButtonDown : MirrorInput::ButtonUp;
        in.x = e.xbutton.x, in.y = e.xbutton.y, in.button = static_cast<int>(e.xbutton.button);
        break;
      case KeyPress:
      case KeyRelease:
        in.kind = e.type == KeyPress ? MirrorInput::KeyDown : MirrorInput::KeyUp;
        in.x = e.xkey.x, in.y = e.xkey.y, in.keycode = e.xkey.keycode;
        in.keysym = static_cast<uint32_t>(XLookupKeysym(&e.xkey, 0));
        break;
      default:
        continue;
    }
    if (sink_) sink_(in);
  }
}

void X11Mirror::Schedule(Pc& pc, int ms) {
  timer_ = pc.clock().after(static_cast<uint64_t>(ms), [this, &pc, ms] {
    Pump();
    Refresh();
    Schedule(pc, ms);
  });
}

void X11Mirror::Attach(Pc& pc, int ms) {
  pc_ = &pc;
  watch_ = pc.scheduler().watchFd(ConnectionNumber(Dpy(display_)), 1 /* POLLIN */, [this](short) { Pump(); });
  Schedule(pc, ms);
}

}  // namespace pcv::display
