// Parameter_c values, definitions and range overrides. StoreInt is the single
// place where real, normalised and gain are derived from the integer.
#include "framework/Parameter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "framework/ParameterEpoch.h"
#include "framework/SafeDivide.h"

namespace {

// The process-wide empty text of every parameter without data of its own.
// Never written and never freed.
char g_sharedEmptyText[1] = {0};

// 2^(1/30) as float: 30 decibel steps of 1/5 dB double the gain.
constexpr float kDecibelStepGain = 1.0233738f;

constexpr int32_t kMaxDecimals = 8;

int32_t ScaleOfDecimals(int32_t decimals) {
  return static_cast<int32_t>(std::pow(10.0f, static_cast<float>(decimals)) + 0.5f);
}

bool CurveActive(float curve) {
  return curve > 0.01f || !(curve >= -0.01f);
}

// Inverse of the curve SetNormalised applies: maps a linear 0..1 position to
// the normalised value the host sees.
float CurveOfLinear(float lin, float curve) {
  if (!CurveActive(curve)) return lin;
  return std::log(std::exp(curve) * lin - lin + 1.0f) / curve;
}

float Linear(int64_t v, int32_t min, int32_t max) {
  if (min >= max) return 0.0f;
  return static_cast<float>(v - min) / static_cast<float>(static_cast<int64_t>(max) - min);
}

float DecibelGain(int32_t v) {
  uint32_t n = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  float result = 1.0f;
  float base = kDecibelStepGain;
  while (n != 0) {
    if (n & 1u) result *= base;
    base *= base;
    n >>= 1;
  }
  return v < 0 ? 1.0f / result : result;
}

// Stores x unless the slot holds it already (bit for bit, so a NaN or a
// signed zero still counts as a change); says whether it stored.
template <class T>
bool StoreIfMoved(RelaxedAtomic<T>& slot, T x) {
  const T old = slot;
  if (std::memcmp(&old, &x, sizeof(T)) == 0) return false;
  slot = x;
  return true;
}

int32_t SaturateToInt(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

char* CopyText(const char* t) {
  size_t n = std::strlen(t) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, t, n);
  return copy;
}

}  // namespace

Parameter_c::Parameter_c() : data_(g_sharedEmptyText) {}

Parameter_c::~Parameter_c() {
  // A parameter used outside a set still owns its override copy.
  if (descriptor_ && descriptor_->copiedFrom) delete descriptor_;
  FreeData();
}

bool Parameter_c::OwnsData() const {
  return data_ != g_sharedEmptyText;
}

void Parameter_c::FreeData() {
  if (OwnsData()) std::free(data_);
  data_ = g_sharedEmptyText;
}

void Parameter_c::ReplaceData(void* fresh) {
  // The new storage goes in with one store, the old one is freed after it:
  // the pointer never passes through the shared empty text on its way.
  void* old = data_;
  data_ = fresh ? fresh : g_sharedEmptyText;
  if (old != g_sharedEmptyText) std::free(old);
}

void Parameter_c::ReleaseDescriptor() {
  if (descriptor_ && descriptor_->copiedFrom) delete descriptor_;
  descriptor_ = nullptr;
}

void Parameter_c::SetDescriptor(ParamDescriptor* d) {
  descriptor_ = d;
}

int32_t Parameter_c::ArrayCount() const {
  if (!descriptor_ || descriptor_->type != ParamType::FloatArray || !OwnsData()) return 0;
  return descriptor_->decimals;
}

void Parameter_c::CopyFrom(const Parameter_c& src) {
  if (&src == this) return;
  ReleaseDescriptor();
  FreeData();
  descriptor_ = src.descriptor_;
  // A private descriptor belongs to one parameter; the copy gets its own.
  if (src.HasPrivateDescriptor()) {
    descriptor_ = new (std::nothrow) ParamDescriptor(*src.descriptor_);
    if (!descriptor_) descriptor_ = const_cast<ParamDescriptor*>(src.descriptor_->copiedFrom);
  }
  // After the descriptor, whose instance counts the write.
  Publish(src.value_, src.normalised_, src.real_, src.gain_);
  if (!src.OwnsData()) return;
  if (src.GetType() == ParamType::FloatArray) {
    size_t bytes = (static_cast<size_t>(src.ArrayCount()) + 1) * sizeof(float);
    void* copy = std::malloc(bytes);
    if (copy) {
      std::memcpy(copy, src.data_, bytes);
      data_ = copy;
    }
  } else {
    char* copy = CopyText(static_cast<const char*>(src.data_));
    if (copy) data_ = copy;
  }
}

// ---- definitions ----

