// The X server's side of the tracer's direct link: while the tracer's frame
// has asked for it (WM_COMMAND 4096, code 1000), every relayed X client is
// reported to it in shareable global blocks: its connect, each slice of its
// traffic both ways, its close.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/types.h"

namespace pcv::xktr {

// The server window's WM_COMMAND 4096 from the tracer.
void TraceLinkCommand(win16::LPARAM lParam);
// A new display client: its number for the reports.
uint16_t TraceLinkOpen();
void TraceLinkData(uint16_t client, bool fromClient, const char* data, size_t n);
void TraceLinkClosed(uint16_t client);
// The server ends: a tracer linked to it hears so.
void TraceLinkEnd();

}  // namespace pcv::xktr
