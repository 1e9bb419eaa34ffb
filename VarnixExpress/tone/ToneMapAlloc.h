// Allocation of the full 16-bit tone maps the stages and control blocks own.
#pragma once

#include <new>

#include "VarnixExpress/tone/Ttonemap.h"

namespace vxtone {

// Deletes a map made by newFullMap.
inline void deleteMap(Ttonemap* t) { delete t; }

// A new 65536-entry identity map (formula 1), or null when its memory cannot
// be had.
inline Ttonemap* newFullMap() {
  Ttonemap* t = new (std::nothrow) Ttonemap(65536, GAMMA_POWER);
  if (t && !t->map()) {
    deleteMap(t);
    t = nullptr;
  }
  return t;
}

}  // namespace vxtone
