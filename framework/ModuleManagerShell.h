// What the module manager needs of the plug-in shell. The shell implements it
// (ModuleSide), so the framework builds and tests without the shell.
#pragma once

#include <cstdint>

class Lock_c;

class ModuleManagerShell_i {
 public:
  virtual ~ModuleManagerShell_i() = default;

  // The product name into text (at least 320 bytes); false or an empty text
  // when there is none.
  virtual bool GetModuleProductName(char* text) = 0;
  // Render lock A of the instrument; null when there is no instrument of that index.
  virtual Lock_c* GetRenderLockA(int32_t instrument) = 0;
  // The instrument's parameter lock, taken after render lock A; null when none.
  virtual Lock_c* GetParameterLock(int32_t instrument) = 0;
  // Off also has the audio thread stop the instrument's voices before it renders it again.
  virtual void EnableEventInput(int32_t instrument, bool on) = 0;
  // Every mirror pair follows its source again.
  virtual void PropagateMirrors() = 0;
  virtual void RefreshInstrument(int32_t instrument) = 0;
  virtual void RefreshEditor() = 0;
};
