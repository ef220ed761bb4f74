// Notes travel through the engine as small value records that know their
// valid ranges and clamp themselves. -1 in a field means "none".
#pragma once

#include <cstdint>

class Note_c {
 public:
  Note_c() = default;
  Note_c(int32_t k, int32_t v) : key(k), velocity(v) {}
  virtual ~Note_c() = default;

  // Stores only on records that carry a channel; a plain note stays as it is.
  virtual Note_c& SetWithChannel(int32_t k, int32_t v, int32_t ch);
  virtual Note_c& Set(int32_t k, int32_t v);
  virtual void Clear();
  virtual bool IsValidNoteOn() const;
  virtual bool IsValid() const;
  virtual void ClampNoteOn();
  virtual void Clamp();
  virtual void LimitNoteOn();
  virtual void Limit();

  int32_t key = -1;
  int32_t velocity = -1;
};

class NoteC_c : public Note_c {
 public:
  NoteC_c() = default;
  NoteC_c(int32_t k, int32_t v, int32_t ch) : Note_c(k, v), channel(ch) {}
  ~NoteC_c() override = default;

  Note_c& SetWithChannel(int32_t k, int32_t v, int32_t ch) override;
  Note_c& Set(int32_t k, int32_t v) override;
  void Clear() override;
  bool IsValidNoteOn() const override;
  bool IsValid() const override;
  void ClampNoteOn() override;
  void Clamp() override;

  int32_t channel = -1;
};
