#pragma once

#include <juce_core/juce_core.h>

#include "Limit.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace corvane::parameterText
{
/** Up to six significant digits, as a default-formatted stream writes a double; always a point. */
inline juce::String generalNumber (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << value;
    return juce::String (out.str());
}

inline juce::String oneDecimal (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (1) << value;
    return juce::String (out.str());
}

inline juce::String wholeNumber (float value)
{
    return juce::String (juce::roundToInt (value));
}

/** The text with an exponent of more than nine digits (leading zeros aside) cut to nine
    nines. The framework accumulates the exponent in an int without bound; the value is the
    same either way (infinity or zero) for any text shorter than a gigabyte. */
inline juce::String withBoundedExponent (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    if (*p == '-' || *p == '+')
        ++p;

    bool digits = false;

    for (; p.isDigit(); ++p)
        digits = true;

    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            digits = true;

    if (! digits || (*p != 'e' && *p != 'E'))
        return text;

    ++p;

    if (*p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    const auto start = p;
    int count = 0;

    for (; p.isDigit(); ++p)
        ++count;

    constexpr int maxExponentDigits = 9;

    if (count <= maxExponentDigits)
        return text;

    return juce::String (text.getCharPointer(), start) + "999999999" + juce::String (p);
}

/** The leading number of a text, 0 when there is none. The framework also reads "nan", which
    no limit below would catch and which would reach the host as a parameter value: it counts
    as no number. Infinities stay and are limited like any large value. */
inline float readNumber (const juce::String& text)
{
    const float value = withBoundedExponent (text).getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}

// Value-to-text and text-to-value pairs, one per unit kind.

inline juce::String percentToText (float value) { return generalNumber ((double) (value * 100.0f)) + " %"; }
inline float percentFromText (const juce::String& t) { return limit (readNumber (t) * 0.01f, 0.0f, 1.0f); }

inline juce::String millisecondsToText (float value) { return generalNumber ((double) value) + " ms"; }
inline float millisecondsFromText (const juce::String& t) { return readNumber (t); }

inline juce::String decibelsToText (float value) { return oneDecimal ((double) value) + " dB"; }
inline float decibelsFromText (const juce::String& t) { return readNumber (t); }

inline juce::String curveToText (float value) { return wholeNumber (value * 100.0f); }
inline float curveFromText (const juce::String& t) { return limit (readNumber (t) * 0.01f, -1.0f, 1.0f); }

inline juce::String hertzToText (float value) { return wholeNumber (value) + "Hz"; }
inline float hertzFromText (const juce::String& t) { return limit (readNumber (t), 20.0f, 2000.0f); }

inline juce::String kilohertzToText (float value) { return oneDecimal ((double) (value * 0.001f)) + "kHz"; }

inline float kilohertzFromText (const juce::String& text)
{
    auto t = text.toLowerCase().trim();
    float hz = 0.0f;

    if (t.endsWith ("khz"))
        hz = readNumber (t.dropLastCharacters (3).trim()) * 1000.0f;
    else
        hz = readNumber (t);

    return limit (hz, 1000.0f, 20000.0f);
}
} // namespace corvane::parameterText
