// A loaded plug-in library and the effect instances made from it.
//
// PluginLibrary owns the dlopen handle; each PluginInstance holds a shared
// reference to it, so the library is unloaded only after the last effect of
// it was closed. The instance tracks open/resume so that it always shuts the
// effect down in the order a host does: suspend, effClose, then dlclose.
#pragma once

#include "platform/vst/VstInterface.h"
#include "tools/vsthost/HostState.h"

#include <memory>
#include <string>

namespace vsthost {

class PluginLibrary {
 public:
  // nullptr and a one-line reason in error when the file does not load or
  // exports no VST entry.
  static std::shared_ptr<PluginLibrary> Open(const std::string& path, std::string& error);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  VstPluginMainProc Entry() const { return entry_; }
  const std::string& Path() const { return path_; }

 private:
  PluginLibrary() = default;
  void* handle_ = nullptr;
  VstPluginMainProc entry_ = nullptr;
  std::string path_;
};

class PluginInstance {
 public:
  static std::unique_ptr<PluginInstance> Create(std::shared_ptr<PluginLibrary> library, std::string& error);
  static std::unique_ptr<PluginInstance> Load(const std::string& path, std::string& error);
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  AEffect* Effect() const { return effect_; }
  HostState& Host() { return host_; }
  const std::shared_ptr<PluginLibrary>& Library() const { return library_; }

  VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
  // A text getter: the plug-in writes into a zeroed buffer much larger than
  // the interface promises (as hosts give); overrun tells whether it left
  // the buffer without a terminator.
  std::string Text(VstInt32 opcode, VstInt32 index = 0, bool* overrun = nullptr);

  VstInt32 NumInputs() const { return effect_->numInputs; }
  VstInt32 NumOutputs() const { return effect_->numOutputs; }
  VstInt32 NumParams() const { return effect_->numParams; }
  VstInt32 NumPrograms() const { return effect_->numPrograms; }
  VstInt32 Flags() const { return effect_->flags; }

  void Open();
  void SetSampleRate(double rate);
  void SetBlockSize(VstInt32 frames);
  void Resume();
  void Suspend();
  bool IsOpen() const { return opened_; }
  bool IsResumed() const { return resumed_; }

  void SetParameter(VstInt32 index, float value);
  float GetParameter(VstInt32 index);
  VstIntPtr SendEvents(VstEvents* events);
  void Process(float** inputs, float** outputs, VstInt32 frames);

  // Chunk of the bank (preset false) or the current program; empty when the
  // plug-in gives none.
  std::string GetChunk(bool preset);
  VstIntPtr SetChunk(bool preset, const std::string& data);

  static constexpr std::size_t kTextBuffer = 512;

 private:
  PluginInstance() = default;
  std::shared_ptr<PluginLibrary> library_;
  AEffect* effect_ = nullptr;
  HostState host_;
  bool opened_ = false;
  bool resumed_ = false;
};

// Four characters of a unique ID, with '.' for anything unprintable.
std::string FourCharText(VstInt32 id);

}  // namespace vsthost
