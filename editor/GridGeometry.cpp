#include "GridGeometry.h"

// The 12 x 5 cells keep a fixed 1.62 aspect from the grid's height; only when that is too wide
// for the rectangle do the cells get narrower (never shorter). Single precision throughout, so
// the painter, the hit test and the velocity panel's position agree to the bit.
corvane::GridGeometry corvane::computeGridGeometry (juce::Rectangle<int> grid)
{
    GridGeometry g;
    g.gap = 2.0f;

    const float areaHeight = (float) juce::jmax (grid.getHeight() - 8, 0);
    g.cellHeight = juce::jmax ((areaHeight - 12.0f) / 5.0f, 1.0f);
    g.cellWidth = g.cellHeight * 1.62f;

    float areaWidth = (g.cellWidth + 2.0f) * 12.0f + 2.0f;
    const float available = juce::jmax ((float) juce::jmax (grid.getWidth(), 0) - 6.0f, 1.0f);

    if (areaWidth > available)
    {
        g.cellWidth = juce::jmax ((available - 26.0f) / 12.0f, 1.0f);
        areaWidth = (g.cellWidth + 2.0f) * 12.0f + 2.0f;
    }

    g.area = { (float) (grid.getX() + 6), (float) (grid.getY() + 4), areaWidth, areaHeight };
    return g;
}
