#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace corvane
{
// Header checks that keep hostile WAV files away from the framework's reader, which trusts
// them in ways that cost a crash or a hang:
// - An extensible format chunk's channel count becomes a channel layout that numbers the
//   channels its mask doesn't name from 128 upwards; a count past 128 overruns the
//   channel-type range (undefined behaviour). No sample file has that many channels.
// - A metadata chunk ("smpl", "cue ", "LIST", ...) is allocated and walked at the length it
//   claims: a few bytes claiming gigabytes take minutes and gigabytes, and a "LIST" chunk that
//   runs past the end of the file loops forever. A chunk the file can't hold is damage.
// Such a file is refused before the reader sees it. The chunk walk follows the reader's own,
// so every chunk it would read is checked.
inline constexpr unsigned int maxExtensibleWavChannels = 128;

inline bool wavHeaderIsSafeToRead (juce::InputStream& in)
{
    const auto chunkId = [] (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); };
    const auto isKnownChunk = [&] (int id) {
        for (const auto* name : { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" })
            if (id == chunkId (name))
                return true;

        return false;
    };

    const auto first = in.readInt();
    const bool isRF64 = first == chunkId ("RF64");
    juce::uint64 end = 0;

    if (isRF64)
        in.skipNextBytes (4);
    else if (first == chunkId ("RIFF"))
        end = (juce::uint64) (juce::uint32) in.readInt() + (juce::uint64) in.getPosition();
    else
        return true;

    const auto startOfRiffChunk = in.getPosition();

    if (in.readInt() != chunkId ("WAVE"))
        return true;

    juce::int64 rf64DataLength = 0;

    if (isRF64)
    {
        if (in.readInt() != chunkId ("ds64"))
            return true;

        const auto length = (juce::uint32) in.readInt();

        if (length < 28)
            return true;

        const auto chunkEnd = in.getPosition() + (juce::int64) length + (length & 1);
        end = (juce::uint64) in.readInt64() + (juce::uint64) startOfRiffChunk;
        rf64DataLength = in.readInt64();
        in.setPosition (chunkEnd);
    }

    while ((juce::uint64) in.getPosition() < end && ! in.isExhausted())
    {
        const auto chunkStart = in.getPosition();
        const auto type = in.readInt();
        const auto length = (juce::uint32) in.readInt();
        auto chunkEnd = in.getPosition() + (juce::int64) length + (length & 1);

        if (type != chunkId ("data") && isKnownChunk (type) && (juce::int64) length > in.getNumBytesRemaining())
            return false;

        if (type == chunkId ("fmt "))
        {
            const auto format = (unsigned short) in.readShort();
            const auto numChannels = (unsigned int) in.readShort();

            if (format == 0xfffe && length >= 40 && numChannels > maxExtensibleWavChannels)
                return false;
        }
        else if (type == chunkId ("data") && isRF64 && rf64DataLength > 0)
        {
            // A length the stream position can't hold would send the reader back to the start.
            if (rf64DataLength > std::numeric_limits<juce::int64>::max() / 2)
                return false;

            chunkEnd = in.getPosition() + rf64DataLength + (rf64DataLength & 1);
        }
        else if (! isKnownChunk (type) && chunkEnd <= in.getPosition())
        {
            break;
        }

        if (chunkEnd <= chunkStart)
            break;

        in.setPosition (chunkEnd);
    }

    return true;
}
} // namespace corvane
