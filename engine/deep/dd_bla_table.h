#pragma once

// The bilinear approximation of bla_table.h for the double-double stage: the
// same steps δz_{m+l} = A·δz_m + B·δc with A and B in double-double and a
// tolerance far below double's rounding, so that a pixel the double loop left
// undecided skips the long stretches where its δz is tiny beside Z (in the
// double-double loop's precision) instead of stepping through each
// iteration. Bounds are doubles; the bound's argument is that of
// bla_table.h with this table's tolerance and rounding. The triple-double
// stage after it has a table of its own, made by the same code.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deep/double_double.h"
#include "deep/error_bound.h"
#include "deep/ext_real.h"
#include "deep/number_ladder.h"
#include "deep/orbit.h"
#include "deep/triple_double.h"

namespace mandel {

// ε: the dropped squares relative to the linear terms in each iteration.
// The strict table leaves the bound hardly wider than the single steps'; the
// loose one's radii are 2^35 times larger, so its steps are longer (settling
// at 1e-50 takes a third of the time), and the few pixels it leaves
// undecided go on to the strict one.
inline constexpr double kDdBlaTolerance = 0x1p-110;
inline constexpr double kDdBlaLooseTolerance = 0x1p-75;
enum class DdTableTolerance { Loose, Strict };
// Rounding of one step or one merge in double-double, relative to its terms.
inline constexpr double kDdBlaRounding = 0x1p-98;
// Steps of 2^kDdBlaFirstLevel iterations and more (13 bytes an iteration).
inline constexpr int kDdBlaFirstLevel = 4;
// The triple-double table's ε (its radii far smaller, its bound's growth
// from the dropped squares far below double-double's rounding) and rounding
// (two products and a sum of kTdProductRounding and kTdSumRounding, with
// room).
inline constexpr double kTdBlaTolerance = 0x1p-140;
inline constexpr double kTdBlaRounding = 0x1p-141;

// A step's coefficients in a precise number type N (double-double, or
// triple-double for the stage after it), with their bounds.
template <class N>
struct PreciseCoefficients {
    N ar, ai;             // Ã (computed)
    N br, bi;             // B̃ (computed)
    double aBound = 0;    // ≥ |A| and ≥ |Ã|
    double bBound = 0;    // ≥ |B| and ≥ |B̃|
    double aErr = 0;      // ≥ |Ã − A|, A that of the exact reference orbit
    double bErr = 0;      // ≥ |B̃ − B|
};

template <class N>
struct PreciseBlaStep : PreciseCoefficients<N> {
    double radius = 0;  // valid for exact |δz_m| ≤ radius (0: never)
};

using DdCoefficients = PreciseCoefficients<DoubleDouble>;
using DdBlaStep = PreciseBlaStep<DoubleDouble>;

// The coefficients of the single iteration from a point in plain doubles
// (exponent 0) with its low part: A = 2Z, B = 1.
DdCoefficients ddIterationCoefficients(const OrbitPoint& point, const OrbitLow& low);
// Those of `first` followed by `second`, each product and sum rounded in
// double-double (within kDdBlaRounding of its terms).
DdCoefficients ddMergedCoefficients(const DdCoefficients& first, const DdCoefficients& second);

template <class N>
struct PreciseBlaLevels {
    std::vector<std::vector<PreciseBlaStep<N>>> levels;  // levels[k − kDdBlaFirstLevel]
    std::vector<double> remainder;                       // 2ε·2^k per level
    double largestFirstRadius = 0;                       // as BlaLevels's
    ExtReal cMax;                                        // the largest |δc| (plus its error) the radii allow
    double rounding = kDdBlaRounding;                    // of one step or merge, relative to its terms

