/*
 * Feeds short texts of semicolon-separated number pairs to CMassenverteilung::ImportCurveFromText
 * through an in-memory stream and compares the points of the returned curve with literal values.
 * The cases cover where reading stops, when no curve comes back at all, and which points are
 * dropped as superfluous.
 */
#include "MassDistFixtures.h"

#include <sstream>
#include <string>

using namespace mdtest;

TEST_F(MassDist, TextImportStopsAtTheFirstLineThatIsNotTwoFiniteNumbers)
{
    // The pair stands at the very front, so the first piece read already yields the point (3, 7);
    // the blanks left over end the curve, which is why 9;9 is missing from the expected points.
    const std::string longLine = "3;7" + std::string(297, ' ') + "\n";
    const struct {
        std::string text;
        std::vector<CPoint2D> expected; // empty: no curve
        const char* why;
    } rows[] = {
        {"0;1\n10;2\n20;4\n", {{0, 1}, {10, 2}, {20, 4}}, "LF"},
        {"0;1\r\n10;2\r\n20;4\r\n", {{0, 1}, {10, 2}, {20, 4}}, "CR LF"},
        {"0;1\n10;2\nlabel\n30;5\n", {{0, 1}, {10, 2}}, "a bad third line ends the curve"},
        {"0;1\n", {}, "one line gives no curve"},
        {"", {}, "an empty file"},
        {"nan;1\n1;2\n3;4\n", {}, "nan is no number"},
        {"0;1\n1;2\ninf;3\n", {{0, 1}, {1, 2}}, "inf ends the curve"},
        {"0;1\n1;2\n1e999;3\n", {{0, 1}, {1, 2}}, "out of range ends the curve"},
        {"0;1\n1;2\n" + longLine + "9;9\n", {{0, 1}, {1, 2}, {3, 7}},
         "a 300-character line is read in pieces, the rest of it is no number"},
        {"0;1\n10;2", {{0, 1}, {10, 2}}, "no line end at the end"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        std::istringstream in(row.text);
        const auto curve = CMassenverteilung::ImportCurveFromText(in);
        if (row.expected.empty()) {
            EXPECT_FALSE(curve.has_value());
        } else {
            // The next line dereferences the optional, so an empty one has to end the test here.
            ASSERT_TRUE(curve.has_value());
            EXPECT_EQ(curve->Points(), row.expected);
        }
    }
}

TEST_F(MassDist, TextImportCleansNearDuplicatesAndStraightRuns)
{
    // 0.005 lies too close to 0 and goes; (10, 1) lies on the straight line from (0, 1) to (20, 1)
    // and goes too.
    std::istringstream in("0;1\n0.005;1\n10;1\n20;1\n30;5\n");
    const auto curve = CMassenverteilung::ImportCurveFromText(in);
    ASSERT_TRUE(curve.has_value());
    EXPECT_EQ(curve->Points(), (std::vector<CPoint2D>{{0, 1}, {20, 1}, {30, 5}}));
}

TEST_F(MassDist, TextImportReadsBackWhatTheExportWrites)
{
    std::ostringstream out;
    out << "0;113.097\n" << "12.5;200\n" << "40;50.2655\n";
    std::istringstream in(out.str());
    const auto curve = CMassenverteilung::ImportCurveFromText(in);
    ASSERT_TRUE(curve.has_value());
    EXPECT_EQ(curve->Points(), (std::vector<CPoint2D>{{0, 113.097}, {12.5, 200}, {40, 50.2655}}));
}
