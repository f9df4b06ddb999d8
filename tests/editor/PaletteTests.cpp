/*
 * Pins every named palette colour and shared hue to an exact value, one case per name, so a
 * failure reports which entry changed. It also checks how colour() builds a colour from a 24-bit
 * hue and an alpha byte.
 */
#include "Palette.h"

#include <gtest/gtest.h>

// The one place the colours' values are written down: a change of a colour fails here, by
// name, and every other test names colours through the palette.
TEST (Palette, EveryColourKeepsItsValue)
{
    namespace palette = corvane::palette;
    // Each case pairs a palette colour with its expected packed ARGB value, and the name goes into
    // the failure message.
    struct Case
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    };
    const Case cases[] = {
        { "gold", palette::gold, 0xffd5bf7au },
        { "accent", palette::accent, 0xff86c1d9u },
        { "windowBackground", palette::windowBackground, 0xff000000u },
        { "knobOutline", palette::knobOutline, 0x00ffffffu },
        { "knobThumb", palette::knobThumb, 0x992a2d34u },
        { "knobCaption", palette::knobCaption, 0xffc9c9c9u },
        { "statusText", palette::statusText, 0xffdfdfdfu },
        { "knobTrackSelectTint", palette::knobTrackSelectTint, 0xff653a3au },
        { "knobValueSelectTint", palette::knobValueSelectTint, 0xff7f3f3fu },
        { "levelingMarker", palette::levelingMarker, 0xffbdab6eu },
        { "gridCell", palette::gridCell, 0xff06080cu },
        { "gridUnlitOutline", palette::gridUnlitOutline, 0xff1e222au },
        { "gridLastColumn", palette::gridLastColumn, 0xff8f2f2fu },
        { "gridFlashTint", palette::gridFlashTint, 0xffffffffu },
        { "velocityPanelFill", palette::velocityPanelFill, 0x22000000u },
        { "velocityPanelFrame", palette::velocityPanelFrame, 0xff1f2630u },
        { "curveStroke", palette::curveStroke, 0xf286c1d9u },
        { "settingsPanelFill", palette::settingsPanelFill, 0x1a000000u },
        { "boxFill", palette::boxFill, 0x18000000u },
        { "boxOutline", palette::boxOutline, 0xff2b4f63u },
        { "boxActiveOutline", palette::boxActiveOutline, 0xff4d8eb0u },
        { "filterTextOverBar", palette::filterTextOverBar, 0xff03111au },
        { "previewCentreLine", palette::previewCentreLine, 0x4086c1d9u },
        { "previewHalo", palette::previewHalo, 0x4c86c1d9u },
        { "meterUnlit", palette::meterUnlit, 0xff0d1623u },
        { "meterLabel", palette::meterLabel, 0xf2d7d7d7u },
        { "detectionBackground", palette::detectionBackground, 0xff0f1721u },
        { "detectionFullScale", palette::detectionFullScale, 0x808a9098u },
        { "detectionCentreLine", palette::detectionCentreLine, 0x354f5b69u },
        { "detectionLabel", palette::detectionLabel, 0xff8a9098u },
        { "detectionMarker", palette::detectionMarker, 0xffd69a39u },
        { "detectionZoneLine", palette::detectionZoneLine, 0x80d5bf7au },
        { "detectionEnvelope", palette::detectionEnvelope, 0xee58a7e5u },
        { "detectionHold", palette::detectionHold, 0xffff4f4fu },
        { "measuredCurve", palette::measuredCurve, 0xff86d999u },
        { "levelledCurve", palette::levelledCurve, 0xffd98686u },
        { "browserText", palette::browserText, 0xfff6f1e2u },
        { "browserFolderText", palette::browserFolderText, 0xffd8e3edu },
        { "browserSelectedRow", palette::browserSelectedRow, 0x3ae4f2ffu },
        { "browserSelectedText", palette::browserSelectedText, 0xff1b1f23u },
        { "browserShade", palette::browserShade, 0x22000000u },
        { "browserThumb", palette::browserThumb, 0xffd9c186u },
        { "browserTrack", palette::browserTrack, 0x33d9c186u },
        { "browserColumnOutline", palette::browserColumnOutline, 0x66d5bf7au },
    };

    // getARGB packs alpha into the top byte. Entries with a zero alpha, such as knobOutline, are
    // therefore still checked on their colour bits.
    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.argb) << c.name;

    // The shared hues, which the overlays and the meters' peak marker take at their own alphas.
    struct Hue
    {
        const char* name;
        juce::uint32 rgb, expected;
    };
    // Hues are plain 24-bit numbers with no alpha byte, so they are compared directly rather than
    // through juce::Colour.
    const Hue hues[] = {
        { "goldRgb", palette::goldRgb, 0xd5bf7au },
        { "accentRgb", palette::accentRgb, 0x86c1d9u },
        { "creamRgb", palette::creamRgb, 0xf2e8d1u },
        { "paperRgb", palette::paperRgb, 0xf6f1e2u },
        { "steelRgb", palette::steelRgb, 0x8a9098u },
        { "sandRgb", palette::sandRgb, 0xd9c186u },
        { "black", palette::black, 0x000000u },
        { "meterPeakRgb", palette::meterPeakRgb, 0xf0d890u },
    };

    for (const auto& hue : hues)
        EXPECT_EQ (hue.rgb, hue.expected) << hue.name;

    // colour() keeps the hue's red, green and blue, takes the alpha byte as given and ignores
    // anything above the 24 bits of the hue.
    EXPECT_EQ (palette::colour (0x123456u).getARGB(), 0xff123456u);
    // An explicit alpha byte replaces the full alpha that the one-argument call gives.
    EXPECT_EQ (palette::colour (0x123456u, 0x07).getARGB(), 0x07123456u);
    // Bits above the 24-bit hue are dropped, so 0xab123456 with alpha 0x80 gives 0x80123456.
    EXPECT_EQ (palette::colour (0xab123456u, 0x80).getARGB(), 0x80123456u);
}
