#include "deep/dd_bla_table.h"

#include <algorithm>
#include <cmath>

#include "deep/bla_table.h"
#include "deep/error_bound.h"

namespace mandel {

namespace {

constexpr double kRoundDown = 1 - 0x1p-40;
// An iterate inside a step stays below this magnitude (escape is |z| > 2).
constexpr double kInsideLimit = 2 * (1 - 0x1p-30);
constexpr std::size_t kStepsPerPoll = 1 << 12;

template <class N>
double magnitudeDown(const N& re, const N& im) {
    const double squares = re.hi * re.hi + im.hi * im.hi;
    return squares >= kSquaresFloor ? std::sqrt(squares) * (1 - 0x1p-49) * kRoundDown : 0.0;
}

// Z_j as a precise number with a bound on its error; `plain` false where Z
// lies below double's range (no step from there).
template <class N>
struct PrecisePoint {
    N zr, zi;
    double err = 0;
    bool plain = true;
};

// The coefficients of the single iteration from Z (A = 2Z, B = 1).
template <class N>
PreciseCoefficients<N> iterationCoefficients(const PrecisePoint<N>& z) {
    PreciseCoefficients<N> s;
    s.ar = z.zr + z.zr;
    s.ai = z.zi + z.zi;
    s.br.hi = 1.0;
    s.aBound = roundUp(2 * roundUp(magnitudeUp(z.zr, z.zi) + z.err));
    s.bBound = 1.0;
    s.aErr = roundUp(2 * z.err);
    return s;
}

// Those of `first` followed by `second`, each product and sum rounded
// within gamma of its terms.
template <class N>
PreciseCoefficients<N> mergedCoefficients(const PreciseCoefficients<N>& first, const PreciseCoefficients<N>& second,
                                          double gamma) {
    PreciseCoefficients<N> s;
    s.ar = second.ar * first.ar - second.ai * first.ai;
    s.ai = second.ar * first.ai + second.ai * first.ar;
    s.br = (second.ar * first.br - second.ai * first.bi) + second.br;
    s.bi = (second.ar * first.bi + second.ai * first.br) + second.bi;
    const double aa = second.aBound * first.aBound;
    const double ab = second.aBound * first.bBound + second.bBound;
    s.aBound = roundUp(aa * (1 + gamma));
    s.bBound = roundUp(ab * (1 + gamma));
    s.aErr = roundUp(gamma * aa + second.aBound * first.aErr + second.aErr * first.aBound);
    s.bErr = roundUp(gamma * ab + second.aBound * first.bErr + second.aErr * first.bBound + second.bErr);
    return s;
}

// The step of the single iteration from reference index j (A = 2Z_j, B = 1).
template <class N>
PreciseBlaStep<N> singleStep(const PrecisePoint<N>& z, double tolerance) {
    PreciseBlaStep<N> s;
    if (!z.plain) return s;
    static_cast<PreciseCoefficients<N>&>(s) = iterationCoefficients(z);
    const double high = roundUp(magnitudeUp(z.zr, z.zi) + z.err);
    const double lowest = (magnitudeDown(z.zr, z.zi) - z.err) * kRoundDown;
    // True radius ε·2·lowest; the table's is half of it (see bla_table.h).
    const double radius = tolerance * lowest * kRoundDown;
    if (lowest > 0 && roundUp(high + 2 * radius) < kInsideLimit && std::isfinite(s.aBound)) s.radius = radius;
    return s;
}

template <class N>
PreciseBlaStep<N> merged(const PreciseBlaStep<N>& first, const PreciseBlaStep<N>& second, const ExtReal& cMax,
                         double gamma) {
    PreciseBlaStep<N> s;
    static_cast<PreciseCoefficients<N>&>(s) = mergedCoefficients<N>(first, second, gamma);
    if (!(first.radius > 0) || !(second.radius > 0)) return s;
    // Below this a merge's products may lose bits to underflow, and their
    // bounds, relative to their terms, would no longer hold.
    if (!(second.aBound * first.aBound >= 0x1p-900)) return s;
    if (!std::isfinite(s.aBound + s.bBound + s.aErr + s.bErr)) return s;
    // In the extended range so that a huge |B| times a tiny |δc| stays tiny.
    const double room = second.radius - upperDouble(roundUp(ExtReal(first.bBound) * cMax));
    if (!(room > 0)) return s;
    s.radius = std::min(room / first.aBound * kRoundDown, first.radius);
    return s;
}

bool stopped(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// The first level, each step merged pairwise from its single steps
// (pointAt(j): Z_j as a PrecisePoint).
template <class N, class PointAt>
bool firstLevel(std::vector<PreciseBlaStep<N>>& level, std::int64_t last, const PointAt& pointAt, const ExtReal& cMax,
                double tolerance, double gamma, const std::atomic<bool>* cancel) {
    const std::int64_t length = std::int64_t{1} << kDdBlaFirstLevel;
    std::vector<PreciseBlaStep<N>> block(static_cast<std::size_t>(length));
    for (std::int64_t m = 1; m + length <= last; m += length) {
        for (std::int64_t j = 0; j < length; ++j)
            block[static_cast<std::size_t>(j)] = singleStep<N>(pointAt(static_cast<std::size_t>(m + j)), tolerance);
        for (std::int64_t width = 1; width < length; width *= 2)
            for (std::int64_t j = 0; j < length; j += 2 * width) {
                const auto at = static_cast<std::size_t>(j);
                block[at] = merged(block[at], block[at + static_cast<std::size_t>(width)], cMax, gamma);
            }
        level.push_back(block[0]);
        if (level.size() % kStepsPerPoll == 0 && stopped(cancel)) return false;
    }
    return true;
}

template <class N, class PointAt>
PreciseBlaLevels<N> buildLevels(std::int64_t last, const PointAt& pointAt, const ExtReal& cMax,
                                const std::atomic<bool>* cancel, bool& cancelled, double tolerance, double gamma) {
    PreciseBlaLevels<N> table;
    table.cMax = cMax;
    table.rounding = gamma;
    std::vector<PreciseBlaStep<N>> level;
    level.reserve(static_cast<std::size_t>(last + 1) >> kDdBlaFirstLevel);
    cancelled = !firstLevel<N>(level, last, pointAt, cMax, tolerance, gamma, cancel);
    for (const auto& s : level) table.largestFirstRadius = std::max(table.largestFirstRadius, s.radius);
    double length = static_cast<double>(std::int64_t{1} << kDdBlaFirstLevel);
    while (!cancelled) {
        const bool anyValid = std::any_of(level.begin(), level.end(), [](const auto& s) { return s.radius > 0; });
        // The bound's induction needs 2ε·length ≤ 1 (see bla_table.h).
        if (level.empty() || !anyValid || 2 * tolerance * length > 1) break;
        table.remainder.push_back(2 * tolerance * length);
        std::vector<PreciseBlaStep<N>> next;
        next.reserve(level.size() / 2);
        for (std::size_t j = 0; j + 1 < level.size(); j += 2) {
            next.push_back(merged(level[j], level[j + 1], cMax, gamma));
            if (next.size() % kStepsPerPoll == 0 && stopped(cancel)) cancelled = true;
        }
        level.shrink_to_fit();
        table.levels.push_back(std::move(level));
        level = std::move(next);
        length *= 2;
    }
    return table;
}

}  // namespace

DdCoefficients ddIterationCoefficients(const OrbitPoint& point, const OrbitLow& low) {
    return iterationCoefficients(PrecisePoint<DoubleDouble>{{point.re, low.re}, {point.im, low.im}, low.err});
}

DdCoefficients ddMergedCoefficients(const DdCoefficients& first, const DdCoefficients& second) {
    return mergedCoefficients(first, second, kDdBlaRounding);
}

template <class N>
int PreciseBlaLevels<N>::longest(std::int64_t m, double u, std::int64_t maxLength) const {
    if (m < 1) return 0;
    const auto offset = static_cast<std::uint64_t>(m - 1);
    int best = 0;
    for (int k = kDdBlaFirstLevel; k < kDdBlaFirstLevel + static_cast<int>(levels.size()); ++k) {
        if ((offset & ((std::uint64_t{1} << k) - 1)) != 0 || (std::int64_t{1} << k) > maxLength) break;
        const auto& level = levels[static_cast<std::size_t>(k - kDdBlaFirstLevel)];
        const std::size_t index = offset >> k;
        if (index >= level.size() || !(u <= level[index].radius)) break;
        best = k;
    }
    return best;
}

template <class N>
std::size_t PreciseBlaLevels<N>::bytes() const {
    std::size_t total = 0;
    for (const auto& level : levels) total += level.capacity() * sizeof(PreciseBlaStep<N>);
    return total;
}

template struct PreciseBlaLevels<DoubleDouble>;
template struct PreciseBlaLevels<TripleDouble>;

DdBlaLevels buildDdBlaLevels(const std::vector<OrbitPoint>& orbit, const std::vector<OrbitLow>& low,
                             const ExtReal& cMax, const std::atomic<bool>* cancel, bool& cancelled, double tolerance) {
    const auto pointAt = [&](std::size_t j) {
        const OrbitPoint& p = orbit[j];
        const OrbitLow& q = low[j];
        return PrecisePoint<DoubleDouble>{{p.re, q.re}, {p.im, q.im}, q.err, p.exponent == 0};
    };
    return buildLevels<DoubleDouble>(static_cast<std::int64_t>(orbit.size()) - 1, pointAt, cMax, cancel, cancelled,
                                     tolerance, kDdBlaRounding);
}

TdBlaLevels buildTdBlaLevels(const std::vector<OrbitPoint>& orbit, const std::vector<OrbitLow>& low,
                             const std::vector<OrbitTail>& tail, const ExtReal& cMax,
                             const std::atomic<bool>* cancel, bool& cancelled) {
    const auto pointAt = [&](std::size_t j) {
        const OrbitPoint& p = orbit[j];
        const OrbitLow& q = low[j];
        const OrbitTail& t = tail[j];
        return PrecisePoint<TripleDouble>{{p.re, q.re, t.re}, {p.im, q.im, t.im}, t.err, p.exponent == 0};
    };
    return buildLevels<TripleDouble>(static_cast<std::int64_t>(orbit.size()) - 1, pointAt, cMax, cancel, cancelled,
                                     kTdBlaTolerance, kTdBlaRounding);
}

template <class N>
DdStepSlack ddStepSlack(const PreciseBlaLevels<N>& table, const PreciseBlaStep<N>& s, int k, double u,
                        const ExtReal& cBound) {
    const double share = upperDouble(remainderShare(ExtReal(u), ExtReal(s.radius), offsetShare(cBound, table.cMax)));
    const double remainder = roundUp(table.remainder[static_cast<std::size_t>(k - kDdBlaFirstLevel)] * share);
    return {remainder, roundUp(remainder + table.rounding)};
}

template <class N>
void ddBlaStep(const DdStepSlack& slack, const PreciseBlaStep<N>& s, const N& dcRe, const N& dcIm, double offsetTerms,
               double dAbs, N& dzr, N& dzi, double& e) {
    const N nr = (s.ar * dzr - s.ai * dzi) + (s.br * dcRe - s.bi * dcIm);
    const N ni = (s.ar * dzi + s.ai * dzr) + (s.br * dcIm + s.bi * dcRe);
    // Underflowing low parts lose a few 2^-1074 in each of the step's operations.
    constexpr double kAbsoluteError = 0x1p-1060;
    e = roundUp(s.aBound * (e + slack.remainder * e) + (s.aErr + slack.slack * s.aBound) * dAbs + offsetTerms +
                kAbsoluteError);
    dzr = nr;
    dzi = ni;
}

template DdStepSlack ddStepSlack(const DdBlaLevels&, const DdBlaStep&, int, double, const ExtReal&);
template DdStepSlack ddStepSlack(const TdBlaLevels&, const PreciseBlaStep<TripleDouble>&, int, double, const ExtReal&);
template void ddBlaStep(const DdStepSlack&, const DdBlaStep&, const DoubleDouble&, const DoubleDouble&, double, double,
                        DoubleDouble&, DoubleDouble&, double&);
template void ddBlaStep(const DdStepSlack&, const PreciseBlaStep<TripleDouble>&, const TripleDouble&,
                        const TripleDouble&, double, double, TripleDouble&, TripleDouble&, double&);

}  // namespace mandel