    // The longest valid step from reference index m for an exact |δz_m| ≤ u
    // and at most maxLength iterations: its level (0 for none).
    int longest(std::int64_t m, double u, std::int64_t maxLength) const;
    const PreciseBlaStep<N>& step(std::int64_t m, int k) const {
        return levels[static_cast<std::size_t>(k - kDdBlaFirstLevel)][static_cast<std::size_t>((m - 1) >> k)];
    }
    std::size_t bytes() const;
};

using DdBlaLevels = PreciseBlaLevels<DoubleDouble>;

// The table of an orbit in plain doubles (OrbitPoint exponent 0) with its low
// parts, for |δc| plus its error up to cMax. `cancelled` is set (and the
// table left incomplete) when *cancel turns true.
DdBlaLevels buildDdBlaLevels(const std::vector<OrbitPoint>& orbit, const std::vector<OrbitLow>& low,
                             const ExtReal& cMax, const std::atomic<bool>* cancel, bool& cancelled,
                             double tolerance = kDdBlaTolerance);

using TdBlaLevels = PreciseBlaLevels<TripleDouble>;

// The triple-double stage's table, from the orbit's points, low parts and
// tails (hi + lo + tail), with kTdBlaTolerance and kTdBlaRounding.
TdBlaLevels buildTdBlaLevels(const std::vector<OrbitPoint>& orbit, const std::vector<OrbitLow>& low,
                             const std::vector<OrbitTail>& tail, const ExtReal& cMax,
                             const std::atomic<bool>* cancel, bool& cancelled);

// A pixel's share of step s's dropped squares (remainderShare of
// bla_table.h, for exact |δz_m| ≤ u and |δc| ≤ cBound), and with the
// rounding the slack its bound grows by, relative to |A|·|δz| and |B|·|δc|.
struct DdStepSlack {
    double remainder = 0;
    double slack = 0;
};
template <class N>
DdStepSlack ddStepSlack(const PreciseBlaLevels<N>& table, const PreciseBlaStep<N>& s, int k, double u,
                        const ExtReal& cBound);

// δz ← Ã·δz + B̃·δc with its error bound e grown by the errors of Ã, the
// dropped squares and the rounding; dAbs ≥ |δz̃|. offsetTerms is the bound's
// share from δc: (|B̃ − B| + slack·|B|)·|δc| + |B|·(error of δc).
template <class N>
void ddBlaStep(const DdStepSlack& slack, const PreciseBlaStep<N>& s, const N& dcRe, const N& dcIm,
               double offsetTerms, double dAbs, N& dzr, N& dzi, double& e);

// A pixel's offset as the approximation steps read it: δc, |δc| plus its
// error (cBound) and its error; `lostBound`, where δc was lost to underflow
// in plain units, bounds |δc| plus its error (its step's share from δc is
// then |B̃| and the slack times all of it).
template <class N>
struct PreciseOffsetUse {
    const N& re;
    const N& im;
    double cBound;
    double err;
    const ExtReal* lostBound = nullptr;
};

// The longest valid step of the table from state st (δz, its bound e, the
// indices m and i; |δz̃| ≤ dAbs), taken: false where none is valid (or,
// with a lost offset, where its δz would fall below the double-doubles' floor).
template <class N, class State>
bool takeLongestStep(const PreciseBlaLevels<N>& table, const PreciseOffsetUse<N>& dc, std::int64_t limit,
                     double dAbs, State& st) {
    const int k = table.longest(st.m, roundUp(dAbs + st.e), limit - st.i);
    if (k == 0) return false;
    const PreciseBlaStep<N>& s = table.step(st.m, k);
    if (dc.lostBound && s.aBound * dAbs < kDdApproximationFloor) return false;
    const DdStepSlack slack =
        ddStepSlack(table, s, k, roundUp(dAbs + st.e), dc.lostBound ? *dc.lostBound : ExtReal(dc.cBound));
    // The bound's share from δc: B̃'s error and the rounding times |δc|, and
    // |B̃| times δc's error (or, where δc was lost, times all of it).
    const double offsetTerms =
        dc.lostBound
            ? upperDouble(roundUp(ExtReal(roundUp(s.bErr + slack.slack * s.bBound + s.bBound)) * *dc.lostBound))
            : roundUp((s.bErr + slack.slack * s.bBound) * dc.cBound + s.bBound * dc.err);
    ddBlaStep(slack, s, dc.re, dc.im, offsetTerms, dAbs, st.dzr, st.dzi, st.e);
    const std::int64_t length = std::int64_t{1} << k;
    st.m += length;
    st.i += length;
    return true;
}

}  // namespace mandel
