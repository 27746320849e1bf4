/*
 * Does arithmetic on spectra in place, with refusal kept apart from the work. A Calculate overload
 * runs its checks, prints a reason and returns false on a mismatch, and only then calls a
 * _Calculate step, which indexes its operands without bounds checks. Matrix overloads loop over
 * the arrays and reuse the array steps, so ByNumber, BySpectrum or the array's own arithmetic ends
 * up doing the sums. Threads are started at one level here: inside the step where it loops over
 * spectra, otherwise around the arrays. Mask flags travel with spectrum-valued right operands,
 * between paired spectra in the steps and between the outer headers in TakeoverMask.
 */
#include "facility/slicing/ArrayOperation.hh"

#include "facility/YxaHeader.hh"

#include <omp.h>

#include <iostream>

namespace {

const char* const kMaskKey = "MASKED";

// The mask flag of one header, read once: the steps that share a right
// operand read it before their loop, so the threads never touch that header.
struct MaskFlag {
    bool present;
    Int4 value;
};

// A missing header and a missing key both give present == false, and ApplyMask then leaves the
// left header alone. The 0 in that result is a filler, not a flag value.
MaskFlag ReadMask(HeaderBase* h) {
    if (h == NULL || h->CheckKey(kMaskKey) != 1) return MaskFlag{false, 0};
    return MaskFlag{true, h->PutInt4(kMaskKey)};
}

// Merges as a logical OR when both sides carry the flag: left 1 with right 0 stays 1, left 0 with
// right 1 becomes 1. A left header without the key takes the right value as it stands, even 0, so
// the key exists afterwards. Each thread must pass a left header of its own, because this writes
// to it.
void ApplyMask(HeaderBase* left, const MaskFlag& right) {
    if (!right.present || left == NULL) return;
    if (left->CheckKey(kMaskKey) == 1) {
        const Int4 l = left->PutInt4(kMaskKey);
        left->OverWrite(kMaskKey, static_cast<Int4>((l != 0 || right.value != 0) ? 1 : 0));
    } else {
        left->Add(kMaskKey, right.value);
    }
}

// One spectrum changed by one number, as the operator table says.
inline void ByNumber(ElementContainer* ec, char op, Double v) {
    switch (op) {
        case '+': ec->PlusMySelf(v); break;
        case '-': ec->PlusMySelf(-v); break;
        case '*': ec->MulMySelf(v); break;
        case '/': ec->MulMySelf(1.0 / v); break;
    }
}

// One spectrum combined bin by bin with another.
inline void BySpectrum(ElementContainer* ec, char op, const ElementContainer& r) {
    switch (op) {
        case '+': *ec += r; break;
        case '-': *ec -= r; break;
        case '*': *ec *= r; break;
        case '/': *ec /= r; break;
    }
}

}  // namespace

// The four strings are what ValidateOperator accepts. A new operator also needs a case in ByNumber
// and BySpectrum and a branch in the scalar step, which treats whatever is not '+', '-' or '*' as
// division.
ArrayOperation::ArrayOperation() : _MessageTag("ArrayOperation>> "), _Operators{"+", "-", "*", "/"} {
    omp_set_num_threads(static_cast<int>(YxaGetNumOfMulTh()));
}

ArrayOperation::~ArrayOperation() {}

// Returns false as a constant, so a caller can print its reason and leave in one return statement.
Bool ArrayOperation::_Refuse(const std::string& text) const {
    std::cout << _MessageTag << text << std::endl;
    return false;
}

// Compares whole strings, so "+=" and an empty string are refused. That is what lets the steps
// look at ope[0] alone.
Bool ArrayOperation::ValidateOperator(std::string ope) const {
    for (const std::string& o : _Operators)
        if (o == ope) return true;
    return false;
}

// The NULL test comes first and shields the PutYKey call. A key name of "None" counts as no Y key.
Bool ArrayOperation::ValidateKey(ElementContainer* ec) const { return ec != NULL && ec->PutYKey() != "None"; }

