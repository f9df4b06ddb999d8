#pragma once

#include <juce_graphics/juce_graphics.h>

namespace corvane
{
/** The layer grid: a column per layer, a row per sample of a layer. */
constexpr int gridColumns = 12;
constexpr int gridRows = 5;

/** Where the 12 x 5 cells of the layer grid lie inside the grid's rectangle. */
struct GridGeometry
{
    juce::Rectangle<float> area;
    float cellWidth = 1.0f;
    float cellHeight = 1.0f;
    float gap = 2.0f;
};

GridGeometry computeGridGeometry (juce::Rectangle<int> grid);

/** The cell of the grid laid out in that rectangle under p; false (column and row -1) in a gap
    or outside the cells. */
bool gridCellAt (juce::Rectangle<int> grid, juce::Point<float> p, int& column, int& row);
} // namespace corvane
