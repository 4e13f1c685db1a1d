// The triple-double lanes' loop, compiled once per instruction set by
// Highway's foreach_target and chosen at run time (HWY_DYNAMIC_DISPATCH).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "deep/td_lanes.cpp"
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128)
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include <cstdint>

#include "deep/double_double_perturbation.h"
#include "deep/error_bound.h"
#include "deep/lane_step-inl.h"
#include "deep/td_lanes.h"

HWY_BEFORE_NAMESPACE();
namespace mandel::deeplanes {
namespace HWY_NAMESPACE {

static_assert(!HWY_HAVE_SCALABLE, "a batch holds a fixed number of lanes");
static_assert(sizeof(OrbitTail) == 3 * sizeof(double));
static_assert(sizeof(PreciseBlaStep<TripleDouble>) % sizeof(double) == 0);

// The triple-double arithmetic, compiled for this instruction set, with the
// normalisation test and flag (a mask) it asks for.
#include "deep/double_double_ops-inl.h"

HWY_INLINE M tdNormalised(V hi, V mid, V lo) {
    const V k = hn::Set(D(), 0x1p-51);
    return hn::And(hn::Le(hn::Abs(mid), hn::Mul(k, hn::Abs(hi))), hn::Le(hn::Abs(lo), hn::Mul(k, hn::Abs(mid))));
}
HWY_INLINE bool tdAll(M fine) { return hn::AllTrue(D(), fine); }
HWY_INLINE V tdSelect(M fine, V a, V b) { return hn::IfThenElse(fine, a, b); }
HWY_INLINE void tdMarkUnsure(M& unsure, M fine) { unsure = hn::Or(unsure, hn::Not(fine)); }

#include "deep/triple_double_ops-inl.h"

// A triple-double in each lane with TripleDouble's operators (the same
// templates, so the same operations), and the lanes whose value could not be
// normalised on its way. Constructors written out, as DdV's.
struct TdV {
    HWY_INLINE TdV() : hi(hn::Zero(D())), mid(hn::Zero(D())), lo(hn::Zero(D())), unsure(hn::FirstN(D(), 0)) {}
    HWY_INLINE TdV(V high, V middle, V low, M flag) : hi(high), mid(middle), lo(low), unsure(flag) {}
    V hi, mid, lo;
    M unsure;
};

HWY_INLINE TdParts<V> partsOf(const TdV& x) { return {x.hi, x.mid, x.lo}; }
HWY_INLINE TdV operator+(const TdV& x, const TdV& y) {
    M unsure = hn::Or(x.unsure, y.unsure);
    const TdParts<V> s = tdSum(partsOf(x), partsOf(y), unsure);
    return {s.hi, s.mid, s.lo, unsure};
}
HWY_INLINE TdV operator-(const TdV& x) { return {hn::Neg(x.hi), hn::Neg(x.mid), hn::Neg(x.lo), x.unsure}; }
HWY_INLINE TdV operator-(const TdV& x, const TdV& y) { return x + -y; }
HWY_INLINE TdV operator*(const TdV& x, const TdV& y) {
    M unsure = hn::Or(x.unsure, y.unsure);
    const TdParts<V> p = tdProduct(partsOf(x), partsOf(y), unsure);
    return {p.hi, p.mid, p.lo, unsure};
}
HWY_INLINE TdV twice(const TdV& x) {
    return {hn::Add(x.hi, x.hi), hn::Add(x.mid, x.mid), hn::Add(x.lo, x.lo), x.unsure};
}

// magnitudeUp of a complex triple-double, from its high parts.
HWY_INLINE V MagnitudeUp(D d, V re, V im) {
    const V squares = hn::Add(hn::Mul(re, re), hn::Mul(im, im));
    return hn::Add(hn::Mul(Magnitude(d, re, im, squares), hn::Set(d, kDdMagnitudeSlack)),
                   hn::Set(d, kDdMagnitudeFloor));
}

HWY_INLINE TdV LoadTd(D d, const double (&parts)[3][kMaxDeepLanes]) {
    return {hn::Load(d, parts[0]), hn::Load(d, parts[1]), hn::Load(d, parts[2]), hn::FirstN(d, 0)};
}

HWY_INLINE void StoreTd(D d, const TdV& x, double (&parts)[3][kMaxDeepLanes]) {
    hn::Store(x.hi, d, parts[0]);
    hn::Store(x.mid, d, parts[1]);
    hn::Store(x.lo, d, parts[2]);
}

// Z_m of each lane: its three parts, error bound, and whether the point is a
// plain double (exponent 0; the others are read by tripleDoubleStep).
struct TdReference {
    TdV zr, zi;
    V zErr;
    M plain;
};

HWY_INLINE TdReference LoadReference(D d, DI di, const TdLaneJob& job, VI m) {
    const double* point = &job.orbit[0].re;
    const double* low = &job.low[0].re;
    const double* tail = &job.tail[0].re;
    const VI at = hn::ShiftLeft<2>(m), lowAt = hn::Add(hn::ShiftLeft<1>(m), m);
    // The point's exponent and error exponent share its fourth double.
    const VI exponents = hn::GatherIndex(di, reinterpret_cast<const std::int64_t*>(point + 3), at);
    const VI exponent = hn::And(exponents, hn::Set(di, 0xffffffff));
    const M none = hn::FirstN(d, 0);
    return {{hn::GatherIndex(d, point, at), hn::GatherIndex(d, low, lowAt), hn::GatherIndex(d, tail, lowAt), none},
            {hn::GatherIndex(d, point + 1, at), hn::GatherIndex(d, low + 1, lowAt),
             hn::GatherIndex(d, tail + 1, lowAt), none},
            hn::GatherIndex(d, tail + 2, lowAt),
            hn::RebindMask(d, hn::Eq(exponent, hn::Zero(di)))};
}

// The lanes whose pixel may take an approximation step at this iteration
// (the first level's step valid), with TdBlaLevels::longest's comparisons.
HWY_INLINE M ApproximationWanted(D d, DI di, const TdLaneJob& job, const TdLaneBatch& b, VI m, VI i, V u) {
    const TdBlaLevels& table = *job.table;
    if (table.levels.empty()) return hn::FirstN(d, 0);
    const VI zero = hn::Zero(di);
    const VI offset = hn::Sub(m, hn::Set(di, 1));
    const VI index = hn::ShiftRightSame(offset, kDdBlaFirstLevel);
    const std::int64_t length = std::int64_t{1} << kDdBlaFirstLevel;
    auto want = hn::And(hn::Eq(hn::And(offset, hn::Set(di, length - 1)), zero),
                        hn::RebindMask(di, hn::Le(u, hn::Set(d, table.largestFirstRadius))));
    want = hn::And(want, hn::Gt(m, zero));
    want = hn::And(want, hn::Lt(index, hn::Set(di, static_cast<std::int64_t>(table.levels[0].size()))));
    want = hn::AndNot(hn::Gt(hn::Set(di, length), hn::Sub(hn::Set(di, job.limit), i)), want);
    want = hn::And(want, hn::Ne(hn::Load(di, b.tableOn), zero));
    if (hn::AllFalse(di, want)) return hn::FirstN(d, 0);
    constexpr std::int64_t kStride = sizeof(PreciseBlaStep<TripleDouble>) / sizeof(double);
    const VI at = hn::Mul(hn::IfThenElseZero(want, index), hn::Set(di, kStride));
    const V radius = hn::GatherIndex(d, &table.levels[0][0].radius, at);
    return hn::And(hn::RebindMask(d, want), hn::Le(u, radius));
}

// The approximation steps of the lanes in `wanted`, by tdApproximationStep
// itself, from the batch's state at this iteration: `taken` says which took
// one (their new state in the batch's arrays of `out`), `unsure` which met a
// value that could not be normalised.
struct TdTaken {
    alignas(64) std::int64_t taken[kMaxDeepLanes];
    alignas(64) std::int64_t unsure[kMaxDeepLanes];
};

HWY_NOINLINE void TakeTdApproximations(const TdLaneJob& job, const TdLaneBatch& now, M wanted, TdLaneBatch& out,
                                       TdTaken& result) {
    const D d;
    const DI di;
    hn::Store(hn::VecFromMask(di, hn::RebindMask(di, wanted)), di, result.taken);
    for (std::size_t lane = 0; lane < hn::Lanes(d); ++lane) {
        result.unsure[lane] = 0;
        if (result.taken[lane] == 0) continue;
        TripleDoubleState st = now.get(lane);
        tripleDoubleUnsure = false;
        result.taken[lane] = tdApproximationStep(*job.table, *now.offsets[lane], job.limit, st) ? 1 : 0;
        result.unsure[lane] = tripleDoubleUnsure ? 1 : 0;
        if (result.taken[lane] != 0) out.put(lane, st);
    }
}

std::int64_t AdvanceTdLanes(const TdLaneJob* jobPointer, TdLaneBatch* batch, std::int64_t maxSteps) {
    const TdLaneJob& job = *jobPointer;
    TdLaneBatch& b = *batch;
    const D d;
    const DI di;
    TdV dzr = LoadTd(d, b.dzr), dzi = LoadTd(d, b.dzi);
    V e = hn::Load(d, b.e);
    const TdV dcr = LoadTd(d, b.dcr), dci = LoadTd(d, b.dci);
    const V dcErr = hn::Load(d, b.dcErr), dcAbs = hn::Load(d, b.dcAbs);
    VI m = hn::Load(di, b.m), i = hn::Load(di, b.i);
    const VI one = hn::Set(di, 1), limit = hn::Set(di, job.limit), last = hn::Set(di, job.last);
    const V two = hn::Set(d, 2.0), inflation = hn::Set(d, kBoundInflation);
    M attention = hn::FirstN(d, 0);
    TdLaneBatch taken;  // the approximation steps' states, where lanes take some
    std::int64_t steps = 0;
    for (; steps < maxSteps; ++steps) {
        const TdReference z = LoadReference(d, di, job, m);
        const TdV wr = z.zr + dzr, wi = z.zi + dzi;
        const V wAbs = MagnitudeUp(d, wr.hi, wi.hi);
        const V size = hn::Add(hn::Add(hn::Add(hn::Abs(z.zr.hi), hn::Abs(z.zi.hi)), hn::Abs(dzr.hi)), hn::Abs(dzi.hi));
        const V sumRounding = hn::Mul(hn::Set(d, kTdSumRounding), hn::Mul(size, hn::Set(d, kDdSizeSlack)));
        const V wErr = hn::Mul(hn::Add(hn::Add(z.zErr, e), sumRounding), inflation);
        const V wBound = hn::Add(wAbs, sumRounding);
        const V dAbs = MagnitudeUp(d, dzr.hi, dzi.hi);
        // tripleDoubleStep's escape test ("stays"), limit and rebase, a point
        // the lanes do not load, and a sum that could not be normalised.
        attention = hn::Not(Stays(d, wAbs, wErr));
        attention = hn::Or(attention, hn::RebindMask(d, hn::Or(hn::Eq(i, limit), hn::Eq(m, last))));
        attention = hn::Or(attention, hn::Or(closerToZero(wAbs, dAbs), hn::Not(z.plain)));
        attention = hn::Or(attention, hn::Or(wr.unsure, wi.unsure));
        if (!hn::AllFalse(d, attention)) break;
        const V reach = hn::Mul(hn::Add(dAbs, e), inflation);
        const M approximation = job.table ? ApproximationWanted(d, di, job, b, m, i, reach) : hn::FirstN(d, 0);
        const V zAbs = MagnitudeUp(d, z.zr.hi, z.zi.hi);
        const StepOffset<TdV> next = nextOffset(z.zr, z.zi, dzr, dzi, dcr, dci);
        const V terms = stepTerms(two, zAbs, dAbs, hn::Mul(dAbs, dAbs), dcAbs);
        const V bound = hn::Mul(stepBound(two, e, wBound, dAbs, z.zErr, dcErr, hn::Set(d, kTdStepRounding), terms,
                                          hn::Set(d, kDdStepAbsoluteError)),
                                inflation);
        M took = hn::FirstN(d, 0);
        if (!hn::AllFalse(d, approximation)) {
            StoreTd(d, dzr, b.dzr);
            StoreTd(d, dzi, b.dzi);
            hn::Store(e, d, b.e);
            hn::Store(m, di, b.m);
            hn::Store(i, di, b.i);
            TdTaken result;
            TakeTdApproximations(job, b, approximation, taken, result);
            took = hn::RebindMask(d, hn::Ne(hn::Load(di, result.taken), hn::Zero(di)));
            attention = hn::RebindMask(d, hn::Ne(hn::Load(di, result.unsure), hn::Zero(di)));
        }
        // A plain step whose values could not all be normalised is left to
        // tripleDoubleStep, which gives the pixel up there.
        attention = hn::Or(attention, hn::AndNot(took, hn::Or(next.re.unsure, next.im.unsure)));
        if (!hn::AllFalse(d, attention)) break;
        if (hn::AllFalse(d, took)) {
            e = bound;
            dzr = next.re;
            dzi = next.im;
            m = hn::Add(m, one);
            i = hn::Add(i, one);
            continue;
        }
        const auto tookI = hn::RebindMask(di, took);
        const TdV tr = LoadTd(d, taken.dzr), ti = LoadTd(d, taken.dzi);
        e = hn::IfThenElse(took, hn::Load(d, taken.e), bound);
        dzr = {hn::IfThenElse(took, tr.hi, next.re.hi), hn::IfThenElse(took, tr.mid, next.re.mid),
               hn::IfThenElse(took, tr.lo, next.re.lo), hn::FirstN(d, 0)};
        dzi = {hn::IfThenElse(took, ti.hi, next.im.hi), hn::IfThenElse(took, ti.mid, next.im.mid),
               hn::IfThenElse(took, ti.lo, next.im.lo), hn::FirstN(d, 0)};
        m = hn::IfThenElse(tookI, hn::Load(di, taken.m), hn::Add(m, one));
        i = hn::IfThenElse(tookI, hn::Load(di, taken.i), hn::Add(i, one));
    }
    StoreTd(d, dzr, b.dzr);
    StoreTd(d, dzi, b.dzi);
    hn::Store(e, d, b.e);
    hn::Store(m, di, b.m);
    hn::Store(i, di, b.i);
    hn::Store(hn::VecFromMask(di, hn::RebindMask(di, attention)), di, b.attention);
    return steps;
}

}  // namespace HWY_NAMESPACE
}  // namespace mandel::deeplanes
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <cstddef>

