/*
 * Combines two scaled operands bin by bin at three nesting levels: spectrum, array of spectra,
 * matrix of arrays. There are two separate paths. The overloads that return a container descend to
 * _CombinePair, which leaves the arithmetic to the container operators; those that take a target
 * descend through _FillChildren and _FillPair to CalcBin, which does the arithmetic here. Both
 * paths first turn the operator text into a code and have to stop at 0, because both switches
 * treat an unlisted code as division. The power overloads raise copies of the operands and then
 * enter the target path.
 */
#include "reduction/steps/VelkarisCalcContainers.hh"

#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/steps/VelkarisBinMask.hh"

#include <omp.h>

#include <cmath>

namespace {

const std::string kInvalidOperator = "CalcContainers >> operator is invalid.";
const std::string kCountsDiffer = "CalcContainers >> The Number of Containers in Arguments are different.";

// One bin of the filling forms. A stored negative error of either operand
// marks the bin whatever the coefficients' signs.
inline void CalcBin(UInt4 code, Double c1, Double yA, Double eA, Double c2, Double yB, Double eB, Double& y,
                    Double& e) {
    // Taken before the arithmetic, because the squares below lose the sign of an error. With "+"
    // and both coefficients 1, errors of -0.3 and 0.4 combine to 0.5, which the last line turns
    // into -0.5.
    const bool marked = (eA < 0.0) || (eB < 0.0);
    switch (code) {
    case 1:
        y = c1 * yA + c2 * yB;
        // Independent errors add in quadrature, for the sum and the difference alike. Each
        // coefficient is squared with its error, so a negative one does not mark the bin.
        e = std::sqrt((c1 * eA) * (c1 * eA) + (c2 * eB) * (c2 * eB));
        break;
    case 2:
        y = c1 * yA - c2 * yB;
        e = std::sqrt((c1 * eA) * (c1 * eA) + (c2 * eB) * (c2 * eB));
        break;
    case 3: {
        // Each term is one scaled value times the error of the other. For 2 with error 0.1 times 3
        // with error 0.2, p is 0.4 and q is 0.3, so the result is 6 with error 0.5.
        const Double p = (c1 * yA) * (c2 * eB);
        const Double q = (c2 * yB) * (c1 * eA);
        y = (c1 * yA) * (c2 * yB);
        e = std::sqrt(p * p + q * q);
        break;
    }
    default: {
        const Double d = c2 * yB;
        // A divisor of zero, whether from the value or from c2, cannot give a quotient. The bin
        // becomes 0 with error -1, which is already a mark, so the function leaves before the
        // marking step.
        if (d == 0.0) {
            y = 0.0;
            e = -1.0;
            return;
        }
        const Double p = (c1 * yA) * (c2 * eB);
        const Double q = d * (c1 * eA);
        y = (c1 * yA) / d;
        // The quotient's error is the root divided by d squared. Dividing by d twice keeps that
        // factor positive for a negative d. For 4 with error 0.15 over 2 with error 0.1, p is 0.4
        // and q is 0.3, and 0.5 times 0.25 gives 0.125.
        e = std::sqrt(p * p + q * q) * ((1.0 / d) / d);
        break;
    }
    }
    // A zero error would stay -0.0, which reads as not negative.
    if (marked) e = velkaris_mask::MaskedError(e);
}

// What the returning forms that pair children check first: the operator
// code, or 0 after a refusal.
template <class OuterA, class OuterB>
UInt4 PairingCode(VelkarisCalcContainers& calc, OuterA* A, OuterB* B, const std::string& ope) {
    const UInt4 code = calc.CheckOperator(ope);
    if (code == 0) {
        VelkarisError(kInvalidOperator, false);
        return 0;
    }
    // Null operands are reported with the same text as unequal counts; the null tests come first
    // so that PutSize is not called on them.
    if (A == NULL || B == NULL || A->PutSize() != B->PutSize()) {
        VelkarisError(kCountsDiffer, false);
        return 0;
    }
    return code;
}

// A matrix combined with a matrix or an array, arrays or spectra paired by
// index; an unpaired slot gives an empty array.
template <class Outer>
ElementContainerMatrix CombineMatrixWith(VelkarisCalcContainers& calc, Double c1, ElementContainerMatrix* A,
                                         const std::string& ope, Double c2, Outer* B) {
    ElementContainerMatrix ret;
    if (PairingCode(calc, A, B, ope) == 0) return ret;
    // An inner pair can still be refused one level down, which leaves an empty array in its slot.
    // Index i of the result therefore belongs to index i of A in each case.
    for (UInt4 i = 0; i < A->PutSize(); ++i) {
        ElementContainerArray* a = A->PutPointer(i);
        auto* b = B->PutPointer(i);
        if (a == NULL || b == NULL) {
            ret.Add(ElementContainerArray());
            continue;
        }
        ret.Add(calc.CalcContainers(c1, a, ope, c2, b));
    }
    return ret;
}

const std::string kTargetIsOperand = "CalcContainers >> target must not be one of the operands";

// What the filling forms check before they empty their target: the operator
// code, or 0 after a refusal (null arguments are refused without a word).
template <class Outer>
UInt4 FillingCode(VelkarisCalcContainers& calc, Outer* target, Outer* A, Outer* B, const std::string& ope,
                  const std::string& countsDiffer) {
    // These tests run before the target is touched, so after a refusal here it still holds its
    // former children.
    if (target == NULL || A == NULL || B == NULL) return 0;
    if (A->PutSize() != B->PutSize()) {
        VelkarisError(countsDiffer, false);
        return 0;
    }
    const UInt4 code = calc.CheckOperator(ope);
    if (code == 0) {
        VelkarisError(kInvalidOperator, false);
        return 0;
    }
    // Emptying the target first would destroy an operand that it is.
    if (target == A || target == B) {
        VelkarisError(kTargetIsOperand, false);
        return 0;
    }
    return code;
}

// The power forms: the filling form of the same kind on powered copies.
template <class Outer>
Bool PowerThenFill(VelkarisCalcContainers& calc, Outer* target, Double c1, Outer* A, Double pow1,
                   const std::string& ope, Double c2, Outer* B, Double pow2) {
    // The negated comparison also refuses NaN, which a test for pow <= 0.0 would let through.
    if (!(pow1 > 0.0) || !(pow2 > 0.0)) {
        VelkarisError("CalcContainers >> argument pow1 and pow2 must be over 0.0.", false);
        return false;
    }
    if (target == NULL || A == NULL || B == NULL) return false;
    // The filling form called below sees the addresses of pa and pb, not of A and B, so it could
    // not notice that the target is one of the originals. The comparison has to be made here.
    if (target == A || target == B) {
        VelkarisError(kTargetIsOperand, false);
        return false;
    }
    Outer pa = A->Pow(pow1);
    Outer pb = B->Pow(pow2);
    // The power acts before the coefficient: a value of 3 with power 2 and coefficient 2 enters as
    // 18, not 36. Counts and operator are checked inside this call, after the copies have been
    // made.
    return calc.CalcContainers(target, c1, &pa, ope, c2, &pb);
}
}  // namespace

