#pragma once
// EPAS_c: one entry of the parameter map, the flat numbering that host and
// editor see in front of the modules' parameter sets. An entry names the
// module that holds the value (owner part, not owned), the parameter number
// inside it and the instrument whose set is meant, and carries what the map
// needs beyond that: the host name, whether readouts may show it, a group
// selector that shifts the number, a disabled flag, a free extra value and a
// change callback of the product.
//
// An entry is mapped only while its index field equals its position in the
// map; a fresh entry holds index 0 (so only entry 0 starts out looking mapped,
// and it has no owner, which the lookup also refuses).

#include <cstdint>
#include <memory>

class Part_c;

// Run after every change of an entry made through the value core, with (map
// index, owner part, parameter number); also for every entry when all
// parameters changed. A plain function and an object pointer, so calling it
// allocates nothing and it may run on any thread, the audio thread included.
struct ParameterCallback {
  using Fn = void (*)(void* object, int32_t mapIndex, Part_c* owner, int32_t number);
  Fn fn = nullptr;
  void* object = nullptr;

  explicit operator bool() const { return fn != nullptr; }
  void operator()(int32_t mapIndex, Part_c* owner, int32_t number) const {
    if (fn != nullptr) fn(object, mapIndex, owner, number);
  }
  // A member operation of a product object:
  //   ParameterCallback::Of<&Product::OnFilterChanged>(this)
  // The member takes (int32_t map index, Part_c* owner, int32_t number); what
  // it returns is not used.
  template <auto Member, class T>
  static ParameterCallback Of(T* object) {
    ParameterCallback callback;
    callback.object = object;
    callback.fn = [](void* o, int32_t m, Part_c* owner, int32_t n) { (static_cast<T*>(o)->*Member)(m, owner, n); };
    return callback;
  }
};

class EPAS_c {
 public:
  EPAS_c() = default;
  virtual ~EPAS_c() = default;
  EPAS_c(const EPAS_c&) = delete;
  EPAS_c& operator=(const EPAS_c&) = delete;

  // Fills the entry. A null name leaves the entry untouched; an empty name
  // keeps none. instrumentCode: -1 = the edit instrument, otherwise a fixed
  // instrument as the code's remainder by 1000 (keeping the sign); a code
  // below 1000 makes editor changes of this entry select its instrument for
  // editing. group: 0 none, 1..8 the group whose selector shifts the number.
  void Set(int32_t mapIndex, const char* name, bool readout, int32_t instrumentCode, int32_t group, Part_c* owner,
           int32_t number, bool disabled, int32_t extra, ParameterCallback callback);

  int32_t GetIndex() const { return index_; }
  // Null when the entry has no name.
  const char* GetName() const { return name_.get(); }
  bool IsReadout() const { return readout_; }
  int32_t GetInstrument() const { return instrument_; }
  bool FollowsEdit() const { return followsEdit_; }
  int32_t GetGroup() const { return group_; }
  Part_c* GetOwner() const { return owner_; }
  int32_t GetNumber() const { return number_; }
  bool IsDisabled() const { return disabled_; }
  int32_t GetExtra() const { return extra_; }
  const ParameterCallback& GetCallback() const { return callback_; }

 private:
  int32_t index_ = 0;
  std::unique_ptr<char[]> name_;
  bool readout_ = false;
  int32_t instrument_ = -1;
  bool followsEdit_ = false;
  int32_t group_ = 0;
  Part_c* owner_ = nullptr;
  int32_t number_ = -1;
  bool disabled_ = false;
  int32_t extra_ = -1;
  ParameterCallback callback_;
};
