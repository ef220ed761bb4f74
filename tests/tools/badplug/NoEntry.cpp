// A shared library without any VST entry point.
extern "C" __attribute__((visibility("default"))) int NotAPlugin() {
  return 42;
}