void Parameter_c::DefineNumeric(const char* name, const char* unit, float curve, int32_t min, int32_t max,
                                int32_t decimals, int32_t defaultValue, int32_t displayCut) {
  if (!descriptor_) return;
  ParamDescriptor& d = *descriptor_;
  d.type = ParamType::Numeric;
  d.name = name;
  d.unit = unit;
  d.min = min;
  d.max = max;
  d.defaultValue = std::clamp(defaultValue, min, max);
  d.curve = curve;
  d.displayCut = static_cast<int16_t>(displayCut);
  int32_t dec = std::clamp(decimals, 0, kMaxDecimals);
  d.decimals = static_cast<int16_t>(dec);
  d.scale = ScaleOfDecimals(dec);
  StoreInt(d.defaultValue);
}

void Parameter_c::DefineList(const char* name, const char* unit, int32_t min, int32_t max, int32_t width,
                             int32_t defaultValue, const char* entries, const char* const* aliasLists) {
  // A width of 0 or less would divide by zero in matching: refused like 32 or more.
  if (!descriptor_ || !entries || width <= 0 || width >= 32) return;
  ParamDescriptor& d = *descriptor_;
  d.type = ParamType::List;
  d.name = name;
  d.unit = unit;
  d.min = min;
  d.max = max;
  d.defaultValue = std::clamp(defaultValue, min, max);
  d.decimals = static_cast<int16_t>(width);
  d.entries = entries;
  d.aliasLists = aliasLists;
  StoreInt(d.defaultValue);
}

void Parameter_c::DefineOffOn(const char* name, int32_t defaultValue) {
  if (!descriptor_) return;
  ParamDescriptor& d = *descriptor_;
  d.type = ParamType::OffOn;
  d.name = name;
  d.unit = "";
  d.min = 0;
  d.max = 1;
  d.defaultValue = std::clamp(defaultValue, 0, 1);
  d.decimals = 3;
  d.entries = "OffOn ";
  StoreInt(d.defaultValue);
}

void Parameter_c::DefineMidiChannel(const char* name, int32_t min, int32_t max, int32_t defaultValue) {
  if (!descriptor_) return;
  ParamDescriptor& d = *descriptor_;
  d.type = ParamType::MidiChannel;
  d.name = name;
  d.unit = "";
  d.min = min;
  d.max = max;
  d.defaultValue = std::clamp(defaultValue, min, max);
  d.decimals = 0;
  d.scale = 1;
  StoreInt(d.defaultValue);
}

void Parameter_c::DefineNote(const char* name, int32_t min, int32_t max, int32_t decimals, int32_t defaultValue) {
  if (!descriptor_) return;
  ParamDescriptor& d = *descriptor_;
  d.type = ParamType::Note;
  d.name = name;
  d.unit = "";
  d.min = min;
  d.max = max;
  d.defaultValue = std::clamp(defaultValue, min, max);
  d.decimals = static_cast<int16_t>(decimals);
  d.flags.Set(kParamFlagNoteName);
  d.entries = nullptr;
  // Only 0 and 2 are meaningful; the scale is kept representable for any other.
  d.scale = ScaleOfDecimals(std::clamp(decimals, 0, kMaxDecimals));
  StoreInt(d.defaultValue);
}

void Parameter_c::DefineDecibel(const char* name, int32_t minDb, int32_t maxDb, int32_t defaultValue,
                                bool minusInfinity) {
  if (!descriptor_) return;
  ParamDescriptor& d = *descriptor_;
  d.type = ParamType::Decibel;
  d.name = name;
  d.unit = "dB";
  d.min = minDb * 5 - (minusInfinity ? 1 : 0);
  d.max = maxDb * 5;
  d.defaultValue = defaultValue < d.min ? d.min : (defaultValue > d.max ? d.max : defaultValue);
  d.decimals = 0;
  d.scale = 1;
  d.curve = 0.0f;
  d.entries = nullptr;
  if (minusInfinity)
    d.flags.Set(kParamFlagMinusInfinity);
  else
    d.flags.Clear(kParamFlagMinusInfinity);
  d.flags.Clear(kParamFlagInfiniteMax);
  StoreInt(d.defaultValue);
}

void Parameter_c::DefineText(const char* name, bool fileNameOnly, bool noExtension, const char* initialText) {
  if (!descriptor_) return;
  ParamDescriptor& d = *descriptor_;
  d.type = ParamType::Text;
  d.name = name;
  d.unit = "";
  d.min = 0;
  d.max = 0;
  d.defaultValue = 0;
  d.decimals = 0;
  d.entries = initialText;
  if (fileNameOnly)
    d.flags.Set(kParamFlagFileNameOnly);
  else
    d.flags.Clear(kParamFlagFileNameOnly);
  if (noExtension)
    d.flags.Set(kParamFlagNoExtension);
  else
    d.flags.Clear(kParamFlagNoExtension);
  StoreInt(0);
  if (initialText) SetText(initialText);
}

