#pragma once

// One pixel's count by perturbation in triple-double arithmetic (about 159
// bits) against the reference's triple-double values, with the double-double
// stage's rebasing, approximation steps (a table of its own) and kind of
// rigorous bound, about 2^45 times tighter again. Near a minibrot whose
// orbit passes close to 0 twice, the double-double bound can outgrow the
// pixel's chaotic last stretch although its counts would come out right:
// this stage settles such pixels at a fraction of the fixed-point stage's
// cost. Offsets below double's range are left to the stages after it.

#include <cstdint>
#include <functional>
#include <vector>

#include "deep/dd_bla_table.h"
#include "deep/deep_geometry.h"
#include "deep/orbit.h"
#include "deep/perturbation.h"
#include "deep/triple_double.h"

namespace mandel {

// One step of sums and products rounds by at most this much of its terms'
// magnitudes 2|Z||δz| + |δz|² + |δc| (about a dozen operations of
// kTdProductRounding and kTdSumRounding, with room).
inline constexpr double kTdStepRounding = 0x1p-141;

// δc = c − C of one pixel and a bound on its error, and |δc| (upward).
struct TripleDoubleOffset {
    TripleDouble re;
    TripleDouble im;
    double err = 0;
    double abs = 0;
};

TripleDoubleOffset tripleDoubleOffset(const AxisOffset& column, const AxisOffset& row);

// Where a pixel's iteration stands: δz, a bound on its error, the reference
// index and the iteration.
struct TripleDoubleState {
    TripleDouble dzr, dzi;
    double e = 0;
    std::int64_t m = 1;
    std::int64_t i = 1;
};

inline TripleDoubleState tripleDoubleStart(const TripleDoubleOffset& dc) { return {dc.re, dc.im, dc.err, 1, 1}; }

// What the stage reads of the reference.
struct TripleDoubleReference {
    const std::vector<OrbitPoint>& orbit;
    const std::vector<OrbitLow>& low;
    const std::vector<OrbitTail>& tail;
    const TdBlaLevels* table;  // null: none
};

// Iteration st.i: its escape test and, where the pixel goes on, the step to
// the next (an approximation step where the table has a valid one), as
// doubleDoubleStep makes it. The count (escaped at st.i, or the limit),
// kUndecidedCount (also where a value could not be normalised), or 0 to go on.
std::int64_t tripleDoubleStep(const TripleDoubleReference& ref, const TripleDoubleOffset& dc, std::int64_t limit,
                              TripleDoubleState& st);

// tripleDoubleStep's approximation step from a state whose escape test, limit
// and rebase are done (the lanes take it lane by lane): the longest valid
// one taken (true), or none valid.
bool tdApproximationStep(const TdBlaLevels& table, const TripleDoubleOffset& dc, std::int64_t limit,
                         TripleDoubleState& st);

// z where the pixel escaped at st.i, in double.
EscapePoint tdEscapePoint(const TripleDoubleReference& ref, const TripleDoubleState& st);

// The pixel's count (escaped, or the limit), kUndecidedCount, or
// kCancelledCount when stop() says so. `iterations` grows by the steps
// made; `escape` (if given) gets z where it escaped.
std::int64_t tripleDoublePerturbedCount(const TripleDoubleReference& ref, const TripleDoubleOffset& dc,
                                        std::int64_t limit, const std::function<bool()>& stop,
                                        std::int64_t& iterations, EscapePoint* escape);

}  // namespace mandel
