// Text drawing loads the system's font configuration once per process and
// keeps it to the end; the leak checker would count that as lost. Included
// by exactly one source of every test program that draws text.
#pragma once

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
