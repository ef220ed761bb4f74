// Counts the pictures a loaded plug-in decodes. The test executable defines
// libpng's decode call (png_image_finish_read) itself and passes it on to the
// library's own; a loaded plug-in's calls bind to the executable's
// definition, as they do for the allocator (AudioThreadCounter.h).
#pragma once

namespace rtcount {

// Pictures decoded in this process so far, by any thread.
long PicturesDecoded();

}  // namespace rtcount