void Parameter_c::DefineFloatArray(const char* name, int32_t count) {
  // The element count lives in the 16-bit decimals field, and an empty array
  // has no meaning (its chunk record would read as damaged).
  if (!descriptor_ || count < 1 || count > std::numeric_limits<int16_t>::max()) return;
  ParamDescriptor& d = *descriptor_;
  d.type = ParamType::FloatArray;
  d.name = name;
  d.unit = "";
  d.min = 0;
  d.max = 0;
  d.defaultValue = 0;
  d.decimals = static_cast<int16_t>(count);
  d.flags.Clear(kParamFlagFileNameOnly);
  StoreInt(0);
  FreeData();
  void* storage = std::calloc(static_cast<size_t>(count) + 1, sizeof(float));
  if (storage) data_ = storage;
}

// ---- values ----

std::atomic<uint32_t> parameter_epoch::unbound{0};

void Parameter_c::StoreInt(int32_t v) {
  if (!descriptor_) return;
  const ParamDescriptor& d = *descriptor_;
  // Everything is derived before anything is stored, and each number is
  // stored once, final, and only when it moves: the audio thread reads these
  // while another thread writes them. A descriptor change (a range override)
  // may move the derived numbers of an unchanged value, so those count too.
  const float normalised = CurveOfLinear(Linear(v, d.min, d.max), d.curve);
  const float real = SafeDivide(static_cast<float>(v), static_cast<float>(d.scale));
  float gain = 0.0f;
  if (d.type == ParamType::Decibel)
    gain = (v == d.min && d.flags.Test(kParamFlagMinusInfinity)) ? 0.0f : DecibelGain(v);
  Publish(v, normalised, real, gain);
}

void Parameter_c::Publish(int32_t value, float normalised, float real, float gain) {
  bool moved = StoreIfMoved(value_, value);
  moved |= StoreIfMoved(normalised_, normalised);
  moved |= StoreIfMoved(real_, real);
  moved |= StoreIfMoved(gain_, gain);
  if (moved) parameter_epoch::Bump(descriptor_ != nullptr ? descriptor_->writes : nullptr);
}

void Parameter_c::SetInt(int32_t v) {
  if (!descriptor_) return;
  const ParamDescriptor& d = *descriptor_;
  if (v < d.min)
    v = d.min;
  else if (v > d.max)
    v = d.max;
  StoreInt(v);
}

float Parameter_c::NormalisedOf(int32_t v) const {
  if (!descriptor_) return 0.0f;
  const ParamDescriptor& d = *descriptor_;
  return CurveOfLinear(Linear(std::clamp(v, std::min(d.min, d.max), d.max), d.min, d.max), d.curve);
}

void Parameter_c::AddInt(int32_t delta) {
  if (!descriptor_) return;
  SetInt(SaturateToInt(static_cast<int64_t>(value_) + delta));
}

void Parameter_c::SetBool(bool b) {
  StoreInt(b ? 1 : 0);
}

void Parameter_c::SetNormalised(float t) {
  if (!descriptor_) return;
  const ParamDescriptor& d = *descriptor_;
  if (!(t >= 0.0f))
    t = 0.0f;
  else if (t > 1.0f)
    t = 1.0f;
  if (CurveActive(d.curve)) {
    const double c = static_cast<double>(d.curve);
    t = static_cast<float>((std::exp(c * static_cast<double>(t)) - 1.0) / (std::exp(c) - 1.0));
  }
  // The value is worked out first and stored once: a reader on another
  // thread never sees the minimum pass by on the way to it.
  int32_t value = d.min;
  if (d.min < d.max) {
    float v = static_cast<float>(static_cast<int64_t>(d.max) - d.min) * t + 0.1f + static_cast<float>(d.min);
    if (v < 0.0f) v -= 0.2f;
    // Keep the conversion defined at the edges of the int32 range.
    if (!(v < 2147483520.0f))
      v = 2147483520.0f;
    else if (v < -2147483648.0f)
      v = -2147483648.0f;
    value = static_cast<int32_t>(v);
  }
  StoreInt(value);
}

float Parameter_c::GetStep(int32_t direction) {
  if (!descriptor_) return 0.0f;
  // From the descriptor alone, as StoreInt would derive it: the value never
  // moves, so a reader on another thread never sees a passing one.
  const ParamDescriptor& d = *descriptor_;
  const float a = CurveOfLinear(Linear(d.min, d.min, d.max), d.curve);
  const float b = CurveOfLinear(Linear(SaturateToInt(static_cast<int64_t>(d.min) + 1), d.min, d.max), d.curve);
  float step = (b - a) * 1.001f;
  return direction <= 0 ? -step : step;
}

