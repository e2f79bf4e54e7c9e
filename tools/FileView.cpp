/*
 * Serves reads from a list of pieces, each either bytes the view holds in `own` or a range of the
 * file read when asked for. `read` walks the pieces in order, summing their lengths to find the
 * one holding the position, and carries a request on into the following pieces. When the file
 * gives less than a piece asks, the read ends early and the earliest such position is kept as
 * `missing`.
 */
#include "tools/FileView.h"

#include <cstring>

namespace kalto::tools
{
FileView::FileView (const juce::File& f) : file (f) {}

void FileView::addBytes (const juce::MemoryBlock& bytes)
{
    // The offset is taken before appending: a first block of 10 bytes starts at 0 in `own`, a
    // second at 10.
    pieces.push_back ({ (juce::int64) bytes.getSize(), -1, own.getSize() });
    own.append (bytes.getData(), bytes.getSize());
    length += (juce::int64) bytes.getSize();
}

void FileView::addRange (juce::int64 fileStart, juce::int64 rangeLength)
{
    // An empty range adds no piece.
    if (rangeLength <= 0)
        return;
    pieces.push_back ({ rangeLength, fileStart, 0 });
    length += rangeLength;
}

bool FileView::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit ((juce::int64) 0, length, newPosition);
    return true;
}

int FileView::read (void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*> (destBuffer);
    int done = 0;
    juce::int64 pieceStart = 0;
    for (const auto& piece : pieces)
    {
        const auto pieceEnd = pieceStart + piece.length;
        if (done < maxBytesToRead && position < pieceEnd)
        {
            // Bounded by both the request and the piece: at position 5 in a piece spanning 0 to 8,
            // a request of 10 takes 3 here and the rest from later pieces.
            const auto wanted = (int) juce::jmin ((juce::int64) (maxBytesToRead - done), pieceEnd - position);
            const int got = readPiece (piece, position - pieceStart, dest + done, wanted);
            done += got;
            position += got;
            // A file that ends early ends the view there too.
            if (got < wanted)
            {
                // Several short reads keep the lowest position.
                if (! missing || position < *missing)
                    missing = position;
                return done;
            }
        }
        pieceStart = pieceEnd;
    }
    return done;
}

int FileView::readPiece (const Piece& piece, juce::int64 offset, char* dest, int bytes)
{
    if (piece.fileStart < 0)
    {
        std::memcpy (dest, static_cast<const char*> (own.getData()) + piece.ownStart + (size_t) offset, (size_t) bytes);
        return bytes;
    }
    // A file that failed to open or seek gives nothing, which `read` treats as the file ending
    // there.
    if (! file.openedOk() || ! file.setPosition (piece.fileStart + offset))
        return 0;
    return juce::jmax (0, file.read (dest, bytes));
}
} // namespace kalto::tools
