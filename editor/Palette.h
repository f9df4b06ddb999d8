#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every colour the window draws, named once. A hue that appears at several alphas is written
    once as RGB and taken at each alpha with colour(); alpha bytes are exact, never rounded. */
namespace corvane::palette
{
/** rgb (0xRRGGBB) with the given alpha byte. */
inline juce::Colour colour (juce::uint32 rgb, juce::uint8 alpha = 0xff) noexcept
{
    return juce::Colour (((juce::uint32) alpha << 24) | (rgb & 0xffffffu));
}

// Hues shared by several parts.
constexpr juce::uint32 goldRgb = 0xd5bf7a;   // knobs, buttons, meters, the grid's softest column, borders
constexpr juce::uint32 accentRgb = 0x86c1d9; // settings panel, velocity curve, onset preview
constexpr juce::uint32 creamRgb = 0xf2e8d1;  // the overlay cards
constexpr juce::uint32 paperRgb = 0xf6f1e2;  // text on the overlays
constexpr juce::uint32 steelRgb = 0x8a9098;  // the detection display's scale
constexpr juce::uint32 sandRgb = 0xd9c186;   // the browser's scroll bars
constexpr juce::uint32 black = 0x000000;

inline const juce::Colour gold = colour (goldRgb);
inline const juce::Colour accent = colour (accentRgb);

// Window
inline const juce::Colour windowBackground = colour (black);

// Knobs and buttons
inline const juce::Colour knobOutline = juce::Colour (0x00ffffff);
inline const juce::Colour knobThumb = juce::Colour (0x992a2d34);
inline const juce::Colour knobCaption = juce::Colour (0xffc9c9c9);
inline const juce::Colour statusText = juce::Colour (0xffdfdfdf);
inline const juce::Colour knobTrackSelectTint = juce::Colour (0xff653a3a);
inline const juce::Colour knobValueSelectTint = juce::Colour (0xff7f3f3f);
inline const juce::Colour levelingMarker = juce::Colour (0xffbdab6e);

// Layer grid
inline const juce::Colour gridCell = juce::Colour (0xff06080c);
inline const juce::Colour gridUnlitOutline = juce::Colour (0xff1e222a);
inline const juce::Colour gridLastColumn = juce::Colour (0xff8f2f2f);
inline const juce::Colour gridFlashTint = juce::Colour (0xffffffff);

// Velocity panel
inline const juce::Colour velocityPanelFill = colour (black, 0x22);
inline const juce::Colour velocityPanelFrame = juce::Colour (0xff1f2630);
inline const juce::Colour curveStroke = colour (accentRgb, 0xf2);

// Settings panel
inline const juce::Colour settingsPanelFill = colour (black, 0x1a);
inline const juce::Colour boxFill = colour (black, 0x18);
inline const juce::Colour boxOutline = juce::Colour (0xff2b4f63);
inline const juce::Colour boxActiveOutline = juce::Colour (0xff4d8eb0);
inline const juce::Colour filterTextOverBar = juce::Colour (0xff03111a);
inline const juce::Colour previewCentreLine = colour (accentRgb, 0x40);
inline const juce::Colour previewHalo = colour (accentRgb, 0x4c);

// Level meters
inline const juce::Colour meterUnlit = juce::Colour (0xff0d1623);
constexpr juce::uint32 meterPeakRgb = 0xf0d890; // at the marker's own alpha
inline const juce::Colour meterLabel = juce::Colour (0xf2d7d7d7);

// Detection display
inline const juce::Colour detectionBackground = juce::Colour (0xff0f1721);
inline const juce::Colour detectionFullScale = colour (steelRgb, 0x80);
inline const juce::Colour detectionCentreLine = juce::Colour (0x354f5b69);
inline const juce::Colour detectionLabel = colour (steelRgb);
inline const juce::Colour detectionMarker = juce::Colour (0xffd69a39);
inline const juce::Colour detectionZoneLine = colour (goldRgb, 0x80);
inline const juce::Colour detectionEnvelope = juce::Colour (0xee58a7e5);
inline const juce::Colour detectionHold = juce::Colour (0xffff4f4f);
inline const juce::Colour measuredCurve = juce::Colour (0xff86d999);
inline const juce::Colour levelledCurve = juce::Colour (0xffd98686);

// Sample browser
inline const juce::Colour browserText = colour (paperRgb);
inline const juce::Colour browserFolderText = juce::Colour (0xffd8e3ed);
inline const juce::Colour browserSelectedRow = juce::Colour (0x3ae4f2ff);
inline const juce::Colour browserSelectedText = juce::Colour (0xff1b1f23);
inline const juce::Colour browserShade = colour (black, 0x22);
inline const juce::Colour browserThumb = colour (sandRgb);
inline const juce::Colour browserTrack = colour (sandRgb, 0x33);
inline const juce::Colour browserColumnOutline = colour (goldRgb, 0x66);
} // namespace corvane::palette