Bool ArrayOperation::ValidateKey(ElementContainerArray* eca, Bool isLeft) const {
    if (eca == NULL) return _Refuse(std::string("Key error: ") + (isLeft ? "left operand" : "right operand"));
    const Int4 i = _FirstWithoutKey(eca);
    if (i < 0) return true;
    std::cout << _MessageTag << "Key error: " << (isLeft ? "left operand" : "right operand") << " [" << i << "]"
              << std::endl;
    return false;
}

// Looks at all children in parallel, then searches the results serially, so the reported index is
// the lowest one whatever order the threads finish in. A NULL child counts as one without a key;
// an empty array gives -1 and passes.
Int4 ArrayOperation::_FirstWithoutKey(ElementContainerArray* eca) const {
    const Int4 n = static_cast<Int4>(eca->PutSize());
    // One Int4 per child lets threads write neighbouring results independently. A packed
    // std::vector<bool> would put several results in one word and make those writes race.
    std::vector<Int4> flags(n, 1);
#pragma omp parallel for schedule(static)
    for (Int4 i = 0; i < n; ++i) flags[i] = ValidateKey(eca->PutPointer(i)) ? 1 : 0;
    for (Int4 i = 0; i < n; ++i)
        if (flags[i] == 0) return i;
    return -1;
}

// Stops at the first bad array and prints its position as [array, child]. A NULL array is printed
// with child 0, so [3, 0] means either that array 3 is missing or that its first child has no key.
// A matrix without arrays passes.
Bool ArrayOperation::ValidateKey(ElementContainerMatrix* ecm, Bool isLeft) const {
    if (ecm == NULL) return _Refuse(std::string("Key error: ") + (isLeft ? "left operand" : "right operand"));
    for (UInt4 a = 0; a < ecm->PutSize(); ++a) {
        ElementContainerArray* eca = ecm->PutPointer(a);
        if (eca == NULL) {
            std::cout << _MessageTag << "Key error: " << (isLeft ? "left operand" : "right operand") << " [" << a
                      << ", 0]" << std::endl;
            return false;
        }
        const Int4 i = _FirstWithoutKey(eca);
        if (i >= 0) {
            std::cout << _MessageTag << "Key error: " << (isLeft ? "left operand" : "right operand") << " [" << a
                      << ", " << i << "]" << std::endl;
            return false;
        }
    }
    return true;
}

void ArrayOperation::TakeoverMask(ElementContainer* left, ElementContainer* right) const {
    if (left == NULL || right == NULL) return;
    ApplyMask(left->PutHeaderPointer(), ReadMask(right->PutHeaderPointer()));
}

void ArrayOperation::TakeoverMask(ElementContainerArray* left, ElementContainerArray* right) const {
    if (left == NULL || right == NULL) return;
    ApplyMask(left->PutHeaderPointer(), ReadMask(right->PutHeaderPointer()));
}

void ArrayOperation::TakeoverMask(ElementContainerMatrix* left, ElementContainerMatrix* right) const {
    if (left == NULL || right == NULL) return;
    ApplyMask(left->PutHeaderPointer(), ReadMask(right->PutHeaderPointer()));
}

// ---- array steps ----

void ArrayOperation::_Calculate(ElementContainerArray* left, const std::string& ope, Double right) const {
    // The array's own arithmetic does the work here, so this step opens no parallel region itself.
    // The matrix overloads rely on that when they run it from several threads.
    const char op = ope[0];
    if (op == '+' || op == '-')
        left->PlusMySelf(op == '+' ? right : -right);
    else
        left->MulMySelf(op == '*' ? right : 1.0 / right);
}

void ArrayOperation::_Calculate(ElementContainerArray* left, const std::string& ope,
                                const std::vector<Double>& right) const {
    const char op = ope[0];
    const Int4 n = static_cast<Int4>(left->PutSize());
#pragma omp parallel for schedule(static)
    // Each index touches one child and one value, so no locking is needed. The list must hold at
    // least n values, which the callers have compared beforehand.
    for (Int4 i = 0; i < n; ++i) ByNumber(left->PutPointer(i), op, right[i]);
}

