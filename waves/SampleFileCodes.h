// Result codes of the sample file readers and writers. The stores only test
// for a positive result; the codes tell tests and logs where a file went
// wrong. The same number can mean different things in different readers.
#pragma once

#include <cstdint>

namespace samplefile {

// The highest rate a sample can have: the raw float copy a preset save
// writes holds no more (its rate is stored as base-100 digits, the top one a
// byte).
constexpr int32_t kMaxSampleRate = 2560000 - 1;

// Shared by every reader.
constexpr int32_t kNotOpen = -5;
constexpr int32_t kUnknownType = -2;     // path of no known kind
constexpr int32_t kNoFrames = -3;        // the file decodes to no frames
constexpr int32_t kZeroChannels = -106;  // a channel count of 0 is refused
constexpr int32_t kBadRate = -115;       // a sample rate of 0 or less (or above int32; AIFF: above kMaxSampleRate)
constexpr int32_t kNoMemory1 = -162;
constexpr int32_t kNoMemory2 = -164;
constexpr int32_t kShortMono = -170;  // data shorter than declared (or none)
constexpr int32_t kShortStereo = -171;

namespace wav {
constexpr int32_t kNoRiff = -10;
constexpr int32_t kNotRiff = -20;
constexpr int32_t kNoRiffSize = -30;
constexpr int32_t kNoFormType = -40;
constexpr int32_t kNotWave = -50;
constexpr int32_t kChunksEnded = -60;  // no "fmt " and "data" before the end
constexpr int32_t kNoChunkSize = -70;
constexpr int32_t kNoFormatTag = -80;
constexpr int32_t kBadFormatTag = -90;
constexpr int32_t kExtensibleTag = -91;  // format tag 0xFFFE, which is not read
constexpr int32_t kNoChannels = -100;
constexpr int32_t kTooManyChannels = -105;
constexpr int32_t kNoRate = -110;
constexpr int32_t kNoByteRate = -120;
constexpr int32_t kNoBlockAlign = -130;
constexpr int32_t kNoBits = -140;
constexpr int32_t kBadBits = -150;
constexpr int32_t kWideNotFloat = -151;   // 64 bits without format tag 3
constexpr int32_t kBadFloatWidth = -152;  // IEEE float of other than 32 or 64 bits
constexpr int32_t kBadSeek = -180;        // a chunk runs past the end before both were seen
constexpr int32_t kNoLoopCount = -310;
constexpr int32_t kNoSamplerData = -312;
constexpr int32_t kNoLoopStart = -330;
constexpr int32_t kNoLoopEnd = -332;
constexpr int32_t kNoListCount = -410;
constexpr int32_t kNoCueId = -430;  // "cue " point id or "slnt" entry cue id
constexpr int32_t kNoListLength = -432;
constexpr int32_t kNoListLoops = -434;
constexpr int32_t kNoCueCount = -510;
constexpr int32_t kNoCueOffset = -532;
}  // namespace wav

namespace aiff {
constexpr int32_t kNoData = -6;  // no "COMM" or "SSND", or no frames
constexpr int32_t kBadSeek = -60;
constexpr int32_t kNoChunkId = -65;
constexpr int32_t kNoChunkSize = -70;
constexpr int32_t kNoFormType = -75;
constexpr int32_t kBadFormType = -80;  // not "AIFF"/"AIFC", or no "FORM" first
constexpr int32_t kShortComm = -90;
constexpr int32_t kNoChannels = -100;
constexpr int32_t kTooManyChannels = -105;
constexpr int32_t kNoFrameCount = -107;
constexpr int32_t kNoBits = -110;
constexpr int32_t kBadBits = -150;
constexpr int32_t kNoOffset = -210;
constexpr int32_t kNoBlockSize = -220;
constexpr int32_t kBadOffset = -165;
constexpr int32_t kNoRateExponent = -310;
constexpr int32_t kNoRateMantissa = -320;
constexpr int32_t kNoRateTail = -330;  // AIFC: the lower mantissa bytes
constexpr int32_t kNoCompression = -335;
constexpr int32_t kBadCompression = -340;
}  // namespace aiff

namespace raw {
constexpr int32_t kShortHeader = -10;  // fewer than 40 header bytes
constexpr int32_t kTooManyChannels = -105;
}  // namespace raw

namespace wavwrite {
constexpr int32_t kNoData = -400;    // nothing opened
constexpr int32_t kTooLarge = -402;  // sizes beyond the 32-bit fields (nothing opened)
constexpr int32_t kBadRate = -403;   // rate of 0 or less (nothing opened)
constexpr int32_t kRiff = -10;
constexpr int32_t kRiffSize = -30;
constexpr int32_t kWave = -50;
constexpr int32_t kFmt = -60;
constexpr int32_t kFmtSize = -70;
constexpr int32_t kFormat = -100;
constexpr int32_t kData = -160;
constexpr int32_t kDataSize = -170;
constexpr int32_t kSamples = -200;  // samples not written, or not 1 or 2 channels
}  // namespace wavwrite

namespace rawwrite {
constexpr int32_t kNoData = -162;
constexpr int32_t kNoSecond = -164;     // stereo without a second channel
constexpr int32_t kBadChannels = -166;  // not 1 or 2 channels (nothing opened)
constexpr int32_t kTooLarge = -168;     // 256,000,000 data bytes or more (nothing opened)
constexpr int32_t kBadRate = -169;      // rate outside 1..2,559,999 (nothing opened)
constexpr int32_t kWriteFailed = -200;  // header or data did not reach the disk
}  // namespace rawwrite

}  // namespace samplefile
