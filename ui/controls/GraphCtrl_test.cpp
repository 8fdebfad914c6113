/*
 * Tests the plot without a window: each case sets up a graph, draws it into a fake DC through
 * Drawn and compares the logged calls. Matching picks out the lines of one pen colour or shape.
 * The expected pixels follow from the fixed client rectangle, so changing it or the margins in
 * Draw means working them out again.
 */
#include "ui/controls/GraphCtrl.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/FakeDc.h"
#include "platform/ui/SysColors.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

// 224 x 124: the edge takes 2 pixels a side, the margin 10, so the plot is
// (12, 12) to (212, 112), 200 x 100.
constexpr RECT kGraphCtrlClient {0, 0, 224, 124};

std::vector<std::string> Drawn(CGraphCtrl& graph, bool bEnabled = true)
{
    CFakeDc dc;
    graph.Draw(dc, kGraphCtrlClient, bEnabled);
    return dc.Log();
}

std::vector<std::string> Matching(const std::vector<std::string>& log, const std::string& sPart)
{
    std::vector<std::string> lines;
    std::copy_if(log.begin(), log.end(), std::back_inserter(lines),
        [&](const std::string& sLine) { return sLine.find(sPart) != std::string::npos; });
    return lines;
}

TEST(GraphCtrlTest, ValuesMapOntoThePlotByTheRanges)
{
    CGraphCtrl graph;
    graph.SetXRange(0, 1000);
    graph.SetYRange(-50, 50);
    graph.SetXGridStep(250);
    graph.SetYGridStep(25);
    graph.AddPoint(500, 0, false);
    const std::vector<std::string> log = Drawn(graph);
    EXPECT_EQ(graph.GetPlotRect(), (RECT {12, 12, 212, 112}));
    // 200 pixels over 1000 units is 0.2, and 100 pixels over 100 units is 1.
    EXPECT_DOUBLE_EQ(graph.GetXScale(), 0.2);
    EXPECT_DOUBLE_EQ(graph.GetYScale(), 1.0);

    const std::vector<std::string> black = Matching(log, "pen 0/1/#000000");
    ASSERT_GE(black.size(), 2u);
    // The axes: y = 0 across, and x = 0 on the plot's left edge.
    EXPECT_EQ(black[0], "Polyline 12,62 212,62 pen 0/1/#000000");
    // Runs from bottom to top, because Draw starts this axis at the y minimum.
    EXPECT_EQ(black[1], "Polyline 12,112 12,12 pen 0/1/#000000");
    // Ticks up from 0 (0, 25), down from 0 (0, -25), right from 0 (0, 250,
    // 500, 750): the y tick at 0 twice.
    const std::vector<std::string> ticks(black.begin() + 2, black.end());
    // Order matters here: DrawTicks does y upwards, y downwards, x to the right, x to the left.
    // The last loop adds nothing, as the x minimum is 0.
    const std::vector<std::string> expected = {"Polyline 11,62 14,62 pen 0/1/#000000",
        "Polyline 11,37 14,37 pen 0/1/#000000", "Polyline 11,62 14,62 pen 0/1/#000000",
        "Polyline 11,87 14,87 pen 0/1/#000000", "Polyline 12,61 12,64 pen 0/1/#000000",
        "Polyline 62,61 62,64 pen 0/1/#000000", "Polyline 112,61 112,64 pen 0/1/#000000",
        "Polyline 162,61 162,64 pen 0/1/#000000"};
    EXPECT_EQ(ticks, expected);
    // x = 500 lies 100 pixels right of the plot's left edge.
    EXPECT_EQ(Matching(log, "#0000B4"),
        std::vector<std::string> {"Ellipse 109,59,115,65 pen 0/1/#0000B4 brush #0000B4"});
}

