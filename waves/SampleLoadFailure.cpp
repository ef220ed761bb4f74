/*
 * Turns a negative load code into a sentence for the user. Codes shared by every reader are
 * matched first. Codes a single reader defines are looked up only when the path's kind is that
 * reader's. Any other code falls back to a general damage message.
 */
#include "waves/SampleLoadFailure.h"

#include "waves/SampleFileCodes.h"
#include "waves/SampleFileFormat.h"

namespace samplefile {

namespace {

// The same number can mean different things in different readers, so the
// reader (by the path's kind) is asked first.
const char* Reason(FileKind kind, int32_t code) {
  // These codes mean the same thing whatever the path, so they are matched before the kind is
  // looked at.
  switch (code) {
    case kNotOpen:
      return "The file cannot be opened.";
    case kUnknownType:
      return "Only WAV, AIFF and raw float (.Q9W, .Q9X) files are read.";
    case kNoFrames:
    case kShortMono:
    case kShortStereo:
      return "The file holds no sound, or less than its header says.";
    case kZeroChannels:
      return "The file says it has no channels.";
    case kNoMemory1:
    case kNoMemory2:
      return "There is not enough memory for this sample.";
    default:
      break;
  }
  // The wav:: codes are consulted only for WAV paths, because the same number may stand for a
  // different failure in another reader.
  if (kind == FileKind::kWav) {
    switch (code) {
      case wav::kExtensibleTag:
        return "WAV files in the extensible format are not read. Convert the file to a plain WAV file, "
               "for example with:\nsox in.wav -t wavpcm -e floating-point -b 32 out.wav";
      case wav::kBadFormatTag:
        return "Only uncompressed WAV files (integer or float samples) are read.";
      case wav::kTooManyChannels:
        return "Only mono and stereo files are read.";
      case wav::kBadBits:
      case wav::kWideNotFloat:
      case wav::kBadFloatWidth:
        return "Only 8, 16, 24 and 32 bit integer and 32 and 64 bit float samples are read.";
      default:
        break;
    }
  }
  if (kind == FileKind::kAiff) {
    switch (code) {
      case aiff::kBadCompression:
        return "Compressed AIFC files are not read.";
      case aiff::kTooManyChannels:
        return "Only mono and stereo files are read.";
      default:
        break;
    }
  }
  // Any code not matched above ends here, including every code from the raw float reader and any
  // code from a path of kind kNone.
  return "The file is damaged or not a sound file.";
}

}  // namespace

std::string LoadFailureText(const std::string& path, int32_t code) {
  // The kind comes from the path again, by the same rule ReadSampleFile used, and a blank line
  // separates the path from the reason.
  return path + "\n\n" + Reason(KindFromPath(path.c_str()), code);
}

}  // namespace samplefile