namespace mandel {
namespace deeplanes {

HWY_EXPORT(AdvanceTdLanes);

static std::int64_t advanceTd(const TdLaneJob& job, TdLaneBatch& batch, std::int64_t maxSteps) {
    return HWY_DYNAMIC_DISPATCH(AdvanceTdLanes)(&job, &batch, maxSteps);
}

}  // namespace deeplanes

void TdLaneBatch::put(std::size_t lane, const TripleDoubleState& st) {
    dzr[0][lane] = st.dzr.hi, dzr[1][lane] = st.dzr.mid, dzr[2][lane] = st.dzr.lo;
    dzi[0][lane] = st.dzi.hi, dzi[1][lane] = st.dzi.mid, dzi[2][lane] = st.dzi.lo;
    e[lane] = st.e;
    m[lane] = st.m;
    i[lane] = st.i;
}

TripleDoubleState TdLaneBatch::get(std::size_t lane) const {
    return {{dzr[0][lane], dzr[1][lane], dzr[2][lane]}, {dzi[0][lane], dzi[1][lane], dzi[2][lane]}, e[lane],
            m[lane], i[lane]};
}

void TdLaneBatch::setOffset(std::size_t lane, const TripleDoubleOffset& dc, bool tableServes) {
    dcr[0][lane] = dc.re.hi, dcr[1][lane] = dc.re.mid, dcr[2][lane] = dc.re.lo;
    dci[0][lane] = dc.im.hi, dci[1][lane] = dc.im.mid, dci[2][lane] = dc.im.lo;
    dcErr[lane] = dc.err;
    dcAbs[lane] = dc.abs;
    tableOn[lane] = tableServes ? 1 : 0;
    offsets[lane] = &dc;
}

std::int64_t advanceTdLanes(const TdLaneJob& job, TdLaneBatch& batch, std::int64_t maxSteps) {
    return deeplanes::advanceTd(job, batch, maxSteps);
}

namespace {

// The lanes and which pixel each holds (−1: none; it then repeats a busy
// lane, whose results it does not keep).
class TdLanes {
public:
    TdLanes(const TripleDoubleReference& ref, std::span<const TripleDoubleOffset> pixels, std::int64_t limit,
            std::vector<TdPixelResult>& results)
        : ref_(ref), pixels_(pixels), limit_(limit), results_(results), slots_(deepLaneCount(), -1) {
        job_ = {ref.orbit.data(), ref.low.data(), ref.tail.data(), static_cast<std::int64_t>(ref.orbit.size()) - 1,
                limit, ref.table};
        for (std::size_t lane = 0; lane < slots_.size(); ++lane) load(lane);
    }