// The thread count is read once, so a later change of the setting does not reach an existing
// object.
VelkarisCalcContainers::VelkarisCalcContainers() : _NumOfMulTh(VelkarisGetNumOfMulTh()), _st(new StringTools()) {}

VelkarisCalcContainers::~VelkarisCalcContainers() { delete _st; }

UInt4 VelkarisCalcContainers::CheckOperator(std::string ope) {
    if (ope == "+") return 1;
    if (ope == "-") return 2;
    if (ope == "*") return 3;
    if (ope == "/") return 4;
    return 0;
}

ElementContainer VelkarisCalcContainers::_CombinePair(Double c1, const ElementContainer& a, UInt4 code,
                                                      const ElementContainer& scaledB) {
    // The result starts as a scaled copy, so a itself stays unchanged. The second operand arrives
    // already scaled, which lets one scaled copy serve a whole array.
    ElementContainer r = a.Mul(c1);
    switch (code) {
    case 1: r += scaledB; break;
    case 2: r -= scaledB; break;
    case 3: r *= scaledB; break;
    default: r /= scaledB; break;
    }
    return r;
}

ElementContainer VelkarisCalcContainers::CalcContainers(Double c1, ElementContainer* A, std::string ope, Double c2,
                                                        ElementContainer* B) {
    const UInt4 code = CheckOperator(ope);
    if (code == 0 || A == NULL || B == NULL) {
        VelkarisError(kInvalidOperator, false);
        return ElementContainer();
    }
    return _CombinePair(c1, *A, code, B->Mul(c2));
}

ElementContainerArray VelkarisCalcContainers::CalcContainers(Double c1, ElementContainerArray* A, std::string ope,
                                                             Double c2, ElementContainerArray* B) {
    ElementContainerArray ret;
    const UInt4 code = PairingCode(*this, A, B, ope);
    if (code == 0) return ret;
    for (UInt4 i = 0; i < A->PutSize(); ++i) {
        ElementContainer* a = A->PutPointer(i);
        ElementContainer* b = B->PutPointer(i);
        // A null on either side drops the pair without a placeholder. If slot 1 of 3 is null, the
        // result has two spectra and the former index 2 is found at index 1.
        if (a == NULL || b == NULL) continue;
        ret.Add(_CombinePair(c1, *a, code, b->Mul(c2)));
    }
    return ret;
}