float Parameter_c::GetDefaultNormalised() const {
  if (!descriptor_) return 0.5f;
  const ParamDescriptor& d = *descriptor_;
  float lin = d.min < d.max ? Linear(d.defaultValue, d.min, d.max) : 0.5f;
  return CurveOfLinear(lin, d.curve);
}

void Parameter_c::ResetToDefault() {
  if (!descriptor_) return;
  const ParamDescriptor& d = *descriptor_;
  StoreInt(d.defaultValue);
  if (d.type == ParamType::Text) {
    // Unlike emptying in place, this also brings back an initial text after
    // the parameter was set to an empty text (and so to the shared one).
    if (d.entries && d.entries[0] != 0)
      SetText(d.entries);
    else if (OwnsData())
      static_cast<char*>(data_)[0] = 0;
  } else if (d.type == ParamType::FloatArray) {
    float* a = static_cast<float*>(GetData());
    int32_t n = ArrayCount();
    for (int32_t i = 0; i < n; ++i) a[i] = 0.0f;
  }
}

void Parameter_c::CountPrivateWritesIn(std::atomic<uint32_t>* writes) {
  if (HasPrivateDescriptor()) descriptor_->writes = writes;
}

bool Parameter_c::MakePrivateDescriptor() {
  if (descriptor_->copiedFrom) return true;
  ParamDescriptor* copy = new (std::nothrow) ParamDescriptor(*descriptor_);
  if (!copy) return false;
  copy->copiedFrom = descriptor_;
  descriptor_ = copy;
  return true;
}

void Parameter_c::SetMaxOverride(int32_t m) {
  if (!descriptor_ || m < descriptor_->min || !MakePrivateDescriptor()) return;
  ParamDescriptor& d = *descriptor_;
  d.max = m;
  StoreInt(value_ < m ? value_ : m);
  if (d.defaultValue > m) d.defaultValue = m;
}

void Parameter_c::SetMinOverride(int32_t m) {
  if (!descriptor_) return;
  const ParamDescriptor& cur = *descriptor_;
  if (m == cur.min || m > cur.max) return;
  const bool isList = cur.type == ParamType::List;
  if (isList && m < cur.min) return;
  if (!MakePrivateDescriptor()) return;
  ParamDescriptor& d = *descriptor_;
  if (isList && d.entries) {
    // Entry texts move with the minimum so each value keeps its text; the
    // move stops at the end of the entries text.
    int64_t shift = (static_cast<int64_t>(m) - d.min) * d.decimals;
    int64_t len = static_cast<int64_t>(std::strlen(d.entries));
    d.entries += shift < len ? shift : len;
  }
  d.min = m;
  StoreInt(value_ > m ? value_ : m);
  if (d.defaultValue < m) d.defaultValue = m;
}

void Parameter_c::SetInfiniteMax(bool b) {
  if (!descriptor_) return;
  if (b)
    descriptor_->flags.Set(kParamFlagInfiniteMax);
  else
    descriptor_->flags.Clear(kParamFlagInfiniteMax);
}

bool Parameter_c::IsInfinite() const {
  if (!descriptor_) return false;
  const ParamDescriptor& d = *descriptor_;
  return (value_ == d.max && d.flags.Test(kParamFlagInfiniteMax)) ||
         (value_ == d.min && d.flags.Test(kParamFlagMinusInfinity));
}

// ---- float arrays ----

float Parameter_c::GetArrayValue(int32_t i) const {
  int32_t n = ArrayCount();
  if (n <= 0) return 0.0f;
  i = std::clamp(i, 0, n - 1);
  return static_cast<const float*>(data_)[i];
}

void Parameter_c::SetArrayValue(int32_t i, float x) {
  int32_t n = ArrayCount();
  if (n <= 0) return;
  i = std::clamp(i, 0, n - 1);
  static_cast<float*>(data_)[i] = x;
}

// ---- descriptor getters ----

int32_t Parameter_c::GetMin() const {
  return descriptor_ ? descriptor_->min : 0;
}
int32_t Parameter_c::GetMax() const {
  return descriptor_ ? descriptor_->max : 0;
}
int32_t Parameter_c::GetDefault() const {
  return descriptor_ ? descriptor_->defaultValue : 0;
}
float Parameter_c::GetCurve() const {
  return descriptor_ ? descriptor_->curve : 0.0f;
}
int16_t Parameter_c::GetDecimals() const {
  return descriptor_ ? descriptor_->decimals : int16_t{0};
}
ParamType Parameter_c::GetType() const {
  return descriptor_ ? descriptor_->type : ParamType::Undefined;
}
const char* Parameter_c::GetEntryText() const {
  return descriptor_ ? descriptor_->entries : nullptr;
}