    // False once every pixel is done.
    bool advance() {
        const std::size_t busy = busyLane();
        if (busy == slots_.size()) return false;
        for (std::size_t lane = 0; lane < slots_.size(); ++lane)
            if (slots_[lane] < 0) copyLane(busy, lane);
        advanceTdLanes(job_, batch_, kPollInterval);
        for (std::size_t lane = 0; lane < slots_.size(); ++lane)
            if (slots_[lane] >= 0 && batch_.attention[lane] != 0) stepAlone(lane);
        return true;
    }

    void cancelRest() {
        for (std::size_t lane = 0; lane < slots_.size(); ++lane)
            if (slots_[lane] >= 0) results_[static_cast<std::size_t>(slots_[lane])].count = kCancelledCount;
        for (; next_ < pixels_.size(); ++next_) results_[next_].count = kCancelledCount;
    }

private:
    std::size_t busyLane() const {
        std::size_t lane = 0;
        while (lane < slots_.size() && slots_[lane] < 0) ++lane;
        return lane;
    }

    void load(std::size_t lane) {
        if (next_ >= pixels_.size()) {
            slots_[lane] = -1;
            return;
        }
        const TripleDoubleOffset& dc = pixels_[next_];
        const bool serves = ref_.table && !(ref_.table->cMax < ExtReal(roundUp(dc.abs + dc.err)));
        batch_.setOffset(lane, dc, serves);
        batch_.put(lane, tripleDoubleStart(dc));
        slots_[lane] = static_cast<std::ptrdiff_t>(next_++);
    }

