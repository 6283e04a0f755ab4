// CLEAR-MOT and identity scores on small sequences whose scores are worked out by hand.
#include "score.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvelle::mot::Box;
using corvelle::mot::Frame;
using corvelle::mot::Scorer;
using corvelle::mot::Scores;

struct Case {
    std::string name;
    std::vector<Frame> truth, hypotheses;
    long matches, misses, falsePositives, idSwitches, fragmentations;
    double mota, motp, idf1;
};

Box at(float x, float w = 10, float h = 10) { return Box(x, 0, w, h); }

const Box P = at(0), Q = at(100);

const std::vector<Case> kCases = {
    {"perfect tracking",
     {{{1, P}, {2, Q}}, {{1, P}, {2, Q}}, {{1, P}, {2, Q}}},
     {{{7, P}, {8, Q}}, {{7, P}, {8, Q}}, {{7, P}, {8, Q}}},
     6,
     0,
     0,
     0,
     0,
     1,
     1,
     1},
    // The best single track covers 2 of the 4 frames: IDF1 = 2 * 2 / (4 + 4).
    {"identity switch",
     {{{1, P}}, {{1, P}}, {{1, P}}, {{1, P}}},
     {{{1, P}}, {{1, P}}, {{2, P}}, {{2, P}}},
     4,
     0,
     0,
     1,
     0,
     0.75,
     1,
     0.5},
    // IDF1 = 2 * 3 / (4 + 3).
    {"one missed frame fragments",
     {{{1, P}}, {{1, P}}, {{1, P}}, {{1, P}}},
     {{{1, P}}, {{1, P}}, {}, {{1, P}}},
     3,
     1,
     0,
     0,
     1,
     0.75,
     1,
     6.0 / 7},
    // The switch is against the last match, however long ago.
    {"switch across a gap", {{{1, P}}, {{1, P}}, {{1, P}}}, {{{1, P}}, {}, {{2, P}}}, 2, 1, 0, 1, 1, 1.0 / 3, 1, 0.4},
    // IOU 40 / 160: a miss and a false positive.
    {"overlap below one half", {{{1, P}}}, {{{1, at(6)}}}, 0, 1, 1, 0, 0, -1, 0, 0},
    {"overlap of exactly one half", {{{1, P}}}, {{{1, at(0, 10, 20)}}}, 1, 0, 0, 0, 0, 1, 0.5, 1},
    // Track 2 fits better in frame 2, but track 1 still overlaps enough and keeps the walker.
    {"previous match kept over a better one",
     {{{1, P}}, {{1, P}}},
     {{{1, P}}, {{1, at(0, 10, 15)}, {2, P}}},
     2,
     0,
     1,
     0,
     0,
     0.5,
     (1 + 100.0 / 150) / 2,
     0.8},
    // Hypothesis 5 fits walker 1 best (IOU 0.82), but given to walker 2 (0.54) it leaves
    // hypothesis 6 to walker 1 (0.67): two matches instead of one.
    {"as many matches as can be made",
     {{{1, P}, {2, at(4)}}},
     {{{5, at(1)}, {6, at(-2)}}},
     2,
     0,
     0,
     0,
     0,
     1,
     (70.0 / 130 + 80.0 / 120) / 2,
     1},
    // Track 1 follows walker 1 for three frames, then walker 2 for two; track 2 takes walker 1
    // for those two. Giving track 1 to walker 1 (3 frames) leaves 0 for walker 2; giving it to
    // walker 2 and track 2 to walker 1 covers 2 + 2: IDF1 = 2 * 4 / (10 + 7).
    {"identities matched over whole sequences",
     {{{1, P}, {2, Q}}, {{1, P}, {2, Q}}, {{1, P}, {2, Q}}, {{1, P}, {2, Q}}, {{1, P}, {2, Q}}},
     {{{1, P}}, {{1, P}}, {{1, P}}, {{1, Q}, {2, P}}, {{1, Q}, {2, P}}},
     7,
     3,
     0,
     1,
     0,
     0.6,
     1,
     8.0 / 17},
};

class HandChecked : public ::testing::TestWithParam<Case> {};

TEST_P(HandChecked, ScoresAsWorkedOut) {
    const Case& c = GetParam();
    ASSERT_EQ(c.truth.size(), c.hypotheses.size());
    Scorer scorer;
    for (size_t f = 0; f < c.truth.size(); f++) scorer.add(c.truth[f], c.hypotheses[f]);
    const Scores s = scorer.scores();
    EXPECT_EQ(s.matches, c.matches);
    EXPECT_EQ(s.misses, c.misses);
    EXPECT_EQ(s.falsePositives, c.falsePositives);
    EXPECT_EQ(s.idSwitches, c.idSwitches);
    EXPECT_EQ(s.fragmentations, c.fragmentations);
    EXPECT_NEAR(s.mota(), c.mota, 1e-6);
    EXPECT_NEAR(s.motp(), c.motp, 1e-6);
    EXPECT_NEAR(s.idf1(), c.idf1, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Sequences, HandChecked, ::testing::ValuesIn(kCases), test_support::ByName());

// Sequences pool as counts: two scored apart and added equal the rates of their sums, even
// when both use the same track numbers for different walkers.
TEST(Pooling, TwoSequencesAddAsCounts) {
    Scorer first, second;
    first.add({{1, P}}, {{1, P}});
    first.add({{1, P}}, {});
    second.add({{1, Q}}, {{1, at(106)}});
    Scores sum = first.scores();
    sum += second.scores();
    EXPECT_EQ(sum.truth, 3);
    EXPECT_EQ(sum.hypotheses, 2);
    EXPECT_EQ(sum.idTruePositives, 1);
    EXPECT_NEAR(sum.mota(), 1 - 3.0 / 3, 1e-12);  // one miss, then a miss and a false positive
    EXPECT_NEAR(sum.idf1(), 2.0 / 5, 1e-12);
}

}  // namespace
