// Scores of a tracker's output against the truth: CLEAR-MOT (MOTA, MOTP, identity switches,
// fragmentations) and the identity scores (IDF1), a hypothesis counting as a walker's in a frame
// when their boxes overlap with IOU >= 0.5.
#pragma once

#include "scene.h"

#include <map>
#include <utility>

namespace corvelle::mot {

constexpr double kMatchIou = 0.5;  // least IOU of a hypothesis and a walker that counts as a match

struct Scores {
    long truth = 0;       // walker boxes, over all frames
    long hypotheses = 0;  // tracker boxes
    long matches = 0;
    long misses = 0;           // walker boxes left without a hypothesis
    long falsePositives = 0;   // hypotheses left without a walker
    long idSwitches = 0;       // a walker matched to another hypothesis than at its last match
    long fragmentations = 0;   // a walker's matching resumed after frames in view without a match
    double iouSum = 0;         // over the matches
    long idTruePositives = 0;  // frames a walker and the hypothesis given to it (one to one, over
                               // the whole sequence) overlap

    double mota() const;  // 1 - (misses + false positives + switches) / truth
    double motp() const;  // mean IOU of the matches
    double idf1() const;  // 2 IDTP / (truth + hypotheses)
    // Adds the counts of another sequence (ids are per sequence, so identity scores pool as counts).
    Scores& operator+=(const Scores& other);
};

// Scores one sequence frame by frame. In each frame a walker keeps the hypothesis it had in the
// previous frame while they still overlap enough; the others are paired by minimal total 1 - IOU
// among the pairs that overlap enough, as many pairs as can be made.
class Scorer {
public:
    void add(const Frame& truth, const Frame& hypotheses);
    // The scores of the frames added so far, identity scores included (a one-to-one matching of
    // whole walkers to whole tracks that maximises the frames they overlap).
    Scores scores() const;

private:
    struct Walker {
        int lastMatch = -1;          // hypothesis of its latest match, -1 before the first
        bool matchedBefore = false;  // in the previous frame it was in view
        bool everMatched = false;
    };
    Scores counts_;
    std::map<int, Walker> walkers_;
    std::map<int, int> previous_;                        // walker -> hypothesis, the matches of the previous frame
    std::map<std::pair<int, int>, long> overlapFrames_;  // (walker, hypothesis) -> frames with IOU >= 0.5
    std::map<int, long> truthFrames_, hypothesisFrames_;
};

}  // namespace corvelle::mot