void ArrayOperation::_Calculate(ElementContainerArray* left, const std::string& ope, ElementContainer* right) const {
    const char op = ope[0];
    const MaskFlag mask = ReadMask(right->PutHeaderPointer());
    const ElementContainer& r = *right;
    const Int4 n = static_cast<Int4>(left->PutSize());
#pragma omp parallel for schedule(static)
    for (Int4 i = 0; i < n; ++i) {
        ElementContainer* ec = left->PutPointer(i);
        BySpectrum(ec, op, r);
        ApplyMask(ec->PutHeaderPointer(), mask);
    }
}

void ArrayOperation::_Calculate(ElementContainerArray* left, const std::string& ope,
                                ElementContainerArray* right) const {
    const char op = ope[0];
    const Int4 n = static_cast<Int4>(left->PutSize());
#pragma omp parallel for schedule(static)
    for (Int4 i = 0; i < n; ++i) {
        ElementContainer* ec = left->PutPointer(i);
        ElementContainer* r = right->PutPointer(i);
        BySpectrum(ec, op, *r);
        // Each pair has its own right header, so the flag can be read inside the loop, unlike the
        // step above where one header serves all threads. The arrays' own headers are left to the
        // caller.
        ApplyMask(ec->PutHeaderPointer(), ReadMask(r->PutHeaderPointer()));
    }
}

// ---- the ten overloads ----

Bool ArrayOperation::Calculate(ElementContainerArray* left, std::string ope, Double right) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    // A NULL left operand is caught here and reported as a key error, as this overload has no size
    // to compare.
    if (!ValidateKey(left, true)) return false;
    _Calculate(left, ope, right);
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerArray* left, std::string ope, const std::vector<Double>& right) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    // The NULL test must stay in front, since the comparison calls PutSize on left. It also means
    // a NULL left is reported as a size error in this overload.
    if (left == NULL || right.size() != left->PutSize()) return _Refuse("Size error");
    if (!ValidateKey(left, true)) return false;
    _Calculate(left, ope, right);
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerArray* left, std::string ope, ElementContainer* right) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    if (!ValidateKey(left, true)) return false;
    if (!ValidateKey(right)) return _Refuse("Key error: right operand");
    _Calculate(left, ope, right);
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerArray* left, std::string ope, ElementContainerArray* right) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    if (left == NULL || right == NULL || left->PutSize() != right->PutSize()) return _Refuse("Size error");
    if (!ValidateKey(left, true) || !ValidateKey(right, false)) return false;
    _Calculate(left, ope, right);
    // The step has passed flags between the paired spectra; this passes the one held by the array
    // headers themselves.
    TakeoverMask(left, right);
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerMatrix* left, std::string ope, Double right) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    if (!ValidateKey(left, true)) return false;
    const Int4 n = static_cast<Int4>(left->PutSize());
