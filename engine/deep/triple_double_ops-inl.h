// Triple-double arithmetic written once for doubles and for vectors of double
// lanes, on top of double_double_ops-inl.h's error-free sum and product (the
// includer has included that first). A lane makes exactly the operations a
// double makes, in the same order, so its bits are the scalar loop's.
//
// No include guard and no includes, as double_double_ops-inl.h. Besides what
// that file asks, the includer declares, for its type T and its mask type:
// tdNormalised(hi, mid, lo), the mask of |mid| ≤ 2^-51·|hi| and |lo| ≤
// 2^-51·|mid|; tdAll(mask); tdSelect(mask, a, b), a where the mask holds;
// and tdMarkUnsure(flag, normalisedMask), which raises its flag where the
// mask does not hold.

template <class T>
struct TdParts {
    T hi, mid, lo;
};

// a + b + c exactly, as a normalised triple: a pass of error-free sums, a
// second where the first leaves the parts overlapping, a third where the
// second does (where they still overlap, the flag).
template <class T, class Flag>
MANDEL_ALWAYS_INLINE TdParts<T> tdRenormalised(const T& a, const T& b, const T& c, Flag& unsure) {
    const DdParts<T> t = ddTwoSum(b, c);
    const DdParts<T> h = ddTwoSum(a, t.hi);
    const DdParts<T> m = ddTwoSum(h.lo, t.lo);
    TdParts<T> x{h.hi, m.hi, m.lo};
    for (int pass = 0; pass < 2; ++pass) {
        const auto fine = tdNormalised(x.hi, x.mid, x.lo);
        if (tdAll(fine)) return x;
        const DdParts<T> top = ddTwoSum(x.hi, x.mid);
        const DdParts<T> rest = ddTwoSum(top.lo, x.lo);
        x = {tdSelect(fine, x.hi, top.hi), tdSelect(fine, x.mid, rest.hi), tdSelect(fine, x.lo, rest.lo)};
    }
    tdMarkUnsure(unsure, tdNormalised(x.hi, x.mid, x.lo));
    return x;
}

// x + y: the top parts' error-free sums, the rest summed in rounded
// arithmetic (each term at most 2^-101 of the operands).
template <class T, class Flag>
MANDEL_ALWAYS_INLINE TdParts<T> tdSum(const TdParts<T>& x, const TdParts<T>& y, Flag& unsure) {
    const DdParts<T> s0 = ddTwoSum(x.hi, y.hi);
    const DdParts<T> s1 = ddTwoSum(x.mid, y.mid);
    const DdParts<T> s1b = ddTwoSum(s1.hi, s0.lo);
    const T rest = ((x.lo + y.lo) + s1.lo) + s1b.lo;
    return tdRenormalised(s0.hi, s1b.hi, rest, unsure);
}

// x·y: three exact products of the top parts, three rounded ones of order
// 2^-102 and the rest (of order 2^-153) dropped.
template <class T, class Flag>
MANDEL_ALWAYS_INLINE TdParts<T> tdProduct(const TdParts<T>& x, const TdParts<T>& y, Flag& unsure) {
    const DdParts<T> p00 = ddTwoProduct(x.hi, y.hi);
    const DdParts<T> p01 = ddTwoProduct(x.hi, y.mid);
    const DdParts<T> p10 = ddTwoProduct(x.mid, y.hi);
    const DdParts<T> s1 = ddTwoSum(p01.hi, p10.hi);
    const DdParts<T> s1b = ddTwoSum(s1.hi, p00.lo);
    const T second = (x.hi * y.lo + x.mid * y.mid) + x.lo * y.hi;
    const T rest = ((p01.lo + p10.lo) + (s1.lo + s1b.lo)) + second;
    return tdRenormalised(p00.hi, s1b.hi, rest, unsure);
}
