// Helpers shared inside the resource code.
#pragma once

#include <map>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/resource/rc.h"

namespace pcv::resource {

const Resource* FindIn(const ModuleDef& def, const ResId& name, const ResId& type, size_t* index);
std::map<std::pair<win16::HRSRC, int>, win16::HANDLE>& IconCache();
// An icon or cursor block (see platform/gdi/icon.h) from a DIB with its AND
// mask (an RT_ICON image, or an RT_CURSOR one after its hot spot); 0 for
// bytes that are not one.
// The bytes of a file on the PC's disk; false when it cannot be read.
bool ReadDosFile(win16::LPCSTR file, std::vector<uint8_t>& bytes);
// The module a stub file binds, or null.
const ModuleDef* ModuleOfFile(const std::vector<uint8_t>& bytes);
win16::HGLOBAL IconFromDib(const uint8_t* dib, size_t size, int hotX, int hotY, win16::HANDLE owner);

}  // namespace pcv::resource
