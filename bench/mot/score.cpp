/*
 * Scores a tracker in two stages. Scorer::add() matches one frame's walkers and hypotheses,
 * updates the running counts and records which ids overlapped; scores() then solves one assignment
 * over those overlaps for the whole sequence. Frames must be added in order, because matches,
 * switches and fragmentations depend on what earlier frames left behind. The ratios are derived
 * from the counts on demand, so sequences can be pooled first.
 */
#include "score.h"

#include "Hungarian.h"
#include "SortTracker.h"

#include <algorithm>
#include <vector>

namespace corvelle::mot {

namespace {

// Cost of a pair that may not be matched: above any sum of allowed costs (each at most 0.5) in
// the frame, so the solver first makes as many allowed pairs as it can.
double forbidden(size_t rows, size_t cols) { return 1.0 + static_cast<double>(std::max(rows, cols)); }

}  // namespace

// Can go below zero, as false positives are not bounded by truth: 10 walker boxes with 4 misses, 7
// false positives and 1 switch give 1 - 12/10 = -0.2.
double Scores::mota() const {
    return truth == 0 ? 0 : 1 - static_cast<double>(misses + falsePositives + idSwitches) / truth;
}

double Scores::motp() const { return matches == 0 ? 0 : iouSum / matches; }

double Scores::idf1() const { return truth + hypotheses == 0 ? 0 : 2.0 * idTruePositives / (truth + hypotheses); }

Scores& Scores::operator+=(const Scores& o) {
    truth += o.truth;
    hypotheses += o.hypotheses;
    matches += o.matches;
    misses += o.misses;
    falsePositives += o.falsePositives;
    idSwitches += o.idSwitches;
    fragmentations += o.fragmentations;
    iouSum += o.iouSum;
    idTruePositives += o.idTruePositives;
    return *this;
}

void Scorer::add(const Frame& truth, const Frame& hyps) {
    const size_t nt = truth.size(), nh = hyps.size();
    std::vector<std::vector<double>> iou(nt, std::vector<double>(nh));
    for (size_t i = 0; i < nt; i++) {
        truthFrames_[truth[i].id]++;
        for (size_t j = 0; j < nh; j++) {
            iou[i][j] = SortTrackerNS::GetIOU(truth[i].box, hyps[j].box);
            // Counted for each overlapping pair, whether or not it is matched below; scores()
            // settles which pair keeps its frames.
            if (iou[i][j] >= kMatchIou) overlapFrames_[{truth[i].id, hyps[j].id}]++;
        }
    }
    for (const Labelled& h : hyps) hypothesisFrames_[h.id]++;

    // Matches of the previous frame that still hold.
    std::vector<int> matchOf(nt, -1);  // truth row -> hypothesis row
    std::vector<bool> taken(nh, false);
    for (size_t i = 0; i < nt; i++) {
        const auto prev = previous_.find(truth[i].id);
        if (prev == previous_.end()) continue;
        for (size_t j = 0; j < nh; j++) {
            if (!taken[j] && hyps[j].id == prev->second && iou[i][j] >= kMatchIou) {
                matchOf[i] = static_cast<int>(j);
                taken[j] = true;
                break;
            }
        }
    }

    // The rest by minimal total distance.
    std::vector<size_t> rows, cols;
    for (size_t i = 0; i < nt; i++) {
        if (matchOf[i] < 0) rows.push_back(i);
    }
    for (size_t j = 0; j < nh; j++) {
        if (!taken[j]) cols.push_back(j);
    }
    if (!rows.empty() && !cols.empty()) {
        // With 3 rows and 2 columns this is 4, while two allowed pairs cost at most 1 together.
        const double no = forbidden(rows.size(), cols.size());
        std::vector<std::vector<double>> cost(rows.size(), std::vector<double>(cols.size()));
        for (size_t r = 0; r < rows.size(); r++) {
            for (size_t c = 0; c < cols.size(); c++) {
                const double v = iou[rows[r]][cols[c]];
                cost[r][c] = v >= kMatchIou ? 1 - v : no;
            }
        }
        std::vector<int> assignment;
        HungarianNS::Solve(cost, assignment);
        for (size_t r = 0; r < rows.size(); r++) {
            const int c = assignment[r];
            // The solver may still hand out a forbidden pair when nothing else is left, so the
            // overlap is tested again; a negative column means the row got none.
            if (c >= 0 && iou[rows[r]][cols[c]] >= kMatchIou) matchOf[rows[r]] = static_cast<int>(cols[c]);
        }
    }

    // Rebuilt from this frame's matches alone, so a walker that is unmatched or out of view loses
    // its claim to its old hypothesis.
    previous_.clear();
    counts_.truth += static_cast<long>(nt);
    counts_.hypotheses += static_cast<long>(nh);
    for (size_t i = 0; i < nt; i++) {
        Walker& w = walkers_[truth[i].id];
        const int j = matchOf[i];
        if (j < 0) {
            counts_.misses++;
            w.matchedBefore = false;
            continue;
        }
        const int hyp = hyps[j].id;
        counts_.matches++;
        counts_.iouSum += iou[i][j];
        // lastMatch outlives gaps, so a walker resuming with another hypothesis after a miss
        // counts as both a switch and a fragmentation. Time out of view leaves matchedBefore as it
        // was and adds no fragmentation.
        if (w.lastMatch >= 0 && w.lastMatch != hyp) counts_.idSwitches++;
        if (w.everMatched && !w.matchedBefore) counts_.fragmentations++;
        w.lastMatch = hyp;
        w.matchedBefore = true;
        w.everMatched = true;
        previous_[truth[i].id] = hyp;
    }
    // previous_ now holds one entry per matched walker, which relies on walker ids being distinct
    // within a frame.
    counts_.falsePositives += static_cast<long>(nh) - static_cast<long>(previous_.size());
}

Scores Scorer::scores() const {
    Scores s = counts_;
    // Maximal total overlap of a one-to-one matching of walkers to tracks, as a minimal
    // assignment of (most - overlap); pairs that never overlap cost `most`.
    std::map<int, size_t> rowOf, colOf;
    // Ids can have gaps, so they are mapped to dense matrix indices. add() enters both ids of an
    // overlapping pair in these maps, so the at() lookups below succeed.
    for (const auto& [id, frames] : truthFrames_) rowOf.emplace(id, rowOf.size());
    for (const auto& [id, frames] : hypothesisFrames_) colOf.emplace(id, colOf.size());
    if (rowOf.empty() || colOf.empty()) return s;
    long most = 0;
    for (const auto& [pair, frames] : overlapFrames_) most = std::max(most, frames);
    std::vector<std::vector<double>> cost(rowOf.size(), std::vector<double>(colOf.size(), static_cast<double>(most)));
    // Say walker A overlaps track 1 for 7 frames and track 2 for 4, and B overlaps only track 1,
    // for 6. Then most is 7 and the costs are A: 0, 3 and B: 1, 7. A-2 with B-1 costs 4 against 7
    // for the other pairing, giving 4 + 6 = 10 frames.
    for (const auto& [pair, frames] : overlapFrames_) {
        cost[rowOf.at(pair.first)][colOf.at(pair.second)] = static_cast<double>(most - frames);
    }
    std::vector<int> assignment;
    HungarianNS::Solve(cost, assignment);
    for (size_t r = 0; r < assignment.size(); r++) {
        if (assignment[r] >= 0) s.idTruePositives += most - static_cast<long>(cost[r][assignment[r]]);
    }
    return s;
}

}  // namespace corvelle::mot
