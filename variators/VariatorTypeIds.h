#pragma once
// Four-character type ids of the processors and insert effects. Each is also
// the id of the module's parameter-set chunk block, so a stored program finds
// its modules by them: never change one. Two modules share VD01 (saturation
// and distortion hold the same parameters), and every replacing twin keeps its
// plain class's id, so their chunks are interchangeable.

#include <cstdint>

#include "framework/ParaSet.h"

namespace variator_ids {

inline constexpr int32_t kAmp = ParaSet_c::MakeTypeId("VAM1");
inline constexpr int32_t kFilterFree = ParaSet_c::MakeTypeId("VFF1");
inline constexpr int32_t kFilterMoogSI = ParaSet_c::MakeTypeId("VF01");
inline constexpr int32_t kPan = ParaSet_c::MakeTypeId("VP02");
inline constexpr int32_t kPan51 = ParaSet_c::MakeTypeId("VP51");
inline constexpr int32_t kSatur = ParaSet_c::MakeTypeId("VD01");
inline constexpr int32_t kDistSimp2 = kSatur;
inline constexpr int32_t kDelay2 = ParaSet_c::MakeTypeId("VD02");
inline constexpr int32_t kDelayStereo = ParaSet_c::MakeTypeId("VDS1");
inline constexpr int32_t kDelayPingPong = ParaSet_c::MakeTypeId("VDP1");
inline constexpr int32_t kChorus1 = ParaSet_c::MakeTypeId("VCH0");
inline constexpr int32_t kPhaser1S = ParaSet_c::MakeTypeId("VPH0");
inline constexpr int32_t kFlanger2 = ParaSet_c::MakeTypeId("VFL1");
inline constexpr int32_t kGloFil = ParaSet_c::MakeTypeId("VGF1");
inline constexpr int32_t kReverb2 = ParaSet_c::MakeTypeId("VR01");
inline constexpr int32_t kStereoEnh1 = ParaSet_c::MakeTypeId("VSE1");
inline constexpr int32_t kEQ2 = ParaSet_c::MakeTypeId("VEQ1");
inline constexpr int32_t kGator = ParaSet_c::MakeTypeId("VGT1");
inline constexpr int32_t kCrushX = ParaSet_c::MakeTypeId("VCX1");

}  // namespace variator_ids
