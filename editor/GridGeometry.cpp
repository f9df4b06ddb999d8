#include "GridGeometry.h"

#include <cmath>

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

bool corvane::gridCellAt (juce::Rectangle<int> grid, juce::Point<float> p, int& column, int& row)
{
    column = -1;
    row = -1;

    if (! grid.contains (p.toInt()))
        return false;

    const auto g = computeGridGeometry (grid);
    const auto& area = g.area;

    if (! (p.x >= area.getX() && p.x < area.getX() + area.getWidth() && p.y >= area.getY() && p.y < area.getY() + area.getHeight()))
        return false;

    const float pitchX = g.gap + g.cellWidth;
    const float pitchY = g.gap + g.cellHeight;
    const float lx = p.x - (g.gap + area.getX());
    const float ly = p.y - (g.gap + area.getY());
    const int c = (int) std::floor (lx / pitchX);
    const int r = (int) std::floor (ly / pitchY);

    if (c < 0 || c >= gridColumns || r < 0 || r >= gridRows)
        return false;

    // Inside the cell's own span, both ends included; the gaps between cells answer nothing.
    const float inX = lx - (float) c * pitchX;
    const float inY = ly - (float) r * pitchY;

    if (inX < 0.0f || inX > g.cellWidth || inY < 0.0f || inY > g.cellHeight)
        return false;

    column = c;
    row = r;
    return true;
}
