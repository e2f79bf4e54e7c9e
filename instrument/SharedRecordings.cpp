#include "instrument/SharedRecordings.h"

#include <map>
#include <mutex>

namespace kalto
{
namespace
{
// An instrument plays at most the first 10 s of each recording.
constexpr double maxLengthSeconds = 10.0;

std::shared_ptr<const DecodedAudio> decodeOgg (const char* data, size_t size)
{
    if (data == nullptr || size == 0)
        return nullptr;
    juce::OggVorbisAudioFormat ogg;
    // The reader takes the stream, and deletes it itself when opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (
        ogg.createReaderFor (new juce::MemoryInputStream (data, size, false), true));
    return reader != nullptr ? DecodedAudio::decode (*reader, maxLengthSeconds) : nullptr;
}

// Each embedded recording by the address of its bytes; an entry whose
// recording nothing holds any more is decoded again when asked for.
struct Shelf
{
    std::mutex lock;
    std::map<const char*, std::weak_ptr<const DecodedAudio>> recordings;
};

Shelf& shelf()
{
    static Shelf instance;
    return instance;
}
} // namespace

std::shared_ptr<const DecodedAudio> sharedRecording (const char* data, size_t size)
{
    auto& s = shelf();
    {
        const std::lock_guard<std::mutex> held (s.lock);
        if (auto kept = s.recordings[data].lock())
            return kept;
    }

    // Two instances may decode one recording at once; the first to shelve
    // it is kept, and both play the same.
    auto decoded = decodeOgg (data, size);
    if (decoded == nullptr)
        return nullptr;
    const std::lock_guard<std::mutex> held (s.lock);
    auto& entry = s.recordings[data];
    if (auto kept = entry.lock())
        return kept;
    entry = decoded;
    return decoded;
}

} // namespace kalto
