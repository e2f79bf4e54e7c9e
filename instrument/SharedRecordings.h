#pragma once

// The instruments' embedded recordings, decoded once per process. Decoding
// is most of what loading an instrument costs (about 50 ms of CPU an
// instrument); every plug-in instance, and every choice of an instrument,
// shares what is decoded already. A recording is freed when nothing holds it.

#include "instrument/KaltoSamplerSound.h"

#include <cstddef>
#include <memory>

namespace kalto
{

// The decoded form of an embedded Ogg Vorbis recording (up to its first
// 10 s), decoded now unless something still holds it from before; none when
// it decodes to nothing. Any thread may ask; a lock is held only to look the
// recording up, never while it decodes.
std::shared_ptr<const DecodedAudio> sharedRecording (const char* data, size_t size);

} // namespace kalto