ElementContainerArray VelkarisCalcContainers::CalcContainers(Double c1, ElementContainerArray* A, std::string ope,
                                                             Double c2, ElementContainer* B) {
    ElementContainerArray ret;
    const UInt4 code = CheckOperator(ope);
    if (code == 0 || A == NULL || B == NULL) {
        VelkarisError(kInvalidOperator, false);
        return ret;
    }
    // Scaled once ahead of the loop, since the same spectrum is combined with each child of A.
    const ElementContainer scaledB = B->Mul(c2);
    for (UInt4 i = 0; i < A->PutSize(); ++i) {
        ElementContainer* a = A->PutPointer(i);
        if (a == NULL) continue;
        ret.Add(_CombinePair(c1, *a, code, scaledB));
    }
    return ret;
}

ElementContainerMatrix VelkarisCalcContainers::CalcContainers(Double c1, ElementContainerMatrix* A, std::string ope,
                                                              Double c2, ElementContainerMatrix* B) {
    return CombineMatrixWith(*this, c1, A, ope, c2, B);
}

ElementContainerMatrix VelkarisCalcContainers::CalcContainers(Double c1, ElementContainerMatrix* A, std::string ope,
                                                              Double c2, ElementContainerArray* B) {
    return CombineMatrixWith(*this, c1, A, ope, c2, B);
}

ElementContainerMatrix VelkarisCalcContainers::CalcContainers(Double c1, ElementContainerMatrix* A, std::string ope,
                                                              Double c2, ElementContainer* B) {
    ElementContainerMatrix ret;
    if (CheckOperator(ope) == 0 || A == NULL || B == NULL) {
        VelkarisError(kInvalidOperator, false);
        return ret;
    }
    for (UInt4 i = 0; i < A->PutSize(); ++i) {
        ElementContainerArray* a = A->PutPointer(i);
        // The empty array holds the place of a null one, so the result keeps the indices of A.
        ret.Add(a == NULL ? ElementContainerArray() : CalcContainers(c1, a, ope, c2, B));
    }
    return ret;
}

ElementContainer* VelkarisCalcContainers::_FillPair(Double c1, ElementContainer* a, UInt4 code, Double c2,
                                                    ElementContainer* b, bool copyOthers, const std::string& where) {
    // The null tests must stay in front, as the size comparison dereferences both pointers.
    // Spectra are paired by the number of x values, and the result takes its x from a.
    if (a == NULL || b == NULL || a->PutSize(a->PutXKey()) != b->PutSize(b->PutXKey())) {
        VelkarisError(where + ") sizes are different", false);
        return NULL;
    }
    const std::string xk = a->PutXKey(), yk = a->PutYKey(), ek = a->PutEKey();
    const std::vector<Double>* xa = a->PutP(xk);
    const std::vector<Double>* ya = a->PutP(yk);
    const std::vector<Double>* ea = a->PutP(ek);
    const std::vector<Double>* yb = b->PutP(b->PutYKey());
    const std::vector<Double>* eb = b->PutP(b->PutEKey());
    const size_t n = xa == NULL ? 0 : xa->size();
    // Point data (x as long as y) keep every point; histograms have n-1 bins.
    const size_t m = (ya != NULL && n > 0 && ya->size() == n) ? n : (n > 0 ? n - 1 : 0);
    // The bin count m comes from a, and b must supply at least as many values. With 5 x values, a
    // y of 5 gives m = 5 and a y of 4 gives m = 4; a y of 3 also gives m = 4 and is refused here.
    // An empty x gives m = 0 and an empty result.
    if (xa == NULL || ya == NULL || ea == NULL || yb == NULL || eb == NULL || ya->size() < m || ea->size() < m ||
        yb->size() < m || eb->size() < m) {
        VelkarisError(where + ") vectors are missing or too short", false);
        return NULL;
    }

    std::vector<Double> y(m, 0.0), e(m, 0.0);
    for (size_t i = 0; i < m; ++i) CalcBin(code, c1, (*ya)[i], (*ea)[i], c2, (*yb)[i], (*eb)[i], y[i], e[i]);

    // Allocated after the last check, so no refusal has to free it. Ownership passes to the
    // caller. Header, key names and units are those of a.
    ElementContainer* r = new ElementContainer(a->PutHeader());
    r->Add(xk, *xa, a->PutUnit(xk));
    r->Add(yk, y, a->PutUnit(yk));
    r->Add(ek, e, a->PutUnit(ek));
    r->SetKeys(xk, yk, ek);
    if (copyOthers) {
        const std::vector<std::string> keys = a->PutKeys();
        for (size_t i = 0; i < keys.size(); ++i) {
            // The computed x, y and e are already stored and must not meet the originals of a. The
            // other vectors are copied from a unchanged, and those of b are not carried over.
            if (keys[i] == xk || keys[i] == yk || keys[i] == ek) continue;
            r->Add(keys[i], a->Put(keys[i]), a->PutUnit(keys[i]));
        }
    }
    return r;
}

