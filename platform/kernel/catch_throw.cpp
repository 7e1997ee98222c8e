// Catch and Throw on a task's fiber: an exception that only Catch stops.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/kernel/fault.h"
#include "platform/kernel/kernel.h"
#include "platform/pc/pc.h"

namespace pcv::kernel {
namespace {

// Deliberately no std::exception: handlers for ordinary errors along the
// way must not take it for one.
struct ThrowUnwind {
  uint32_t point;
  int value;
};

// The task's catch points that are running now, innermost last.
struct CatchPoints {
  std::vector<uint32_t> active;
  uint32_t nextId = 1;
};

// The host side (no task) has catch points of its own.
struct HostCatchPoints : CatchPoints {};

CatchPoints& Points() {
  Pc& pc = Pc::current();
  if (Task* t = pc.currentTask()) return t->state_of<CatchPoints>();
  return pc.state<HostCatchPoints>();
}

}  // namespace
}  // namespace pcv::kernel

namespace win16 {

using namespace pcv;
using pcv::kernel::Points;
using pcv::kernel::ThrowUnwind;

int Catch(CATCHBUF& buf, const std::function<void()>& body) {
  auto& points = Points();
  uint32_t id = points.nextId++;
  if (points.nextId == 0) points.nextId = 1;
  buf = CATCHBUF{};
  buf.words[0] = LOWORD(id);
  buf.words[1] = HIWORD(id);
  buf.words[2] = GetCurrentTask();
  points.active.push_back(id);
  struct Leave {
    std::vector<uint32_t>& active;
    uint32_t id;
    ~Leave() {
      auto it = std::find(active.begin(), active.end(), id);
      if (it != active.end()) active.erase(it, active.end());
    }
  } leave{points.active, id};
  try {
    body();
  } catch (const ThrowUnwind& t) {
    if (t.point != id) throw;
    return t.value;
  }
  return 0;
}

void Throw(const CATCHBUF& buf, int value) {
  uint32_t id = static_cast<uint32_t>(MAKELONG(buf.words[0], buf.words[1]));
  auto& points = Points();
  bool active = buf.words[2] == GetCurrentTask() &&
                std::find(points.active.begin(), points.active.end(), id) != points.active.end();
  if (!id || !active) RaiseGpFault("Throw to a catch point that is not active in this task");
  throw ThrowUnwind{id, value};
}

}  // namespace win16
