#pragma once

// Triple-double numbers: hi + mid + lo, about 159 bits, for the pixels whose
// orbit double-double cannot follow to the end with a rigorous bound (long
// stretches near a minibrot, then a chaotic end where every lost bit
// counts). Each operation ends in a renormalisation that keeps the value
// exactly and leaves |mid| ≤ 2^-51·|hi| and |lo| ≤ 2^-51·|mid|; the error
// bounds below assume normalised operands. A result that three passes do not
// normalise (only after cancellations of more than 50 bits between its
// parts) raises the thread's `tripleDoubleUnsure` flag: the caller then
// gives up on the pixel instead of trusting its bound.

#include <cmath>

#include <mpfr.h>

#include "deep/double_double.h"
#include "deep/mpfr_value.h"

namespace mandel {

struct TripleDouble {
    double hi = 0;
    double mid = 0;
    double lo = 0;
};

// |x̃ ± ỹ − (x ± y)| ≤ kTdSumRounding·(|x| + |y|): the parts below the top
// two are summed in rounded arithmetic, each term at most 2^-101 of the
// operands (a derivation gives 2^-152.9).
inline constexpr double kTdSumRounding = 0x1p-150;
// |x̃·ỹ − x·y| ≤ kTdProductRounding·|x|·|y|: three exact products of the top
// parts, three rounded ones of order 2^-102 and two dropped of order 2^-153,
// summed in rounded arithmetic (a derivation gives 2^-149.2).
inline constexpr double kTdProductRounding = 0x1p-147;

// Set when a result could not be normalised (see above); cleared by the caller.
inline thread_local bool tripleDoubleUnsure = false;

inline bool tdNormalised(double hi, double mid, double lo) {
    return std::fabs(mid) <= 0x1p-51 * std::fabs(hi) && std::fabs(lo) <= 0x1p-51 * std::fabs(mid);
}
inline bool tdAll(bool fine) { return fine; }
inline double tdSelect(bool fine, double a, double b) { return fine ? a : b; }
inline void tdMarkUnsure(bool& unsure, bool fine) { unsure = unsure || !fine; }

#include "deep/triple_double_ops-inl.h"

inline TdParts<double> toParts(const TripleDouble& x) { return {x.hi, x.mid, x.lo}; }
inline TripleDouble toTriple(const TdParts<double>& p) { return {p.hi, p.mid, p.lo}; }

MANDEL_ALWAYS_INLINE TripleDouble operator+(const TripleDouble& x, const TripleDouble& y) {
    return toTriple(tdSum(toParts(x), toParts(y), tripleDoubleUnsure));
}

MANDEL_ALWAYS_INLINE TripleDouble operator-(const TripleDouble& x) { return {-x.hi, -x.mid, -x.lo}; }
MANDEL_ALWAYS_INLINE TripleDouble operator-(const TripleDouble& x, const TripleDouble& y) { return x + -y; }

// 2x, exactly (every part doubled; the triple stays normalised).
MANDEL_ALWAYS_INLINE TripleDouble twice(const TripleDouble& x) { return {x.hi + x.hi, x.mid + x.mid, x.lo + x.lo}; }

MANDEL_ALWAYS_INLINE TripleDouble operator*(const TripleDouble& x, const TripleDouble& y) {
    return toTriple(tdProduct(toParts(x), toParts(y), tripleDoubleUnsure));
}

// v rounded to a triple (each part the nearest double to what the parts above
// leave): within 2^-157 of |v|, plus 2^-1074 where a part underflows.
inline TripleDouble toTripleDouble(mpfr_srcptr v) {
    MpfrValue rest(mpfr_get_prec(v));
    const double hi = mpfr_get_d(v, MPFR_RNDN);
    mpfr_sub_d(rest.get(), v, hi, MPFR_RNDN);
    const double mid = mpfr_get_d(rest.get(), MPFR_RNDN);
    mpfr_sub_d(rest.get(), rest.get(), mid, MPFR_RNDN);
    return {hi, mid, mpfr_get_d(rest.get(), MPFR_RNDN)};
}

// An upper bound of |re + i·im| from the high parts (the lower ones change it
// by less than 2^-50 of it), as double-double's.
inline double magnitudeUp(const TripleDouble& re, const TripleDouble& im) {
    const double squares = re.hi * re.hi + im.hi * im.hi;
    const double m = squares >= kSquaresFloor ? std::sqrt(squares) : std::fabs(re.hi) + std::fabs(im.hi);
    return m * kDdMagnitudeSlack + kDdMagnitudeFloor;
}

}  // namespace mandel
