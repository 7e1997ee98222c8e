// VSICONS: the icon library of the connection and session items, and the
// title bitmap of VSUI's start-up banner.  Program Manager items count its
// icons from 0 in the order of kIconNames.
#pragma once

#include "platform/kernel/module.h"

namespace pcv::vsicons {

constexpr int kIconCount = 39;
extern const char* const kIconNames[kIconCount];
constexpr int kTitleWidth = 575, kTitleHeight = 400;

const ModuleDef& VsiconsModule();

}  // namespace pcv::vsicons
