/*
 * Tests the parameterText conversions between parameter values and display text for six kinds.
 * Each Kind pairs a to-text and a from-text function pointer, so one table of cases can cover them
 * all. The to-text table is shared by two tests: one runs it directly and one reruns it under a
 * comma-decimal global C++ locale and, where installed, a German C locale. Further cases check
 * that reading ignores units and clamps to each kind's range, and that each kind reads its own
 * text back.
 */
#include "ParameterText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>

namespace text = corvane::parameterText;

namespace
{
using ToText = juce::String (*) (float);
using FromText = float (*) (const juce::String&);

// Bundles a display name with the two conversion functions of one unit kind.
struct Kind
{
    const char* name;
    ToText toText;
    FromText fromText;
};

const Kind percent { "percent", text::percentToText, text::percentFromText };
const Kind milliseconds { "milliseconds", text::millisecondsToText, text::millisecondsFromText };
const Kind decibels { "decibels", text::decibelsToText, text::decibelsFromText };
const Kind curve { "curve", text::curveToText, text::curveFromText };
const Kind hertz { "hertz", text::hertzToText, text::hertzFromText };
const Kind kilohertz { "kilohertz", text::kilohertzToText, text::kilohertzFromText };

// Holds a reference to one of the Kind objects above; they are defined earlier in this translation
// unit, so they are initialised before these tables.
struct ToTextCase
{
    const Kind& kind;
    float value;
    const char* text;
};

// Percent shows up to one decimal and drops a trailing zero. Decibels always show one decimal.
// Curve is scaled by 100 and rounded half to even. Hertz rounds to an integer, with 152.5 → 152
// and 153.5 → 154. Kilohertz shows one decimal of kHz.
const ToTextCase toTextCases[] = {
    { percent, 0.67f, "67 %" },
    { percent, 0.667f, "66.7 %" },
    { percent, 0.5f, "50 %" },
    { percent, 1.0f, "100 %" },
    { percent, 0.0f, "0 %" },
    { percent, 0.001f, "0.1 %" },
    { milliseconds, 25.0f, "25 ms" },
    { milliseconds, 250.0f, "250 ms" },
    { milliseconds, 1.0f, "1 ms" },
    { decibels, 0.0f, "0.0 dB" },
    { decibels, -24.0f, "-24.0 dB" },
    { decibels, -3.5f, "-3.5 dB" },
    { decibels, 12.0f, "12.0 dB" },
    { curve, 0.5f, "50" },
    { curve, -1.0f, "-100" },
    { curve, 0.005f, "0" },  // 0.5 rounds to the even 0
    { curve, 0.125f, "12" }, // 12.5 rounds to the even 12
    { curve, 0.375f, "38" }, // 37.5 rounds to the even 38
    { hertz, 20.0f, "20Hz" },
    { hertz, 152.5f, "152Hz" },
    { hertz, 153.5f, "154Hz" },
    { hertz, 2000.0f, "2000Hz" },
    { kilohertz, 20000.0f, "20.0kHz" },
    { kilohertz, 1000.0f, "1.0kHz" },
    { kilohertz, 4550.0f, "4.6kHz" },
};

struct FromTextCase
{
    const Kind& kind;
    const char* text;
    float value;
};

// Reading clamps: percent to 0–1, with "loud" and "" reading 0; curve to ±1; hertz to 20–2000, so
// "1.5k" is 1.5 Hz → 20; kilohertz to 1000–20000. In kilohertz, only a trimmed, case-insensitive
// "khz" ending multiplies by 1000, and a bare number or "Hz" is taken as hertz.
const FromTextCase fromTextCases[] = {
    { percent, "66.7 %", 0.667f },
    { percent, "150", 1.0f },
    { percent, "-5", 0.0f },
    { percent, "loud", 0.0f },
    { percent, "", 0.0f },
    { milliseconds, "30 ms", 30.0f },
    { milliseconds, "1000", 1000.0f }, // the parameter's range limits it, not the text
    { decibels, "-6.5 dB", -6.5f },
    { decibels, "+3", 3.0f },
    { curve, "50", 0.5f },
    { curve, "-120", -1.0f },
    { hertz, "150Hz", 150.0f },
    { hertz, "5", 20.0f },
    { hertz, "3000", 2000.0f },
    { hertz, "1.5k", 20.0f },
    { kilohertz, "4.5kHz", 4500.0f },
    { kilohertz, " 4.5 KHZ ", 4500.0f },
    { kilohertz, "8000", 8000.0f },
    { kilohertz, "8000 Hz", 8000.0f },
    { kilohertz, "25kHz", 20000.0f },
    { kilohertz, "8 k", 1000.0f }, // no "khz" ending: 8 Hz, limited
    { kilohertz, "kHz", 1000.0f },
};

// Shared so the locale test checks exactly the same expected strings.
void expectTexts()
{
    for (const auto& c : toTextCases)
        EXPECT_EQ (c.kind.toText (c.value), juce::String (c.text)) << c.kind.name << " " << c.value;
}

/** Numeric punctuation of a comma-decimal locale, usable whether or not such a locale is installed. */
struct CommaDecimal : std::numpunct<char>
{
    // A comma decimal point, '.' thousands separator and groups of three would make a
    // stream-formatted 66.7 print as "66,7".
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST (ParameterText, WritesValuesInEachUnitsForm)
{
    expectTexts();
}

TEST (ParameterText, ReadsNumbersIgnoringUnitsAndLimitsToTheKindsRange)
{
    for (const auto& c : fromTextCases)
        EXPECT_FLOAT_EQ (c.kind.fromText (c.text), c.value) << c.kind.name << " \"" << c.text << "\"";
}

TEST (ParameterText, WritesAPointWhateverTheGlobalLocale)
{
    // locale::global returns the locale it replaced, kept for restoring; the new locale owns the
    // facet it was built with.
    const auto previousLocale = std::locale::global (std::locale (std::locale::classic(), new CommaDecimal));
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string previousCLocale = std::setlocale (LC_ALL, nullptr);
    // May fail on machines without that locale; the C++ locale above is in force either way.
    const bool haveGerman = std::setlocale (LC_ALL, "de_DE.UTF-8") != nullptr;

    expectTexts();
    // Reading must also accept a point as the decimal separator under these locales.
    EXPECT_FLOAT_EQ (text::percentFromText ("66.7 %"), 0.667f);
    EXPECT_FLOAT_EQ (text::kilohertzFromText ("4.5kHz"), 4500.0f);

    // Restored in reverse order so later tests run with the process's original locales; EXPECT
    // failures do not return early, so this is reached.
    std::setlocale (LC_ALL, previousCLocale.c_str());
    std::locale::global (previousLocale);

    if (! haveGerman)
        GTEST_LOG_ (INFO) << "de_DE.UTF-8 not installed: checked the C++ stream locale only";
}

TEST (ParameterText, EachKindReadsItsOwnTextBack)
{
    struct RoundTrip
    {
        const Kind& kind;
        std::initializer_list<float> values;
        float precision;
    };

    // Tolerance is 0 where the text is exact (integer milliseconds and hertz). Kilohertz gets 0.01
    // because its one-decimal kHz text only reproduces values on 100 Hz steps, and the ×1000
    // scaling may add float error.
    const RoundTrip cases[] = {
        { percent, { 0.0f, 0.001f, 0.5f, 0.667f, 0.67f, 1.0f }, 1.0e-6f },
        { milliseconds, { 1.0f, 25.0f, 137.0f, 250.0f }, 0.0f },
        { decibels, { -24.0f, -3.5f, -0.1f, 0.0f, 11.9f, 12.0f }, 1.0e-6f },
        { curve, { -1.0f, -0.37f, 0.0f, 0.5f, 1.0f }, 1.0e-6f },
        { hertz, { 20.0f, 152.0f, 999.0f, 2000.0f }, 0.0f },
        { kilohertz, { 1000.0f, 4600.0f, 12300.0f, 20000.0f }, 0.01f },
    };

    // Writes each value, reads the text back, and compares with the original.
    for (const auto& c : cases)
        for (const float v : c.values)
            EXPECT_NEAR (c.kind.fromText (c.kind.toText (v)), v, c.precision) << c.kind.name << " " << c.kind.toText (v);
}