    void copyLane(std::size_t from, std::size_t to) {
        const TripleDoubleOffset& dc = *batch_.offsets[from];
        batch_.setOffset(to, dc, batch_.tableOn[from] != 0);
        batch_.put(to, batch_.get(from));
    }

    // The lane's next iteration by tripleDoubleStep; a pixel that ends
    // there gives its lane to the next one.
    void stepAlone(std::size_t lane) {
        TripleDoubleState st = batch_.get(lane);
        const TripleDoubleOffset& dc = *batch_.offsets[lane];
        const std::int64_t result = tripleDoubleStep(ref_, dc, limit_, st);
        if (result == 0) {
            batch_.put(lane, st);
            return;
        }
        TdPixelResult& out = results_[static_cast<std::size_t>(slots_[lane])];
        out.count = result;
        if (result > 0 && result < limit_) out.escape = tdEscapePoint(ref_, st);
        load(lane);
    }

    const TripleDoubleReference& ref_;
    const std::span<const TripleDoubleOffset> pixels_;
    const std::int64_t limit_;
    std::vector<TdPixelResult>& results_;
    std::vector<std::ptrdiff_t> slots_;
    std::size_t next_ = 0;
    TdLaneJob job_;
    TdLaneBatch batch_;
};

}  // namespace

std::vector<TdPixelResult> tripleDoubleCounts(const TripleDoubleReference& ref,
                                              std::span<const TripleDoubleOffset> pixels, std::int64_t limit,
                                              const std::function<bool()>& stop) {
    std::vector<TdPixelResult> results(pixels.size());
    TdLanes lanes(ref, pixels, limit, results);
    while (lanes.advance()) {
        if (stop()) {
            lanes.cancelRest();
            break;
        }
    }
    return results;
}

}  // namespace mandel

#endif  // HWY_ONCE
