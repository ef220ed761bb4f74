// Parameter_c: one integer setting of a module in one set. Every store goes
// through StoreInt, which refreshes the derived numbers the DSP code reads
// without further work: real (value / 10^decimals), normalised 0..1 (through the
// descriptor's curve) and, for decibel parameters, a linear gain. Text and float
// array parameters own their data; every other parameter points at one shared,
// never written, empty text.
//
// Operations on a parameter without a descriptor do nothing and give 0, false
// or an empty text. Output texts are always bounded by the size passed in.
#pragma once

#include <cstdint>
#include <string>

#include "framework/ParamDescriptor.h"
#include "framework/RelaxedAtomic.h"

class Parameter_c {
 public:
  // Display work buffer: longer texts are cut to 319 characters on display.
  static constexpr int32_t kDisplayBufferSize = 320;

  Parameter_c();
  virtual ~Parameter_c();
  // Deletes a private descriptor copy (made by an override) and unbinds.
  virtual void ReleaseDescriptor();
  virtual void SetDescriptor(ParamDescriptor* d);

  // A parameter owns its text or array: no implicit copies.
  Parameter_c(const Parameter_c&) = delete;
  Parameter_c& operator=(const Parameter_c&) = delete;

  // Makes this parameter an independent copy of src: value, derived numbers,
  // descriptor (a private descriptor is copied too) and its own copy of a
  // text or float array. Used to spread set 0 over the other sets.
  void CopyFrom(const Parameter_c& src);

  // Definitions (on set 0, before ParaSet_c::CopyFirstSetToAll).
  void DefineNumeric(const char* name, const char* unit, float curve, int32_t min, int32_t max, int32_t decimals,
                     int32_t defaultValue, int32_t displayCut);
  // Refused (nothing happens) when entries is null or the width is not 1..31.
  void DefineList(const char* name, const char* unit, int32_t min, int32_t max, int32_t width, int32_t defaultValue,
                  const char* entries, const char* const* aliasLists);
  void DefineOffOn(const char* name, int32_t defaultValue);
  void DefineMidiChannel(const char* name, int32_t min, int32_t max, int32_t defaultValue);
  void DefineNote(const char* name, int32_t min, int32_t max, int32_t decimals, int32_t defaultValue);
  void DefineDecibel(const char* name, int32_t minDb, int32_t maxDb, int32_t defaultValue, bool minusInfinity);
  void DefineText(const char* name, bool fileNameOnly, bool noExtension, const char* initialText);
  // Refused (nothing happens) when count is not 1..32767.
  void DefineFloatArray(const char* name, int32_t count);

  // Values.
  void StoreInt(int32_t v);  // no clamping
  void SetInt(int32_t v);    // clamped to min..max
  void AddInt(int32_t d);
  void SetBool(bool b);
  bool IsOn() const { return descriptor_ != nullptr && value_ != 0; }
  void SetNormalised(float t);
  float GetStep(int32_t direction);
  float GetDefaultNormalised() const;
  // The normalised value that SetNormalised turns back into v (clamped to
  // min..max first): how an integer crosses to another parameter by value.
  float NormalisedOf(int32_t v) const;
  void ResetToDefault();
  void SetMaxOverride(int32_t m);
  void SetMinOverride(int32_t m);
  void SetInfiniteMax(bool b);
  bool IsInfinite() const;

  int32_t GetInt() const { return value_; }
  float GetReal() const { return real_; }
  float GetNormalised() const { return normalised_; }
  float GetGain() const { return gain_; }

  // Texts.
  void SetText(const char* t);
  void SelectByText(const char* t);
  int32_t FindListValue(const char* t) const;
  void GetText(char* out, int32_t outSize) const;
  void GetTextString(std::string& s) const;
  void GetEntryTextOfValue(char* out, int32_t outSize) const;
  void GetDisplay(char* out, int32_t length) const;
  void GetName(char* out, int32_t length) const;
  void GetUnit(char* out, int32_t length) const;
  // The stored text ("" for every type but text); never null.
  const char* GetTextPointer() const;

  // Float arrays; the index is clamped to 0..count-1.
  float GetArrayValue(int32_t i) const;
  void SetArrayValue(int32_t i, float x);
  void* GetData() const { return data_; }

  // Descriptor getters, 0 or null without a descriptor.
  int32_t GetMin() const;
  int32_t GetMax() const;
  int32_t GetDefault() const;
  float GetCurve() const;
  int16_t GetDecimals() const;
  ParamType GetType() const;
  const char* GetEntryText() const;
  const ParamDescriptor* GetDescriptor() const { return descriptor_; }
  bool HasPrivateDescriptor() const { return descriptor_ && descriptor_->copiedFrom; }
  // Where a private descriptor counts this parameter's writes (ParaSet_c::CountWritesIn).
  void CountPrivateWritesIn(std::atomic<uint32_t>* writes);

 private:
  bool OwnsData() const;
  void FreeData();
  // Puts fresh (the shared empty text when null) in place, then frees what it replaced.
  void ReplaceData(void* fresh);
  bool MakePrivateDescriptor();
  int32_t MatchEntries(const char* list, const char* t, bool firstOccurrenceOnly) const;
  int32_t ArrayCount() const;
  // Stores each number that moved, once; the write epoch moves only if one did.
  void Publish(int32_t value, float normalised, float real, float gain);

  // Written by whichever thread changes the value, read by the audio thread
  // and the editor at the same time.
  RelaxedAtomic<float> real_{0.0f};
  RelaxedAtomic<float> normalised_{0.0f};
  RelaxedAtomic<float> gain_{0.0f};
  ParamDescriptor* descriptor_ = nullptr;
  RelaxedAtomic<int32_t> value_{0};
  void* data_;
};
