#pragma once

// A stream over some of a file's bytes, in an order of its own, with bytes of
// its own between them: what a reader is shown of a file, and no more. It
// remembers where the file first failed to give what it held when the view
// was made: a reader fills such a gap with silence and says nothing.

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace kalto::tools
{
class FileView : public juce::InputStream
{
public:
    explicit FileView (const juce::File& file);

    // Appended to what the view holds.
    void addBytes (const juce::MemoryBlock& bytes);
    void addRange (juce::int64 fileStart, juce::int64 length);

    juce::int64 getTotalLength() override { return length; }
    // A file cut short ends there: a decoder that reads on until the stream
    // is exhausted would otherwise be given nothing for ever.
    bool isExhausted() override { return position >= length || (missing && position >= *missing); }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    // Clamped to the view: a reader that skips past its end finds it exhausted.
    bool setPosition (juce::int64 newPosition) override;
    void skipNextBytes (juce::int64 numBytesToSkip) override { setPosition (position + numBytesToSkip); }

    // The first position of the view the file no longer held when it was
    // read: the file was cut short meanwhile. Nothing while it held it all.
    std::optional<juce::int64> firstMissing() const { return missing; }

private:
    struct Piece
    {
        juce::int64 length;
        juce::int64 fileStart; // where its bytes lie in the file; negative for the view's own
        size_t ownStart;       // where its bytes lie in `own`
    };

    // Fills `dest` from one piece, from `offset` into it; the bytes it gave.
    int readPiece (const Piece& piece, juce::int64 offset, char* dest, int bytes);

    juce::FileInputStream file;
    juce::MemoryBlock own;
    std::vector<Piece> pieces;
    juce::int64 length = 0, position = 0;
    std::optional<juce::int64> missing;
};
} // namespace kalto::tools
