#include "PluginEditor.h"

#include <gtest/gtest.h>

using Editor = NewProjectAudioProcessorEditor;

namespace
{
struct GridCase
{
    const char* what;
    juce::Rectangle<int> grid;
    juce::Rectangle<float> area;
    float cellWidth, cellHeight;
};

const GridCase gridCases[] = {
    { "window width, no narrowing", { 0, 70, 700, 66 }, { 6.0f, 74.0f, 204.848f, 58.0f }, 14.904f, 9.2f },
    { "offset rectangle keeps its origin", { 10, 20, 700, 66 }, { 16.0f, 24.0f, 204.848f, 58.0f }, 14.904f, 9.2f },
    { "100 px wide narrows the cells", { 0, 70, 100, 66 }, { 6.0f, 74.0f, 94.0f, 58.0f }, 68.0f / 12.0f, 9.2f },
    { "10 px high clamps the cell height", { 0, 0, 700, 10 }, { 6.0f, 4.0f, 45.44f, 2.0f }, 1.62f, 1.0f },
    { "zero height", { 0, 0, 700, 0 }, { 6.0f, 4.0f, 45.44f, 0.0f }, 1.62f, 1.0f },
    { "zero width clamps the cell width", { 0, 70, 0, 66 }, { 6.0f, 74.0f, 38.0f, 58.0f }, 1.0f, 9.2f },
    { "negative width acts as zero", { 0, 70, -40, 66 }, { 6.0f, 74.0f, 38.0f, 58.0f }, 1.0f, 9.2f },
};
} // namespace

TEST (GridGeometry, FitsTwelveByFiveCellsIntoTheRectangle)
{
    for (const auto& c : gridCases)
    {
        SCOPED_TRACE (c.what);
        const auto g = Editor::computeGridGeometry (c.grid);

        EXPECT_FLOAT_EQ (g.area.getX(), c.area.getX());
        EXPECT_FLOAT_EQ (g.area.getY(), c.area.getY());
        EXPECT_FLOAT_EQ (g.area.getWidth(), c.area.getWidth());
        EXPECT_FLOAT_EQ (g.area.getHeight(), c.area.getHeight());
        EXPECT_FLOAT_EQ (g.cellWidth, c.cellWidth);
        EXPECT_FLOAT_EQ (g.cellHeight, c.cellHeight);
        EXPECT_EQ (g.gap, 2.0f);
    }
}

TEST (GridGeometry, WindowWidthMatchesSinglePrecisionArithmeticToTheBit)
{
    // The painter, the hit test and the velocity panel all depend on these exact bits.
    const auto g = Editor::computeGridGeometry ({ 0, 70, 700, 66 });
    const float cellHeight = (58.0f - 12.0f) / 5.0f;
    const float cellWidth = cellHeight * 1.62f;

    EXPECT_EQ (g.cellHeight, cellHeight);
    EXPECT_EQ (g.cellWidth, cellWidth);
    EXPECT_EQ (g.area.getWidth(), (cellWidth + 2.0f) * 12.0f + 2.0f);
    EXPECT_EQ (juce::roundToInt (g.area.getX() + g.area.getWidth()), 211);
}

TEST (GridGeometry, CellsFillTheAreaUnlessClamped)
{
    const auto g = Editor::computeGridGeometry ({ 0, 70, 700, 66 });
    EXPECT_NEAR (5.0f * g.cellHeight + 6.0f * g.gap, g.area.getHeight(), 1.0e-4f);
    EXPECT_NEAR (12.0f * g.cellWidth + 13.0f * g.gap, g.area.getWidth(), 1.0e-4f);

    // A 10 px high rectangle leaves a 2 px area, which 1 px cells and their gaps overrun.
    const auto low = Editor::computeGridGeometry ({ 0, 0, 700, 10 });
    EXPECT_GT (5.0f * low.cellHeight + 6.0f * low.gap, low.area.getHeight());
}

TEST (GridGeometry, DefaultRecordDescribesUnitCellsAtTheOrigin)
{
    const Editor::GridGeometry g;
    EXPECT_TRUE (g.area.isEmpty());
    EXPECT_EQ (g.area.getPosition(), juce::Point<float>());
    EXPECT_EQ (g.cellWidth, 1.0f);
    EXPECT_EQ (g.cellHeight, 1.0f);
    EXPECT_EQ (g.gap, 2.0f);
}

TEST (GridGeometry, CellHitTestFindsCellsAndRejectsGapsAndOutside)
{
    // Grid (0, 70, 700, 66): cells 14.904 x 9.2 with 2 px gaps; cell (0, 0) starts at (8, 76),
    // the column pitch is 16.904 and the row pitch 11.2; the cell area ends at x 210.848, y 132.
    const struct
    {
        float x, y;
        int column, row;
    } cases[] = {
        { 8.0f, 76.0f, 0, 0 },    // first pixel of the first cell
        { 7.9f, 80.0f, -1, -1 },  // the leading gap inside the area
        { 5.9f, 80.0f, -1, -1 },  // left of the area
        { 15.0f, 75.5f, -1, -1 }, // the top gap
        { 23.9f, 80.0f, -1, -1 }, // gap between columns 0 and 1
        { 25.0f, 80.0f, 1, 0 },
        { 15.0f, 85.0f, 0, 0 },
        { 15.0f, 86.5f, -1, -1 }, // gap between rows 0 and 1
        { 15.0f, 88.0f, 0, 1 },
        { 101.0f, 110.0f, 5, 3 },
        { 208.5f, 129.9f, 11, 4 },  // the last cell
        { 209.5f, 100.0f, -1, -1 }, // trailing gap, still inside the area
        { 15.0f, 131.0f, -1, -1 },  // trailing gap below the last row
        { 15.0f, 132.0f, -1, -1 },  // below the area
        { 300.0f, 100.0f, -1, -1 }, // in the grid's rectangle but right of the cells
        { 15.0f, 69.5f, -1, -1 },   // above the grid's rectangle
    };

    for (const auto& c : cases)
    {
        int column = 99, row = 99;
        const bool hit = corvane::gridCellAt ({ 0, 70, 700, 66 }, { c.x, c.y }, column, row);
        EXPECT_EQ (hit, c.column >= 0) << c.x << "," << c.y;
        EXPECT_EQ (column, c.column) << c.x << "," << c.y;
        EXPECT_EQ (row, c.row) << c.x << "," << c.y;
    }
}