UInt4 VelkarisCalcContainers::_FillChildren(ElementContainerArray* out, Double c1, ElementContainerArray* A,
                                            UInt4 code, Double c2, ElementContainerArray* B, bool copyOthers,
                                            const std::string& where) {
    // B is read at the same indices without a check of its own, so the caller must have compared
    // the counts and allocated n slots in out.
    const UInt4 n = A->PutSize();
    for (UInt4 k = 0; k < n; ++k) {
        // The index completes the head of the message: "ECA(" and child 3 give "ECA(3) sizes are
        // different", while a matrix passes "ECM(2," and gets "ECM(2,3)".
        ElementContainer* r =
            _FillPair(c1, A->PutPointer(k), code, c2, B->PutPointer(k), copyOthers, where + _st->UInt4ToString(k));
        if (r == NULL) return k;
        out->Set(k, r);
    }
    return n;
}

Bool VelkarisCalcContainers::CalcContainers(ElementContainerMatrix* target, Double c1, ElementContainerMatrix* A,
                                            std::string ope, Double c2, ElementContainerMatrix* B) {
    const UInt4 code = FillingCode(*this, target, A, B, ope, "CalcContainers >> ECM sizes are dirrerent");
    if (code == 0) return false;
    const UInt4 nArrays = A->PutSize();
    target->Allocate(nArrays);
    if (_NumOfMulTh > 0) omp_set_num_threads(static_cast<int>(_NumOfMulTh));

    // The arrays are built in index order. After a refusal at j, Resize(j) cuts the target back to
    // slots 0 to j-1, which is right only because those are already complete.
    for (UInt4 j = 0; j < nArrays; ++j) {
        ElementContainerArray* arrA = A->PutPointer(j);
        ElementContainerArray* arrB = B->PutPointer(j);
        const std::string where = "CalcContainers >> ECM(" + _st->UInt4ToString(j);
        if (arrA == NULL || arrB == NULL || arrA->PutSize() != arrB->PutSize()) {
            VelkarisError(where + ") sizes are different", false);
            target->Resize(j);
            return false;
        }
        ElementContainerArray* out = new ElementContainerArray(arrA->PutHeader());
        out->Allocate(arrA->PutSize());
        if (_FillChildren(out, c1, arrA, code, c2, arrB, true, where + ",") < arrA->PutSize()) {
            // The unfinished array has not been set into the target, so nothing else would free
            // it.
            delete out;
            target->Resize(j);
            return false;
        }
        target->Set(j, out);
    }
    return true;
}

Bool VelkarisCalcContainers::CalcContainers(ElementContainerArray* target, Double c1, ElementContainerArray* A,
                                            std::string ope, Double c2, ElementContainerArray* B) {
    const UInt4 code = FillingCode(*this, target, A, B, ope, "CalcContainers >> ECA sizes are different");
    if (code == 0) return false;
    target->Allocate(A->PutSize());
    // With copyOthers false the spectra keep only x, y and e, unlike those of the matrix form.
    const UInt4 done = _FillChildren(target, c1, A, code, c2, B, false, "CalcContainers >> ECA(");
    // An empty A gives 0 on both sides and counts as success, with an empty target.
    if (done == A->PutSize()) return true;
    target->Resize(done);
    return false;
}

Bool VelkarisCalcContainers::CalcContainers(ElementContainerMatrix* target, Double c1, ElementContainerMatrix* A,
                                            Double pow1, std::string ope, Double c2, ElementContainerMatrix* B,
                                            Double pow2) {
    return PowerThenFill(*this, target, c1, A, pow1, ope, c2, B, pow2);
}

Bool VelkarisCalcContainers::CalcContainers(ElementContainerArray* target, Double c1, ElementContainerArray* A,
                                            Double pow1, std::string ope, Double c2, ElementContainerArray* B,
                                            Double pow2) {
    return PowerThenFill(*this, target, c1, A, pow1, ope, c2, B, pow2);
}
