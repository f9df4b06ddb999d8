#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace corvane
{
inline bool isAsciiDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

inline const juce::StringArray& velocityTags()
{
    static const juce::StringArray tags { "vel", "_v", "-v", " v" };
    return tags;
}

inline const juce::StringArray& roundRobinTags()
{
    static const juce::StringArray tags { "rr", "_r", "-r", " r" };
    return tags;
}

/** The number after the first tag (in list order) that occurs in the name and is followed,
    anywhere later in the name, by a digit; -1 when no tag yields one. Case is ignored and
    runs beyond the int range saturate. */
inline int parseTagNumber (const juce::String& name, const juce::StringArray& tags)
{
    const auto lowerName = name.toLowerCase();

    for (const auto& rawTag : tags)
    {
        const auto tag = rawTag.toLowerCase();

        if (tag.isEmpty())
            continue;

        const int at = lowerName.indexOf (tag);

        if (at < 0)
            continue;

        auto p = lowerName.getCharPointer() + (at + tag.length());

        while (! p.isEmpty() && ! isAsciiDigit (*p))
            ++p;

        if (p.isEmpty())
            continue;

        constexpr long long maxValue = std::numeric_limits<int>::max();
        long long value = 0;

        for (; ! p.isEmpty() && isAsciiDigit (*p); ++p)
        {
            value = value * 10 + (long long) (*p - '0');

            if (value > maxValue)
                value = maxValue;
        }

        return (int) value;
    }

    return -1;
}
} // namespace corvane
