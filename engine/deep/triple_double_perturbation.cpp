#include "deep/triple_double_perturbation.h"

#include <cmath>

#include "deep/double_double_perturbation.h"
#include "deep/error_bound.h"
#include "deep/escape_test.h"

namespace mandel {

namespace {

// ≥ |x| + |y| of two complex triple-doubles, from their high parts.
double sizeUp(const TripleDouble& xr, const TripleDouble& xi, const TripleDouble& yr, const TripleDouble& yi) {
    return (std::fabs(xr.hi) + std::fabs(xi.hi) + std::fabs(yr.hi) + std::fabs(yi.hi)) * kDdSizeSlack;
}

// Z_m and a bound on its error. A point below double's range has no low
// parts: it is read in double (subnormal, or 0) with its bound.
void loadPoint(const TripleDoubleReference& ref, std::int64_t m, TripleDouble& zr, TripleDouble& zi, double& zErr) {
    const auto at = static_cast<std::size_t>(m);
    const OrbitPoint& p = ref.orbit[at];
    if (p.exponent != 0) {
        double re = 0, im = 0;
        NumberTraits<double>::load(p, re, im, zErr);
        zr = {re, 0, 0};
        zi = {im, 0, 0};
        return;
    }
    zr = {p.re, ref.low[at].re, ref.tail[at].re};
    zi = {p.im, ref.low[at].im, ref.tail[at].im};
    zErr = ref.tail[at].err;
}

}  // namespace

namespace {

// The longest valid approximation step from st, taken; false if none.
bool approximationStep(const TdBlaLevels& table, const TripleDoubleOffset& dc, std::int64_t limit, double dAbs,
                       TripleDoubleState& st) {
    const double cBound = roundUp(dc.abs + dc.err);
    if (table.cMax < ExtReal(cBound)) return false;
    return takeLongestStep(table, PreciseOffsetUse<TripleDouble>{dc.re, dc.im, cBound, dc.err}, limit, dAbs, st);
}

}  // namespace

bool tdApproximationStep(const TdBlaLevels& table, const TripleDoubleOffset& dc, std::int64_t limit,
                         TripleDoubleState& st) {
    return approximationStep(table, dc, limit, magnitudeUp(st.dzr, st.dzi), st);
}

std::int64_t tripleDoubleStep(const TripleDoubleReference& ref, const TripleDoubleOffset& dc, std::int64_t limit,
                              TripleDoubleState& st) {
    tripleDoubleUnsure = false;
    TripleDouble zr, zi;
    double zErr;
    loadPoint(ref, st.m, zr, zi, zErr);
    const TripleDouble wr = zr + st.dzr, wi = zi + st.dzi;
    const double wAbs = magnitudeUp(wr, wi);
    const double sumRounding = kTdSumRounding * sizeUp(zr, zi, st.dzr, st.dzi);
    const double wErr = roundUp(zErr + st.e + sumRounding);
    const double wBound = wAbs + sumRounding;  // ≥ |Z̃ + δz̃|
    // A value that could not be normalised voids the bound's premise.
    if (tripleDoubleUnsure) return kUndecidedCount;
    const EscapeTest test = escapeTest(wAbs, wErr);
    if (test == EscapeTest::Escaped) return st.i;
    if (test == EscapeTest::Undecided) return kUndecidedCount;
    if (st.i == limit) return limit;
    double dAbs = magnitudeUp(st.dzr, st.dzi);
    if (st.m == static_cast<std::int64_t>(ref.orbit.size()) - 1 || closerToZero(wAbs, dAbs)) {
        // Continue from the pixel's own value against Z_0 = 0.
        st = TripleDoubleState{wr, wi, wErr, 0, st.i};
        dAbs = wAbs;
        zr = zi = TripleDouble{};
        zErr = 0;
    }
    if (ref.table && approximationStep(*ref.table, dc, limit, dAbs, st)) return tripleDoubleUnsure ? kUndecidedCount : 0;
    const double zAbs = magnitudeUp(zr, zi);
    const StepOffset<TripleDouble> next = nextOffset(zr, zi, st.dzr, st.dzi, dc.re, dc.im);
    const double terms = stepTerms(2.0, zAbs, dAbs, dAbs * dAbs, dc.abs);
    st.e = roundUp(stepBound(2.0, st.e, wBound, dAbs, zErr, dc.err, kTdStepRounding, terms, kDdStepAbsoluteError));
    st.dzr = next.re;
    st.dzi = next.im;
    ++st.m;
    ++st.i;
    return tripleDoubleUnsure ? kUndecidedCount : 0;
}

EscapePoint tdEscapePoint(const TripleDoubleReference& ref, const TripleDoubleState& st) {
    TripleDouble zr, zi;
    double zErr;
    loadPoint(ref, st.m, zr, zi, zErr);
    return {(zr + st.dzr).hi, (zi + st.dzi).hi, true};
}

TripleDoubleOffset tripleDoubleOffset(const AxisOffset& column, const AxisOffset& row) {
    TripleDoubleOffset dc;
    dc.re = column.td;
    dc.im = row.td;
    dc.err = roundUp(column.tdErr + row.tdErr);
    dc.abs = magnitudeUp(dc.re, dc.im);
    return dc;
}

std::int64_t tripleDoublePerturbedCount(const TripleDoubleReference& ref, const TripleDoubleOffset& dc,
                                        std::int64_t limit, const std::function<bool()>& stop,
                                        std::int64_t& iterations, EscapePoint* escape) {
    TripleDoubleState st = tripleDoubleStart(dc);
    for (;;) {
        const std::int64_t result = tripleDoubleStep(ref, dc, limit, st);
        if (result != 0) {
            if (escape && result > 0 && result < limit) *escape = tdEscapePoint(ref, st);
            return result;
        }
        if (++iterations % kPollInterval == 0 && stop()) return kCancelledCount;
    }
}

}  // namespace mandel
