// Text drawing loads the system's font configuration once per process and
// keeps it to the end; the leak checker would count that as lost. Included
// by exactly one source of every test program that draws text.
//
// A program that shows popups and dialogs over an editor on an X server
// defines DRAVO_XLIB_SHM_LEAKS first: cairo's X backend keeps a small record
// (32 bytes) of each shared-memory upload the server may not have finished,
// frees the finished ones at its next upload, and drops those still queued
// when the display closes. Exposures after a popup or dialog went make such
// uploads at any moment, so an editor closed soon after leaves one behind.
#pragma once

#ifdef DRAVO_XLIB_SHM_LEAKS
#define DRAVO_CAIRO_SUPPRESSION "leak:libcairo.so\n"
#else
#define DRAVO_CAIRO_SUPPRESSION ""
#endif

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n" DRAVO_CAIRO_SUPPRESSION;
}
