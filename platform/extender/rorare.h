// RORARE: the Windows extender that runs a program's appended 32-bit half.
// Its library rorare.dll exports _ExecuteBigApp; its virtual device
// RORARE.386 (id 22C6h) answers INT 2Fh 1684h while it is installed, which
// here means: the file RORARE.386 is in the Windows system directory when
// the Windows session starts.
//
// A program with a 32-bit half registers that half's main routine under its
// module name; _ExecuteBigApp runs it with the text the extender hands on:
// the command line, a blank (when there is one) and the program's path, so
// that the path's last component follows the text's last backslash.
#pragma once

#include <functional>
#include <string>

#include "platform/kernel/module.h"
#include "platform/kernel/types.h"

namespace pcv::extender {

constexpr win16::WORD kRorareDevice = 0x22C6;

// (first, text, third, fourth) as the extender's start-up code calls it.
using BigAppMain = int (*)(win16::DWORD first, const char* text, win16::DWORD third,
                           win16::DWORD fourth);
void RegisterBigApp(const char* moduleName, BigAppMain main);

const ModuleDef& RorareModule();
// Registers the device now (tests; the PC does it when Windows starts and
// the file is there).
void InstallRorareDevice();

}  // namespace pcv::extender

namespace win16 {
// _ExecuteBigApp(0x103, instance, command line, show, program path): the
// 32-bit program's result, 0 when it cannot run.
WORD ExecuteBigApp(WORD magic, HINSTANCE instance, FARPTR commandLine, WORD show,
                   FARPTR programPath);
}  // namespace win16
