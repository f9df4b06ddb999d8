// Loads arbitrary bytes as a sample file. The first byte picks the extension (and so the
// decoder); the rest is the file. A load that succeeds is then played by a few hits.

#include "FuzzSupport.h"

#include <iterator>

namespace
{
constexpr const char* extensions[] = { ".wav", ".aif", ".flac", ".ogg", ".mp3" };
constexpr size_t numExtensions = std::size (extensions);
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    corvane::fuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;

    const auto file = corvane::fuzz::scratchFolder().getChildFile (juce::String ("sample") + extensions[data[0] % numExtensions]);

    if (! file.replaceWithData (data + 1, size - 1))
        return 0;

    auto& processor = corvane::fuzz::sharedProcessor();

    if (processor.loadSampleFiles ({ file }))
    {
        processor.requestAudition (0, 0);
        corvane::fuzz::renderAndCheck (processor);
    }

    file.deleteFile();
    return 0;
}