TEST(GraphCtrlTest, MarksAndJoiningLinesFollowRadiusAndConnect)
{
    struct TCase
    {
        int iRadius;
        bool bConnect;
        std::vector<std::pair<double, double>> points;
        std::vector<std::string> expected;
    };
    // Both ranges are -10 to 10, so a unit is 10 pixels across and 5 down. The point (5, 5) lands
    // on 15 * 10 + 12 = 162 and 5 * 5 + 12 = 37. Lines run from each point back to the one before,
    // so a single point has none. The colour reads #0000B4 because a COLORREF keeps red in its
    // lowest byte, and 180 is B4 in hex.
    const TCase cases[] = {
        {0, true, {{0, 0}, {5, 5}, {10, -10}},
            {"Polyline 162,37 112,62 pen 0/1/#0000B4", "Polyline 212,112 162,37 pen 0/1/#0000B4"}},
        {0, true, {{5, 5}}, {}},
        {0, false, {{0, 0}, {5, 5}}, {}},
        {2, false, {{0, 0}, {5, 5}},
            {"Ellipse 110,60,114,64 pen 0/1/#0000B4 brush #0000B4",
                "Ellipse 160,35,164,39 pen 0/1/#0000B4 brush #0000B4"}},
        {1, true, {{0, 0}, {5, 5}},
            {"Ellipse 111,61,113,63 pen 0/1/#0000B4 brush #0000B4",
                "Ellipse 161,36,163,38 pen 0/1/#0000B4 brush #0000B4", "Polyline 162,37 112,62 pen 0/1/#0000B4"}},
    };
    for (const TCase& test : cases) {
        CGraphCtrl graph;
        graph.SetYRange(-10, 10);
        graph.SetXRange(-10, 10);
        graph.SetPointRadius(test.iRadius);
        graph.SetConnectPoints(test.bConnect);
        // Points go in without a repaint; Drawn calls Draw itself.
        for (const auto& [x, y] : test.points)
            graph.AddPoint(x, y, false);
        EXPECT_EQ(Matching(Drawn(graph), "#0000B4"), test.expected) << test.iRadius << " " << test.bConnect;
    }
}

TEST(GraphCtrlTest, DisabledShowsAPlainShadowFaceInsideTheEdge)
{
    CGraphCtrl graph;
    graph.AddPoint(1, 1, false);
    const std::vector<std::string> log = Drawn(graph, false);
    char szFace[64];
    std::snprintf(szFace, sizeof szFace, "FillRect 2,2,222,122 #%06X", GetSysColor(COLOR_BTNSHADOW));
    ASSERT_FALSE(log.empty());
    // The fill must be the last call, since a disabled graph stops right after it. Its rectangle
    // is the client less the 2-pixel edge.
    EXPECT_EQ(log.back(), szFace);
    EXPECT_TRUE(Matching(log, "Polyline").empty());
    EXPECT_TRUE(Matching(log, "Ellipse").empty());
}

TEST(GraphCtrlTest, ARangeWithoutExtentOrAStepBelowOneDrawsTheAxesOnly)
{
    // The unary plus turns each lambda into a plain function pointer. Without it the lambdas would
    // have different types and could not share one list.
    const auto setups = {
        +[](CGraphCtrl& graph) { graph.SetXRange(5, 5); },
        +[](CGraphCtrl& graph) { graph.SetYRange(-1, -1); },
        +[](CGraphCtrl& graph) { graph.SetXGridStep(0); },
        +[](CGraphCtrl& graph) { graph.SetYGridStep(-2); },
    };
    int iCase = 0;
    for (auto setup : setups) {
        CGraphCtrl graph;
        graph.AddPoint(1, 1, false);
        setup(graph);
        const std::vector<std::string> log = Drawn(graph);
        // The two lines are the axes; a single tick would raise the count.
        EXPECT_EQ(Matching(log, "Polyline").size(), 2u) << iCase;
        EXPECT_TRUE(Matching(log, "Ellipse").empty()) << iCase;
        ++iCase;
    }
}

} // namespace
} // namespace Zeq::Ng