#pragma omp parallel for schedule(static)
    // The scalar step has no parallel loop of its own, so the arrays are shared out here. Each
    // thread works on a different array and only reads ope and right.
    for (Int4 i = 0; i < n; ++i) _Calculate(left->PutPointer(i), ope, right);
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerMatrix* left, std::string ope, const std::vector<Double>& right,
                               Bool direction) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    if (left == NULL) return _Refuse("Size error");
    // The direction decides which size has to match. For 2 arrays of 3 spectra, true needs 3
    // values, compared with each array in turn, and false needs 2. The whole matrix is compared
    // before the first change, so a misfit in the last array leaves the earlier ones as they were.
    if (direction) {
        for (UInt4 a = 0; a < left->PutSize(); ++a) {
            ElementContainerArray* eca = left->PutPointer(a);
            if (eca == NULL || eca->PutSize() != right.size()) return _Refuse("Size error");
        }
    } else if (left->PutSize() != right.size()) {
        return _Refuse("Size error");
    }
    if (!ValidateKey(left, true)) return false;
    const Int4 n = static_cast<Int4>(left->PutSize());
    if (direction) {
        // Kept serial because the list step already runs its children in parallel. The other
        // branch uses the scalar step, so there the parallel loop sits around the arrays.
        for (Int4 i = 0; i < n; ++i) _Calculate(left->PutPointer(i), ope, right);
    } else {
#pragma omp parallel for schedule(static)
        for (Int4 i = 0; i < n; ++i) _Calculate(left->PutPointer(i), ope, right[i]);
    }
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerMatrix* left, std::string ope, ElementContainer* right) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    // Checked ahead of the left operand because it is a single test, while the left check visits
    // the spectra of the whole matrix. It also refuses a NULL right, which the step would
    // dereference.
    if (!ValidateKey(right)) return _Refuse("Key error: right operand");
    if (!ValidateKey(left, true)) return false;
    for (UInt4 i = 0; i < left->PutSize(); ++i) _Calculate(left->PutPointer(i), ope, right);
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerMatrix* left, std::string ope, ElementContainerArray* right,
                               Bool direction) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    if (left == NULL || right == NULL) return _Refuse("Size error");
    if (direction) {
        for (UInt4 a = 0; a < left->PutSize(); ++a) {
            ElementContainerArray* eca = left->PutPointer(a);
            if (eca == NULL || eca->PutSize() != right->PutSize()) return _Refuse("Size error");
        }
    } else if (left->PutSize() != right->PutSize()) {
        return _Refuse("Size error");
    }
    if (!ValidateKey(left, true) || !ValidateKey(right, false)) return false;
    for (UInt4 i = 0; i < left->PutSize(); ++i) {
        // The argument type picks the step: the whole array selects the pairwise one, its child i
        // selects the one that applies a single spectrum to all of left's array i. Both steps are
        // parallel inside, hence the serial loop around them.
        if (direction)
            _Calculate(left->PutPointer(i), ope, right);
        else
            _Calculate(left->PutPointer(i), ope, right->PutPointer(i));
    }
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerMatrix* left, std::string ope, ElementContainerMatrix* right) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    if (left == NULL || right == NULL || left->PutSize() != right->PutSize()) return _Refuse("Size error");
    // Equal array counts are not enough, since the pairwise step takes its length from left and
    // indexes right with it. Arrays of 3 and 2 spectra at the same position are refused here.
    for (UInt4 a = 0; a < left->PutSize(); ++a) {
        ElementContainerArray* l = left->PutPointer(a);
        ElementContainerArray* r = right->PutPointer(a);
        if (l == NULL || r == NULL || l->PutSize() != r->PutSize()) return _Refuse("Size error");
    }
    if (!ValidateKey(left, true) || !ValidateKey(right, false)) return false;
    for (UInt4 i = 0; i < left->PutSize(); ++i) _Calculate(left->PutPointer(i), ope, right->PutPointer(i));
    // Covers the matrix headers only; the flags of the paired spectra were merged in the loop
    // above.
    TakeoverMask(left, right);
    return true;
}

Bool ArrayOperation::Calculate(ElementContainerMatrix* left, std::string ope,
                               const std::vector<std::vector<Double> >& right) {
    if (!ValidateOperator(ope)) return _Refuse("Unavailable operator");
    if (left == NULL || right.size() != left->PutSize()) return _Refuse("Size error");
    for (UInt4 a = 0; a < left->PutSize(); ++a) {
        ElementContainerArray* eca = left->PutPointer(a);
        if (eca == NULL || right[a].size() != eca->PutSize()) return _Refuse("Size error");
    }
    if (!ValidateKey(left, true)) return false;
    // Row i was compared with array i above, so the list step can index it directly. Rows may
    // differ in length from each other as long as each fits its own array.
    for (UInt4 i = 0; i < left->PutSize(); ++i) _Calculate(left->PutPointer(i), ope, right[i]);
    return true;
}
