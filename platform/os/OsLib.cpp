#include "platform/os/OsLib.h"

#include <emmintrin.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/os/Clock.h"
#include "platform/os/MessageSink.h"
#include "platform/os/SettingsStore.h"

namespace {

// Per thread, so a voice's random choices do not depend on what other
// threads drew, and so tests can replay a sequence.
thread_local uint32_t tRandomState = 1;

// The classic rule's step, and the draw a state gives.
constexpr uint32_t NextRandomState(uint32_t state) {
  return state * 214013u + 2531011u;
}
constexpr int DrawOf(uint32_t state) {
  return static_cast<int>((state >> 16) & 0x7FFFu);
}
constexpr float kUnitScale = 1.0f / 32767.0f;

// The rule's k steps at once: state * multiplier + increment (mod 2^32).
struct Jump {
  uint32_t multiplier;
  uint32_t increment;
};
constexpr Jump JumpOf(int32_t steps) {
  Jump j{1u, 0u};
  for (int32_t i = 0; i < steps; ++i) j = Jump{j.multiplier * 214013u, j.increment * 214013u + 2531011u};
  return j;
}
static_assert(JumpOf(1).multiplier == NextRandomState(1u) - NextRandomState(0u) &&
              JumpOf(1).increment == NextRandomState(0u));
static_assert(JumpOf(3).multiplier * 7u + JumpOf(3).increment ==
              NextRandomState(NextRandomState(NextRandomState(7u))));

// The low 32 bits of each lane's product (SSE2 has no 32-bit multiply).
inline __m128i MultiplyLanes(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;  // anything else, lower case included, counts 0 as stored files expect
}

}  // namespace

uint32_t OsLib_c::GetTimeMs() {
  return platform::NowMs();
}

int OsLib_c::Random() {
  tRandomState = NextRandomState(tRandomState);
  return DrawOf(tRandomState);
}

void OsLib_c::SeedRandom(uint32_t seed) {
  tRandomState = seed;
}

uint32_t OsLib_c::ExchangeRandomState(uint32_t state) {
  const uint32_t replaced = tRandomState;
  tRandomState = state;
  return replaced;
}

float OsLib_c::RandomUnit() {
  return static_cast<float>(Random()) * kUnitScale;
}

void OsLib_c::RandomUnits(float* out, int32_t count) {
  uint32_t& stored = tRandomState;
  uint32_t state = stored;
  int32_t i = 0;
  if (count >= 4) {
    // Four states of the one sequence side by side, each lane stepped four
    // ahead; integer steps and the exact conversion give the single draws'
    // bits. Measured by bench_product NoteOn.
    const __m128i laneMultiplier = _mm_setr_epi32(static_cast<int32_t>(JumpOf(1).multiplier),
                                                  static_cast<int32_t>(JumpOf(2).multiplier),
                                                  static_cast<int32_t>(JumpOf(3).multiplier),
                                                  static_cast<int32_t>(JumpOf(4).multiplier));
    const __m128i laneIncrement = _mm_setr_epi32(static_cast<int32_t>(JumpOf(1).increment),
                                                 static_cast<int32_t>(JumpOf(2).increment),
                                                 static_cast<int32_t>(JumpOf(3).increment),
                                                 static_cast<int32_t>(JumpOf(4).increment));
    const __m128i stepMultiplier = _mm_set1_epi32(static_cast<int32_t>(JumpOf(4).multiplier));
    const __m128i stepIncrement = _mm_set1_epi32(static_cast<int32_t>(JumpOf(4).increment));
    const __m128i drawMask = _mm_set1_epi32(0x7FFF);
    const __m128 scale = _mm_set1_ps(kUnitScale);
    __m128i states = _mm_add_epi32(MultiplyLanes(_mm_set1_epi32(static_cast<int32_t>(state)), laneMultiplier),
                                   laneIncrement);
    for (;;) {
      const __m128i draws = _mm_and_si128(_mm_srli_epi32(states, 16), drawMask);
      _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(draws), scale));
      i += 4;
      if (count - i < 4) break;
      states = _mm_add_epi32(MultiplyLanes(states, stepMultiplier), stepIncrement);
    }
    state = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(states, _MM_SHUFFLE(3, 3, 3, 3))));
  }
  for (; i < count; ++i) {
    state = NextRandomState(state);
    out[i] = static_cast<float>(DrawOf(state)) * kUnitScale;
  }
  stored = state;
}

int OsLib_c::ErrorBox(const char* caption, const char* text) {
  return platform::CurrentMessageSink()->ErrorBox(caption ? caption : "", text ? text : "");
}

bool OsLib_c::AskYesNo(const char* text, const char* caption) {
  return platform::CurrentMessageSink()->AskYesNo(text ? text : "", caption ? caption : "");
}

void OsLib_c::SleepMs(int ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

bool OsLib_c::ReadRegistryString(const char* name, char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  if (!name) return false;
  std::string value;
  if (!platform::SettingsStore::Read(name, value)) return false;
  // Registry strings end at their first zero.
  const size_t length = strnlen(value.c_str(), value.size());
  // A cut value would be a wrong value (a path to another folder, half a
  // block): too long fails, as the registry itself does.
  if (length > static_cast<size_t>(size - 1)) return false;
  std::memcpy(buffer, value.data(), length);
  buffer[length] = 0;
  return true;
}

bool OsLib_c::WriteRegistryString(const char* name, const char* text) {
  if (!name || !text) return false;
  return platform::SettingsStore::Write(name, text);
}

bool OsLib_c::ReadRegistryStringJoined(const char* prefix, const char* suffix, char* buffer, int size) {
  if (!buffer || size <= 0) return false;
  buffer[0] = 0;
  if (!prefix || !suffix) return false;
  const size_t a = std::strlen(prefix);
  const size_t b = std::strlen(suffix);
  // A cut name would read some other value.
  if (a + b >= static_cast<size_t>(kJoinedNameSize)) return false;
  char joined[kJoinedNameSize];
  std::memcpy(joined, prefix, a);
  std::memcpy(joined + a, suffix, b);
  joined[a + b] = 0;
  return ReadRegistryString(joined, buffer, size);
}

bool OsLib_c::ReadRegistryHex(const char* name, uint8_t** data, int32_t* length) {
  if (!data || !length) return false;
  *data = nullptr;
  *length = 0;
  std::string text(kHexTextLimit + 1, '\0');
  if (!ReadRegistryString(name, text.data(), kHexTextLimit + 1)) return false;
  const int32_t count = static_cast<int32_t>(std::strlen(text.c_str())) / 2;
  auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(count) + 2));
  if (!block) return false;
  for (int32_t i = 0; i < count; ++i) {
    block[i] = static_cast<uint8_t>(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
  }
  block[count] = 0;
  block[count + 1] = 0;
  *data = block;
  *length = count;
  return true;
}

bool OsLib_c::WriteRegistryHex(const char* name, const uint8_t* bytes, int32_t length) {
  if (!name || length < 0 || (length > 0 && !bytes)) return false;
  // A block ReadRegistryHex could never give back is refused, not stored.
  if (length > kHexTextLimit / 2) return false;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(static_cast<size_t>(length) * 2);
  for (int32_t i = 0; i < length; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return WriteRegistryString(name, text.c_str());
}
