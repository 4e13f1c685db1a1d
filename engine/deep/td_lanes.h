#pragma once

// Plain triple-double perturbation steps of several pixels at once in SIMD
// lanes, compiled for each instruction set and chosen at run time like the
// double-double lanes (dd_lanes.h), which this mirrors: each lane makes
// exactly the operations of tripleDoubleStep's plain step in the same order
// (the arithmetic is the template both instantiate), an approximation step by
// tdApproximationStep itself, and whatever else a pixel needs at an
// iteration (an escape test that is not "stays", the limit, a rebase, a
// point below double's range, a value that could not be normalised) is left
// to tripleDoubleStep: the lanes stop before that iteration and say which
// pixels need it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "deep/orbit.h"
#include "deep/perturbation_lanes.h"
#include "deep/triple_double_perturbation.h"

namespace mandel {

// What every lane shares: the reference with its low parts and tails, and the limit.
struct TdLaneJob {
    const OrbitPoint* orbit = nullptr;
    const OrbitLow* low = nullptr;
    const OrbitTail* tail = nullptr;
    std::int64_t last = 0;  // index of the reference's last point
    std::int64_t limit = 0;
    const TdBlaLevels* table = nullptr;  // null: none
};

// Each lane's pixel: its TripleDoubleState and offset, part by part.
struct TdLaneBatch {
    alignas(64) double dzr[3][kMaxDeepLanes] = {};
    alignas(64) double dzi[3][kMaxDeepLanes] = {};
    alignas(64) double e[kMaxDeepLanes] = {};
    alignas(64) double dcr[3][kMaxDeepLanes] = {};
    alignas(64) double dci[3][kMaxDeepLanes] = {};
    alignas(64) double dcErr[kMaxDeepLanes] = {};
    alignas(64) double dcAbs[kMaxDeepLanes] = {};
    alignas(64) std::int64_t m[kMaxDeepLanes] = {};
    alignas(64) std::int64_t i[kMaxDeepLanes] = {};
    // Nonzero where the pixel may use the table (its |δc| within the table's).
    alignas(64) std::int64_t tableOn[kMaxDeepLanes] = {};
    // Each lane's offset, for its approximation steps.
    const TripleDoubleOffset* offsets[kMaxDeepLanes] = {};
    // Out: nonzero for the lanes whose next iteration needs tripleDoubleStep.
    alignas(64) std::int64_t attention[kMaxDeepLanes] = {};

    void put(std::size_t lane, const TripleDoubleState& st);
    TripleDoubleState get(std::size_t lane) const;
    void setOffset(std::size_t lane, const TripleDoubleOffset& dc, bool tableServes);
};

// Steps of every lane until some lane's next iteration needs
// tripleDoubleStep (marked in batch.attention) or maxSteps steps are made.
// Returns the steps made (each by every lane). Lanes of deepLaneCount().
std::int64_t advanceTdLanes(const TdLaneJob& job, TdLaneBatch& batch, std::int64_t maxSteps);

struct TdPixelResult {
    std::int64_t count = 0;  // as tripleDoublePerturbedCount's
    EscapePoint escape;
};

// tripleDoublePerturbedCount of each pixel (its offset), the same counts and
// escape points, made in lanes that take the next pixel as one ends. After
// a cancel the pixels not done have kCancelledCount.
std::vector<TdPixelResult> tripleDoubleCounts(const TripleDoubleReference& ref,
                                              std::span<const TripleDoubleOffset> pixels, std::int64_t limit,
                                              const std::function<bool()>& stop);

}  // namespace mandel
