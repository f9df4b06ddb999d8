#pragma once

#include <cstdint>

namespace corvane
{
/** One display frame of the detection history (every 288 processed samples). */
struct HitHistoryFrame
{
    float level = 0.0f;
    bool hit = false;
    float velocity = 0.0f;
    float position = 0.0f;
    bool fired = false;
    bool voiceStarted = false;
    std::uint8_t layer = 0;
    std::uint8_t sample = 0;
};

constexpr int historyCapacity = 4096;
constexpr int historyFrameSamples = 288;

/** Number of non-empty layers and the largest sample count of one layer. */
struct LayerInfo
{
    int numLayers = 0;
    int maxSamplesPerLayer = 0;
};
} // namespace corvane
