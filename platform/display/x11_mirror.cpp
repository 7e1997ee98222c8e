#include "platform/display/x11_mirror.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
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

Display* Dpy(void* p) {
  return static_cast<Display*>(p);
}

// XShmAttach fails asynchronously (a display on another machine): the
// error is caught while attaching and the mirror falls back to XPutImage.
bool g_attachFailed = false;
int CatchAttachError(Display*, XErrorEvent*) {
  g_attachFailed = true;
  return 0;
}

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
  m->MakeImage();
  XMapWindow(d, m->window_);
  XSync(d, False);
  return m;
}

void X11Mirror::MakeImage() {
  Display* d = Dpy(display_);
  const int scr = DefaultScreen(d);
  Visual* vis = DefaultVisual(d, scr);
  const int depth = DefaultDepth(d, scr);
  if (XShmQueryExtension(d)) {
    auto* info = new XShmSegmentInfo{};
    XImage* img = XShmCreateImage(d, vis, depth, ZPixmap, nullptr, info, width_, height_);
    if (img) {
      info->shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * img->height,
                           IPC_CREAT | 0600);
      void* addr = info->shmid >= 0 ? shmat(info->shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
      if (addr != reinterpret_cast<void*>(-1)) {
        info->shmaddr = img->data = static_cast<char*>(addr);
        info->readOnly = False;
        g_attachFailed = false;
        XSync(d, False);
        auto old = XSetErrorHandler(CatchAttachError);
        const bool attached = XShmAttach(d, info) && (XSync(d, False), !g_attachFailed);
        XSetErrorHandler(old);
        shmctl(info->shmid, IPC_RMID, nullptr);  // goes once both sides detach
        if (attached) {
          image_ = img;
          shm_ = info;
          return;
        }
        shmdt(addr);
      } else if (info->shmid >= 0) {
        shmctl(info->shmid, IPC_RMID, nullptr);
      }
      img->data = nullptr;
      XDestroyImage(img);
    }
    delete info;
  }
  char* buf = static_cast<char*>(std::calloc(static_cast<size_t>(width_) * height_, 4));
  image_ = XCreateImage(d, vis, depth, ZPixmap, 0, buf, width_, height_, 32, 0);
}

X11Mirror::~X11Mirror() {
  if (pc_) {
    if (watch_ >= 0) pc_->scheduler().unwatchFd(watch_);
    if (timer_) pc_->clock().cancel(timer_);
    TheScreen().onDraw = nullptr;
  }
  if (shm_) {
    auto* info = static_cast<XShmSegmentInfo*>(shm_);
    XShmDetach(Dpy(display_), info);
    XSync(Dpy(display_), False);
    shmdt(info->shmaddr);
    static_cast<XImage*>(image_)->data = nullptr;
    delete info;
  }
  if (image_) XDestroyImage(static_cast<XImage*>(image_));  // frees a buffer of our own too
  if (gc_) XFreeGC(Dpy(display_), static_cast<GC>(gc_));
  if (window_) XDestroyWindow(Dpy(display_), window_);
  if (display_) XCloseDisplay(Dpy(display_));
}

void X11Mirror::Send(int x, int y, int w, int h, const uint32_t* lut) {
  Screen& s = TheScreen();
  auto* img = static_cast<XImage*>(image_);
  for (int r = y; r < y + h; ++r) {
    auto* row = reinterpret_cast<uint32_t*>(img->data + r * img->bytes_per_line);
    const size_t at = static_cast<size_t>(r) * s.width;
    const uint8_t* src = s.pixels.data() + at;
    for (int c = x; c < x + w; ++c) row[c] = lut[src[c]];
    std::memcpy(shown_.data() + at + x, src + x, static_cast<size_t>(w));
  }
  if (shm_) {
    XShmPutImage(Dpy(display_), window_, static_cast<GC>(gc_), img, x, y, x, y, w, h, False);
  } else {
    XPutImage(Dpy(display_), window_, static_cast<GC>(gc_), img, x, y, x, y, w, h);
  }
  lastPixels_ += static_cast<size_t>(w) * h;
  ++lastRects_;
}

bool X11Mirror::Refresh(bool force) {
  Screen& s = TheScreen();
  const int w = std::min(width_, s.width), h = std::min(height_, s.height);
  if (shown_.size() != s.pixels.size()) {
    shown_.assign(s.pixels.size(), 0);
    force = true;
  }
  force = force || s.paletteSerial != shownPalette_;
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const Rgb c = s.palette[i];
    lut[i] = (static_cast<uint32_t>(c.r) << shiftR_) | (static_cast<uint32_t>(c.g) << shiftG_) |
             (static_cast<uint32_t>(c.b) << shiftB_);
  }
  lastPixels_ = lastRects_ = 0;
  if (force) {
    Send(0, 0, w, h, lut);
  } else {
    // Bands of changed rows, each as wide as the changes in it.
    int top = -1, left = w, right = 0;
    for (int y = 0; y <= h; ++y) {
      int l = w, r = 0;
      if (y < h) {
        const uint8_t* a = s.pixels.data() + static_cast<size_t>(y) * s.width;
        const uint8_t* b = shown_.data() + static_cast<size_t>(y) * s.width;
        if (std::memcmp(a, b, static_cast<size_t>(w)) != 0) {
          l = 0;
          while (a[l] == b[l]) ++l;
          r = w;
          while (a[r - 1] == b[r - 1]) --r;
        }
      }
      if (l < r) {
        if (top < 0) top = y;
        left = std::min(left, l);
        right = std::max(right, r);
      } else if (top >= 0) {
        Send(left, top, right - left, y - top, lut);
        top = -1, left = w, right = 0;
      }
    }
  }
  shownPalette_ = s.paletteSerial;
  if (lastRects_ == 0) return false;
  XSync(Dpy(display_), False);  // on the screen (and our image free again) before this returns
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

void X11Mirror::ScheduleFrame() {
  if (timer_ || !pc_) return;
  timer_ = pc_->clock().after(static_cast<uint64_t>(frameMs_), [this] {
    timer_ = 0;
    Refresh();
    // Waiting for the server may have read events into Xlib's queue, where
    // the connection's descriptor no longer shows them.
    Pump();
  });
}

void X11Mirror::Attach(Pc& pc, int ms) {
  pc_ = &pc;
  frameMs_ = ms;
  watch_ = pc.scheduler().watchFd(ConnectionNumber(Dpy(display_)), 1 /* POLLIN */,
                                  [this](short) { Pump(); });
  TheScreen().onDraw = [this] { ScheduleFrame(); };
  ScheduleFrame();
}

}  // namespace pcv::display
