/*
 * Builds complex sequences from real data, converts them between GSL vectors, std::vector and
 * plain arrays, and takes the real or imaginary part back out. Work passes through three layers:
 * checks that log and return false, initialisers that fill a destination the caller owns, and
 * creators that allocate a destination and call the matching initialiser. Small reader objects
 * hide the kind of source, so one writer template per destination serves several source kinds. A
 * refused source makes an initialiser return without writing and a creator return nullptr;
 * whatever a creator returns belongs to the caller.
 */
#include "fitting/processing/TulvVectorComplexTool.hh"

#include "fitting/common/TulvMessage.hh"

#include <memory>

const std::string TulvVectorComplexTool::className = "TulvVectorComplexTool";

namespace {

typedef std::complex<Double> Complex;
typedef TulvVectorComplexTool::Part Part;

// The text goes through a "%s" format, so a percent sign in it would be printed rather than
// interpreted. The texts bring their own line end.
void Err(const char* func, Int4 line, const char* text) {
    TulvMessage().errorMessage(TulvVectorComplexTool::className, func, "TulvVectorComplexTool", line, "%s", text);
}

const char* const SOURCE = "invalid source\n";
// Reported by the creators of GSL vectors and std::vectors; the initialisers, array creators,
// conversions and part getters report SOURCE.
const char* const SURCE = "invalid surce\n";
const char* const DESTINATION = "invalid destination\n";

// Puts the value into one part and zero into the other: 2.5 becomes (2.5, 0) for REAL and (0, 2.5)
// for any other part value.
Complex Of(Part part, Double v) { return part == TulvVectorComplexTool::REAL ? Complex(v, 0.0) : Complex(0.0, v); }

// Writers of n elements into the three destinations.
template <class Get>
void PartToGsl(Part part, std::size_t n, Get get, gsl_vector_complex* z) {
    // The destination may be longer than n. Clearing it first leaves zeros behind the written
    // elements: with n = 3 and a size of 5, elements 3 and 4 end up as zero.
    gsl_vector_complex_set_zero(z);
    for (std::size_t i = 0; i < n; ++i) {
        const Complex c = Of(part, get(i));
        // Set through the GSL accessor, which takes the destination's stride into account, so a
        // view with gaps between its elements is filled correctly.
        gsl_vector_complex_set(z, i, gsl_complex{{c.real(), c.imag()}});
    }
}
template <class Re, class Im>
void PairToGsl(std::size_t n, Re re, Im im, gsl_vector_complex* z) {
    // Nothing is cleared here, unlike in the one-part writer: elements from n onwards keep the
    // values they had before.
    for (std::size_t i = 0; i < n; ++i) gsl_vector_complex_set(z, i, gsl_complex{{re(i), im(i)}});
}
template <class Get>
void PartToVector(Part part, std::size_t n, Get get, std::vector<Complex>& z) {
    // Assigns to existing elements and does not grow the vector. Its size must already reach n,
    // since at() raises std::out_of_range at the first missing element.
    for (std::size_t i = 0; i < n; ++i) z.at(i) = Of(part, get(i));
}
template <class Re, class Im>
void PairToVector(std::size_t n, Re re, Im im, std::vector<Complex>& z) {
    // Both parts are read before the element is assigned, so a reader that throws leaves element i
    // as it was, while the elements before it are already overwritten.
    for (std::size_t i = 0; i < n; ++i) z.at(i) = Complex(re(i), im(i));
}
template <class Get>
void PartToArray(Part part, std::size_t n, Get get, Complex* z) {
    // A bare pointer carries no length, so nothing here can stop a write behind the end; the
    // caller answers for room for n elements.
    for (std::size_t i = 0; i < n; ++i) z[i] = Of(part, get(i));
}
template <class Re, class Im>
void PairToArray(std::size_t n, Re re, Im im, Complex* z) {
    // Overwrites both parts of the first n elements, so the array's former content does not
    // matter.
    for (std::size_t i = 0; i < n; ++i) z[i] = Complex(re(i), im(i));
}

// Readers of the real sources.
struct ArrayAt {
    // Borrowed from the caller and read without a bound. The count given to the writer must not
    // exceed the array's length.
    const Double* p;
    Double operator()(std::size_t i) const { return p[i]; }
};
struct VectorAt {
    // Kept as a reference, so the reader must not outlive the vector. The access is unchecked,
    // which fits its uses: the count is this same vector's size.
    const std::vector<Double>& v;
    Double operator()(std::size_t i) const { return v[i]; }
};
// The imaginary vector of a vector pair is read with the checked access: a
// shorter one raises std::out_of_range.
struct VectorCheckedAt {
    // Needed because the count of a pair is taken from the real vector, which says nothing about
    // the length of this one.
    const std::vector<Double>& v;
    Double operator()(std::size_t i) const { return v.at(i); }
};
struct GslAt {
    const gsl_vector* g;
    // gsl_vector_get applies the stride of the vector, so a view of a matrix column is read as
    // well as a contiguous vector.
    Double operator()(std::size_t i) const { return gsl_vector_get(g, i); }
};

// Complex sources.
Complex GslComplexAt(const gsl_vector_complex* z, std::size_t i) {
    // Goes through the GSL accessor for the sake of the stride and rebuilds the element as
    // std::complex, the form the other code here works with.
    const gsl_complex c = gsl_vector_complex_get(z, i);
    return Complex(GSL_REAL(c), GSL_IMAG(c));
}

// Lets std::unique_ptr release a GSL vector with GSL's own free function; plain delete would not
// match its allocation.
struct GslComplexDeleter {
    void operator()(gsl_vector_complex* z) const { gsl_vector_complex_free(z); }
};

}  // namespace

// ---- checks -------------------------------------------------------------

Bool TulvVectorComplexTool::checkSrc(const Double* src, const UInt4 n) {
    static const char* F = "checkSrc(const Double*, UInt4)";
    // Err returns nothing, so the comma expression logs first and then yields false. The other
    // checks use the same form.
    if (src == nullptr) return Err(F, __LINE__, "invalid argument: the pointer to the source is NULL\n"), false;
    if (n == 0) return Err(F, __LINE__, "invalid argument: the size of the source is equal to 0\n"), false;
    return true;
}

Bool TulvVectorComplexTool::checkSrc(const std::vector<Double>& src) {
    // A reference needs no null test, so emptiness is the one thing refused here.
    if (src.empty())
        return Err("checkSrc(const std::vector<Double>&)", __LINE__, "invalid argument: the source is empty\n"), false;
    return true;
}

Bool TulvVectorComplexTool::checkSrc(const gsl_vector* src) {
    static const char* F = "checkSrc(const gsl_vector>*)";
    // The null test has to come first, because the next line reads the size through the pointer.
    if (src == nullptr) return Err(F, __LINE__, "invalid argument: the pointer to the source is NULL\n"), false;
    if (src->size == 0) return Err(F, __LINE__, "invalid argument: the size of the source is equal to 0\n"), false;
    return true;
}

Bool TulvVectorComplexTool::checkSrc(const Double* real, const Double* imag, const UInt4 n) {
    static const char* F = "checkSrc(const Double*, const Double*)";
    // The tests stop at the first failure, so with both pointers null just the real part is
    // reported.
    if (real == nullptr) return Err(F, __LINE__, "invalid argument: the pointer to the real part is NULL.\n"), false;
    if (imag == nullptr)
        return Err(F, __LINE__, "invalid argument: the pointer to the imagenary part is NULL.\n"), false;
    // One count covers both arrays. Whether each really holds n elements cannot be seen from
    // pointers and stays the caller's duty.
    if (n == 0) return Err(F, __LINE__, "invalid argument: the size of two arrays is equal to 0.\n"), false;
    return true;
}

Bool TulvVectorComplexTool::checkSrc(const std::vector<Double>& real, const std::vector<Double>& imag) {
    static const char* F = "checkSrc(std::vector<Double>&, std::vector<Double>&)";
    // The two lengths are not compared. A longer imaginary vector has its surplus ignored, and a
    // shorter one raises std::out_of_range while the elements are being written.
    if (real.empty()) return Err(F, __LINE__, "invalid argument: the real part is empty\n"), false;
    if (imag.empty()) return Err(F, __LINE__, "invalid argument: the imagenary  part is empty\n"), false;
    return true;
}

Bool TulvVectorComplexTool::checkSrc(const gsl_vector* real, const gsl_vector* imag) {
    static const char* F = "checkSrc(const gsl_vector*, const gsl_vector*)";
    if (real == nullptr) return Err(F, __LINE__, "invalid argument: the pointer to the real part is NULL.\n"), false;
    if (imag == nullptr)
        return Err(F, __LINE__, "invalid argument: the pointer to the imagenary  part is NULL.\n"), false;
    // GSL vectors know their size, so a mismatch is refused here with a message before anything is
    // written, where the std::vector pair would throw part of the way through.
    if (real->size != imag->size)
        return Err(F, __LINE__,
                   "invalid argument: the the sies of the real part is not eqal to the size of the imagenary part.\n"),
               false;
    return true;
}

Bool TulvVectorComplexTool::checkSrc(const gsl_vector_complex* src) {
    static const char* F = "checkSrc(const gsl_vector_complex*)";
    if (src == nullptr) return Err(F, __LINE__, "invalid gaument: the pointer to the souce is NULL.\n"), false;
    // Read after the null test, which makes the access through the pointer valid.
    if (src->size == 0) return Err(F, __LINE__, "invalid gaument: the size of the souce is equal to 0\n"), false;
    return true;
}

Bool TulvVectorComplexTool::checkSrc(const std::complex<Double>* src, const UInt4 n) {
    static const char* F = "checkSrc(const std::complex<Double>*, UInt4)";
    // Only a null pointer and a zero count can be recognised; a count larger than the array
    // cannot.
    if (src == nullptr) return Err(F, __LINE__, "invalid gaument: the pointer to the souce is NULL.\n"), false;
    if (n == 0) return Err(F, __LINE__, "invalid gaument: the size of the souce is equal to 0\n"), false;
    return true;
}

Bool TulvVectorComplexTool::checkSrc(const std::vector<std::complex<Double> >& src) {
    if (src.empty())
        return Err("checkSrc(const std::vector< std::complex<Double> >&)", __LINE__,
                   "invalid gaument: the souce is empty.\n"),
               false;
    return true;
}

Bool TulvVectorComplexTool::checkDest(gsl_vector_complex* dest, const UInt4 n) {
    static const char* F = "checkDest(gsl_vector_complex*, const UInt4)";
    if (dest == nullptr) return Err(F, __LINE__, "invalid argument: the pointer to the destination is NULL.\n"), false;
    if (dest->size == 0)
        return Err(F, __LINE__, "invalid argument: the capacity of the destination is equal to 0.\n"), false;
    // A larger destination is accepted: for n = 3 a size of 5 passes and a size of 2 is refused.
    if (dest->size < n)
        return Err(F, __LINE__,
                   "invalid argument: the capacity of the destination is smaller than the size of source.\n"),
               false;
    return true;
}

Bool TulvVectorComplexTool::checkDest(std::vector<std::complex<Double> >& dest, const UInt4 n) {
    static const char* F = "checkDest(gsl_vector_complex*, const UInt4)";
    if (dest.capacity() == 0)
        return Err(F, __LINE__, "invalid argument: the capacity to the destination is equal to 0.\n"), false;
    if (dest.capacity() < n)
        return Err(F, __LINE__,
                   "invalid argument: the capacity of the destination is smaller than the size of source.\n"),
               false;
    return true;
}

// The count parameter has no name because an array's length cannot be read from its pointer. A
// non-null destination passes, whatever room it has.
Bool TulvVectorComplexTool::checkDest(std::complex<Double>* dest, const UInt4) {
    if (dest == nullptr)
        return Err("checkDest(vomplex<Double>*,  UInt4)", __LINE__,
                   "invalid argument: the pointer to the destination is NULL.\n"),
               false;
    return true;
}

// ---- initialisers -------------------------------------------------------

#define VCT_CHECK(SRC_OK, N, DEST, F)                 \
    if (!(SRC_OK)) {                                  \
        Err(F, __LINE__, SOURCE);                     \
        return;                                       \
    }                                                 \
    if (!checkDest(DEST, N)) {                        \
        Err(F, __LINE__, DESTINATION);                \
        return;                                       \
    }

void TulvVectorComplexTool::initGslVectorComplex(const Part part, const Double* src, const UInt4 n,
                                                 gsl_vector_complex* dest) {
    // The macro tests the source, then the destination, and leaves this function at the first
    // failure. Two messages appear then: the check tells the cause, and this one tells which
    // overload was called.
    VCT_CHECK(checkSrc(src, n), n, dest,
              "initGslVectorComplex(TulvVectorComplexTool::Part, const Double*, const UInt4, gsl_vector_complex*)");
    PartToGsl(part, n, ArrayAt{src}, dest);
}
void TulvVectorComplexTool::initGslVectorComplex(const Part part, const std::vector<Double>& src,
                                                 gsl_vector_complex* dest) {
    // The count handed to the destination check is the vector's own size, so the whole source is
    // copied or nothing is.
    VCT_CHECK(checkSrc(src), static_cast<UInt4>(src.size()), dest,
              "initGslVectorComplex(TulvVectorComplexTool::Part, const std::vector<Double>&, gsl_vector_complex*)");
    PartToGsl(part, src.size(), VectorAt{src}, dest);
}
void TulvVectorComplexTool::initGslVectorComplex(const Part part, const gsl_vector* src, gsl_vector_complex* dest) {
    // The macro evaluates its count argument after the source check has passed. That order keeps
    // src->size from being read through a null pointer.
    VCT_CHECK(checkSrc(src), static_cast<UInt4>(src->size), dest,
              "initGslVectorComplex(TulvVectorComplexTool::Part, const gsl_vector*, gsl_vector_complex*)");
    PartToGsl(part, src->size, GslAt{src}, dest);
}
void TulvVectorComplexTool::initGslVectorComplex(const Double* real, const Double* imag, const UInt4 n,
                                                 gsl_vector_complex* dest) {
    // All three source conditions are tested before the destination, so a bad source is reported
    // even if the destination is bad too.
    VCT_CHECK(checkSrc(real, imag, n), n, dest,
              "initGslVectorComplex(const Double*, const Double*, UInt4, gsl_vector_complex*)");
    PairToGsl(n, ArrayAt{real}, ArrayAt{imag}, dest);
}
void TulvVectorComplexTool::initGslVectorComplex(const std::vector<Double>& real, const std::vector<Double>& imag,
                                                 gsl_vector_complex* dest) {
    VCT_CHECK(checkSrc(real, imag), static_cast<UInt4>(real.size()), dest,
              "initGslVectorComplex(std::vector<Double>&, std::vector<Double>&, gsl_vector_complex*)");
    // The real part sets the length and is read unchecked; the imaginary part is read with the
    // check. If it turns out shorter, the exception leaves dest partly written.
    PairToGsl(real.size(), VectorAt{real}, VectorCheckedAt{imag}, dest);
}
void TulvVectorComplexTool::initGslVectorComplex(const gsl_vector* real, const gsl_vector* imag,
                                                 gsl_vector_complex* dest) {
    VCT_CHECK(checkSrc(real, imag), static_cast<UInt4>(real->size), dest,
              "initGslVectorComplex(gsl_vector*, gsl_vector*, gsl_vector_complex*)");
    // Reading imag up to real->size is valid because the check has already refused unequal sizes.
    PairToGsl(real->size, GslAt{real}, GslAt{imag}, dest);
}

void TulvVectorComplexTool::initVectorComplex(const Part part, const Double* src, const UInt4 n,
                                              std::vector<std::complex<Double> >& dest) {
    VCT_CHECK(checkSrc(src, n), n, dest,
              "initVectorComplex(TulvVectorComplexTool::Part part, const Double*, UInt4, std::vector< "
              "std::complex<Double> >&)");
    // dest has to be sized by the caller beforehand, for example by constructing it with n
    // elements; reserving room alone gives no elements to assign to.
    PartToVector(part, n, ArrayAt{src}, dest);
}
void TulvVectorComplexTool::initVectorComplex(const Part part, const std::vector<Double>& src,
                                              std::vector<std::complex<Double> >& dest) {
    VCT_CHECK(checkSrc(src), static_cast<UInt4>(src.size()), dest,
              "initVectorComplex(TulvVectorComplexTool::Part, std::vector<Double>&, std::vector< "
              "std::complex<Double> >&)");
    // Elements of dest behind the source's size keep their values, since this writer does not
    // clear first as the GSL one does.
    PartToVector(part, src.size(), VectorAt{src}, dest);
}
void TulvVectorComplexTool::initVectorComplex(const Part part, const gsl_vector* src,
                                              std::vector<std::complex<Double> >& dest) {
    VCT_CHECK(checkSrc(src), static_cast<UInt4>(src->size), dest,
              "initVectorComplex(TulvVectorComplexTool::Part, const gsl_vector*, std::vector< std::complex<Double> "
              ">&)");
    // The source's stride is resolved by the reader, so the elements land next to each other in
    // dest.
    PartToVector(part, src->size, GslAt{src}, dest);
}
void TulvVectorComplexTool::initVectorComplex(const Double* real, const Double* imag, const UInt4 n,
                                              std::vector<std::complex<Double> >& dest) {
    VCT_CHECK(checkSrc(real, imag, n), n, dest,
              "initVectorComplex(const Double*, const Double*, UInt4, std::vector< std::complex<Double> >&)");
    // Both arrays are read at the same index: {1, 2} and {3, 4} give (1, 3) and (2, 4).
    PairToVector(n, ArrayAt{real}, ArrayAt{imag}, dest);
}
void TulvVectorComplexTool::initVectorComplex(const std::vector<Double>& real, const std::vector<Double>& imag,
                                              std::vector<std::complex<Double> >& dest) {
    VCT_CHECK(checkSrc(real, imag), static_cast<UInt4>(real.size()), dest,
              "initVectorComplex(std::vector<Double>&, std::vector<Double>&, std::vector< std::complex<Double> >&)");
    // With three real and two imaginary values, elements 0 and 1 are written and the read of
    // imaginary element 2 throws.
    PairToVector(real.size(), VectorAt{real}, VectorCheckedAt{imag}, dest);
}
void TulvVectorComplexTool::initVectorComplex(const gsl_vector* real, const gsl_vector* imag,
                                              std::vector<std::complex<Double> >& dest) {
    VCT_CHECK(checkSrc(real, imag), static_cast<UInt4>(real->size), dest,
              "initVectorComplex(const gsl_vector*, const gsl_vector*, std::vector< std::complex<Double> >&)");
    // Two independent readers are used, so the two GSL vectors may have different strides.
    PairToVector(real->size, GslAt{real}, GslAt{imag}, dest);
}

void TulvVectorComplexTool::initArrayComplex(const Part part, const Double* src, const UInt4 n,
                                             std::complex<Double>* dest) {
    VCT_CHECK(checkSrc(src, n), n, dest,
              "initArrayComplex(TulvVectorComplexTool::Part, const Double*, UINt4, std::complex<Double>*)");
    // The destination check has seen no more than a non-null pointer, so dest must have room for n
    // elements.
    PartToArray(part, n, ArrayAt{src}, dest);
}
void TulvVectorComplexTool::initArrayComplex(const Part part, const std::vector<Double>& src,
                                             std::complex<Double>* dest) {
    VCT_CHECK(checkSrc(src), static_cast<UInt4>(src.size()), dest,
              "initArrayComplex(TulvVectorComplexTool::Part, std::vector<Double>&, std::complex<Double>*)");
    // dest needs room for src.size() elements; the size is not handed back, so the caller has to
    // know it from the source.
    PartToArray(part, src.size(), VectorAt{src}, dest);
}
void TulvVectorComplexTool::initArrayComplex(const Part part, const gsl_vector* src, std::complex<Double>* dest) {
    VCT_CHECK(checkSrc(src), static_cast<UInt4>(src->size), dest,
              "initArrayComplex(TulvVectorComplexTool::Part, const gsl_vector*, std::complex<Double>*)");
    // Each GSL element is widened to a complex one, with the part that was not asked for set to
    // zero.
    PartToArray(part, src->size, GslAt{src}, dest);
}
void TulvVectorComplexTool::initArrayComplex(const Double* real, const Double* imag, const UInt4 n,
                                             std::complex<Double>* dest) {
    VCT_CHECK(checkSrc(real, imag, n), n, dest,
              "initArrayComplex(const Double*, const Double*, UInt4, std::complex<Double>*");
    // dest must not overlap either source: a complex element takes the space of two reals, so
    // writing would overwrite values not yet read.
    PairToArray(n, ArrayAt{real}, ArrayAt{imag}, dest);
}
void TulvVectorComplexTool::initArrayComplex(const std::vector<Double>& real, const std::vector<Double>& imag,
                                             std::complex<Double>* dest) {
    VCT_CHECK(checkSrc(real, imag), static_cast<UInt4>(real.size()), dest,
              "initArrayComplex(std::vector<Double>&, std::vector<Double>&, std::complex<Double>*)");
    // Here too a shorter imaginary vector throws after the leading elements have been stored in
    // the caller's array.
    PairToArray(real.size(), VectorAt{real}, VectorCheckedAt{imag}, dest);
}
void TulvVectorComplexTool::initArrayComplex(const gsl_vector* real, const gsl_vector* imag,
                                             std::complex<Double>* dest) {
    VCT_CHECK(checkSrc(real, imag), static_cast<UInt4>(real->size), dest,
              "initArrayComplex(const gsl_vector* real, const gsl_vector* imag, std::complex<Double>*)");
    // Room for real->size elements is required in dest, which the equal-size rule makes the length
    // of both parts.
    PairToArray(real->size, GslAt{real}, GslAt{imag}, dest);
}
#undef VCT_CHECK

// ---- creators -----------------------------------------------------------
// The same source check as the initialiser, then a fresh sequence of n
// elements filled by it. An exception of the checked access frees it.

#define VCT_CREATE_GSL(SRC_OK, N, F, INIT)                                     \
    if (!(SRC_OK)) {                                                           \
        Err(F, __LINE__, SURCE);                                               \
        return nullptr;                                                        \
    }                                                                          \
    std::unique_ptr<gsl_vector_complex, GslComplexDeleter> z(gsl_vector_complex_alloc(N)); \
    if (!z) return nullptr;                                                    \
    INIT;                                                                      \
    return z.release();

gsl_vector_complex* TulvVectorComplexTool::createGslVectorComplex(const Part part, const Double* src, const UInt4 n) {
    // The source is checked here before its size is used for the allocation and again inside the
    // initialiser. The caller frees the result with gsl_vector_complex_free.
    VCT_CREATE_GSL(checkSrc(src, n), n, "createGslVectorComplex(TulvVectorComplexTool::Part, const Double*, UInt4)",
                   initGslVectorComplex(part, src, n, z.get()));
}
gsl_vector_complex* TulvVectorComplexTool::createGslVectorComplex(const Part part, const std::vector<Double>& src) {
    // The new vector has exactly as many elements as the source, so nothing is left over behind
    // the copied values.
    VCT_CREATE_GSL(checkSrc(src), src.size(),
                   "createGslVectorComplex(TulvVectorComplexTool::Part, const std::vector<Double>&)",
                   initGslVectorComplex(part, src, z.get()));
}
gsl_vector_complex* TulvVectorComplexTool::createGslVectorComplex(const Part part, const gsl_vector* src) {
    // src->size is first read after the check has passed, so a null source gives a message and
    // nullptr.
    VCT_CREATE_GSL(checkSrc(src), src->size, "createGslVectorComplex(TulvVectorComplexTool::Part, const gsl_vector*)",
                   initGslVectorComplex(part, src, z.get()));
}
gsl_vector_complex* TulvVectorComplexTool::createGslVectorComplex(const Double* real, const Double* imag,
                                                                  const UInt4 n) {
    // Returns nullptr both for a refused source and for a failed GSL allocation that comes back as
    // null; the logged message distinguishes the first case.
    VCT_CREATE_GSL(checkSrc(real, imag, n), n, "createGslVectorComplex(const Double*, const Double*, UInt4)",
                   initGslVectorComplex(real, imag, n, z.get()));
}
gsl_vector_complex* TulvVectorComplexTool::createGslVectorComplex(const std::vector<Double>& real,
                                                                  const std::vector<Double>& imag) {
    // Sized by the real part. A shorter imaginary vector makes the initialiser throw, and the
    // owning pointer then frees the new vector, so the caller gets an exception and not nullptr.
    VCT_CREATE_GSL(checkSrc(real, imag), real.size(), "createGslVectorComplex(std::vector<Double>&, std::vector<Double>&)",
                   initGslVectorComplex(real, imag, z.get()));
}
gsl_vector_complex* TulvVectorComplexTool::createGslVectorComplex(const gsl_vector* real, const gsl_vector* imag) {
    // Unequal sizes are refused before the allocation, so here a mismatch gives nullptr and no
    // exception.
    VCT_CREATE_GSL(checkSrc(real, imag), real->size, "createGslVectorComplex(const gsl_vector*, const gsl_vector*)",
                   initGslVectorComplex(real, imag, z.get()));
}
#undef VCT_CREATE_GSL

// The vector is constructed with N zero elements, not just reserved, because the initialiser
// assigns to existing elements. Failed memory raises std::bad_alloc, so nullptr means a refused
// source. Ownership passes to the caller by release, after INIT has succeeded.
#define VCT_CREATE_VECTOR(SRC_OK, N, F, INIT)                                       \
    if (!(SRC_OK)) {                                                                \
        Err(F, __LINE__, SURCE);                                                    \
        return nullptr;                                                             \
    }                                                                               \
    std::unique_ptr<std::vector<std::complex<Double> > > z(new std::vector<std::complex<Double> >(N)); \
    INIT;                                                                           \
    return z.release();

std::vector<std::complex<Double> >* TulvVectorComplexTool::createVectorComplex(const Part part, const Double* src,
                                                                               const UInt4 n) {
    // The caller gets a heap vector and has to delete it; its size() is n, so the count need not
    // be carried along.
    VCT_CREATE_VECTOR(checkSrc(src, n), n,
                      "createVectorComplex(TulvVectorComplexTool::Part part, const Double*, UInt4)",
                      initVectorComplex(part, src, n, *z));
}
std::vector<std::complex<Double> >* TulvVectorComplexTool::createVectorComplex(const Part part,
                                                                               const std::vector<Double>& src) {
    // The source is copied, so the result stays valid after src changes or is destroyed.
    VCT_CREATE_VECTOR(checkSrc(src), src.size(), "initVectorComplex(TulvVectorComplexTool::Part, std::vector<Double>&)",
                      initVectorComplex(part, src, *z));
}
std::vector<std::complex<Double> >* TulvVectorComplexTool::createVectorComplex(const Part part,
                                                                               const gsl_vector* src) {
    // The result is contiguous whatever the stride of the GSL source was.
    VCT_CREATE_VECTOR(checkSrc(src), src->size, "initVectorComplex(TulvVectorComplexTool::Part, const gsl_vector*)",
                      initVectorComplex(part, src, *z));
}
std::vector<std::complex<Double> >* TulvVectorComplexTool::createVectorComplex(const Double* real,
                                                                               const Double* imag, const UInt4 n) {
    // A null pointer or a zero count gives nullptr and never an empty vector, so callers must test
    // before dereferencing.
    VCT_CREATE_VECTOR(checkSrc(real, imag, n), n, "initVectorComplex(const Double*, const Double*, UInt4)",
                      initVectorComplex(real, imag, n, *z));
}
std::vector<std::complex<Double> >* TulvVectorComplexTool::createVectorComplex(const std::vector<Double>& real,
                                                                               const std::vector<Double>& imag) {
    // A shorter imaginary vector leaves by exception, and the half-filled vector is freed on the
    // way.
    VCT_CREATE_VECTOR(checkSrc(real, imag), real.size(), "initVectorComplex(std::vector<Double>&, std::vector<Double>&)",
                      initVectorComplex(real, imag, *z));
}
std::vector<std::complex<Double> >* TulvVectorComplexTool::createVectorComplex(const gsl_vector* real,
                                                                               const gsl_vector* imag) {
    // The size test of the check makes real->size valid as the length for both parts.
    VCT_CREATE_VECTOR(checkSrc(real, imag), real->size, "initVectorComplex(const gsl_vector*, const gsl_vector*)",
                      initVectorComplex(real, imag, *z));
}
#undef VCT_CREATE_VECTOR

// The array form of unique_ptr is needed so that an exception in INIT releases the memory with
// delete[]. The caller must use delete[] on the result as well.
#define VCT_CREATE_ARRAY(SRC_OK, N, F, INIT)                                  \
    if (!(SRC_OK)) {                                                          \
        Err(F, __LINE__, SOURCE);                                             \
        return nullptr;                                                       \
    }                                                                         \
    std::unique_ptr<std::complex<Double>[]> z(new std::complex<Double>[N]()); \
    INIT;                                                                     \
    return z.release();

std::complex<Double>* TulvVectorComplexTool::createArrayComplex(const Part part, const Double* src, const UInt4 n) {
    // The array does not carry its length; the caller has to keep n beside the pointer.
    VCT_CREATE_ARRAY(checkSrc(src, n), n, "createArrayComplex(TulvVectorComplexTool::Part, const Double*, UINt4)",
                     initArrayComplex(part, src, n, z.get()));
}
std::complex<Double>* TulvVectorComplexTool::createArrayComplex(const Part part, const std::vector<Double>& src) {
    // The length of the result is src.size(), which the caller should note before the source goes
    // away.
    VCT_CREATE_ARRAY(checkSrc(src), src.size(), "createArrayComplex(TulvVectorComplexTool::Part, std::vector<Double>&*)",
                     initArrayComplex(part, src, z.get()));
}
std::complex<Double>* TulvVectorComplexTool::createArrayComplex(const Part part, const gsl_vector* src) {
    // The source's size is read for the allocation and once more by the initialiser, so the source
    // must not be resized or freed by another thread meanwhile.
    VCT_CREATE_ARRAY(checkSrc(src), src->size, "createArrayComplex(TulvVectorComplexTool::Part, const gsl_vector*)",
                     initArrayComplex(part, src, z.get()));
}
std::complex<Double>* TulvVectorComplexTool::createArrayComplex(const Double* real, const Double* imag,
                                                                const UInt4 n) {
    // The initialiser receives the same n as the allocation, which is what guarantees the room
    // that its own check cannot confirm.
    VCT_CREATE_ARRAY(checkSrc(real, imag, n), n, "createArrayComplex(const Double* real, const Double* imag)",
                     initArrayComplex(real, imag, n, z.get()));
}
std::complex<Double>* TulvVectorComplexTool::createArrayComplex(const std::vector<Double>& real,
                                                                const std::vector<Double>& imag) {
    // The real vector decides the length of the array; surplus imaginary values are dropped.
    VCT_CREATE_ARRAY(checkSrc(real, imag), real.size(), "createArrayComplex(std::vector<Double>&, std::vector<Double>&)",
                     initArrayComplex(real, imag, z.get()));
}
std::complex<Double>* TulvVectorComplexTool::createArrayComplex(const gsl_vector* real, const gsl_vector* imag) {
    // The count expression is used only once both pointers have been found non-null and the sizes
    // equal.
    VCT_CREATE_ARRAY(checkSrc(real, imag), real->size, "createArrayComplex(const gsl_vector*, const gsl_vector*)",
                     initArrayComplex(real, imag, z.get()));
}
#undef VCT_CREATE_ARRAY

// ---- conversions between complex kinds ----------------------------------

gsl_vector_complex* TulvVectorComplexTool::VectorComplexToGslVectorComplex(
    const std::vector<std::complex<Double> >& src) {
    // The conversions log the cause in checkSrc and then their own name, and return nullptr for an
    // empty source as well.
    if (!checkSrc(src)) {
        Err("VectorComplexToGslVectorComplex(std::vector< std::complex<Double> >&)", __LINE__, SOURCE);
        return nullptr;
    }
    gsl_vector_complex* z = gsl_vector_complex_alloc(src.size());
    // GSL's default error handler ends the program when an allocation fails, so this test counts
    // where that handler has been switched off or replaced.
    if (z == nullptr) return nullptr;
    // The element types differ between the libraries, so each number is taken apart and put
    // together again.
    for (std::size_t i = 0; i < src.size(); ++i) gsl_vector_complex_set(z, i, gsl_complex{{src[i].real(), src[i].imag()}});
    return z;
}

gsl_vector_complex* TulvVectorComplexTool::ArrayComplexToGslVectorComplex(const std::complex<Double>* src,
                                                                          const UInt4 n) {
    if (!checkSrc(src, n)) {
        Err("ArrayComplexToGslVectorComplex(const std::complex<Double>*, UInt4)", __LINE__, SOURCE);
        return nullptr;
    }
    gsl_vector_complex* z = gsl_vector_complex_alloc(n);
    if (z == nullptr) return nullptr;
    // Copies exactly n elements, so the result is independent of src, which remains the caller's.
    for (std::size_t i = 0; i < n; ++i) gsl_vector_complex_set(z, i, gsl_complex{{src[i].real(), src[i].imag()}});
    return z;
}

std::vector<std::complex<Double> >* TulvVectorComplexTool::GslVectorComplexToVectorComplex(
    const gsl_vector_complex* src) {
    if (!checkSrc(src)) {
        Err("GslVectorComplexToVectorComplex(const gsl_vector_complex* v)", __LINE__, SOURCE);
        return nullptr;
    }
    // Sized up front, which lets the loop assign by index. The caller deletes the vector.
    auto* v = new std::vector<std::complex<Double> >(src->size);
    for (std::size_t i = 0; i < src->size; ++i) (*v)[i] = GslComplexAt(src, i);
    return v;
}

std::vector<std::complex<Double> >* TulvVectorComplexTool::ArrayComplexToVectorComplex(
    const std::complex<Double>* src, const UInt4 n) {
    if (!checkSrc(src, n)) {
        Err("ArrayComplexToVectorComplex(const std::complex<Double>*, UInt4)", __LINE__, SOURCE);
        return nullptr;
    }
    // The range constructor copies from src up to, but not including, src + n; the element types
    // are the same, so no conversion step is needed.
    return new std::vector<std::complex<Double> >(src, src + n);
}

std::complex<Double>* TulvVectorComplexTool::VectorComplexToArrayComplex(const std::vector<std::complex<Double> >& src) {
    if (!checkSrc(src)) {
        Err("VectorComplexToArrayComplex(std::vector< std::complex<Double> >& v)", __LINE__, SOURCE);
        return nullptr;
    }
    // Must be released with delete[]. The source cannot be empty at this point, so the array has
    // at least one element.
    auto* a = new std::complex<Double>[src.size()];
    for (std::size_t i = 0; i < src.size(); ++i) a[i] = src[i];
    return a;
}

std::complex<Double>* TulvVectorComplexTool::GslVectorComplexToArrayComplex(const gsl_vector_complex* src) {
    if (!checkSrc(src)) {
        Err("GslVectorComplexToArrayComplex(const gsl_vector_complex* v)", __LINE__, SOURCE);
        return nullptr;
    }
    auto* a = new std::complex<Double>[src->size];
    // Stride gaps of the GSL vector disappear in the array: element i of the source becomes
    // element i of the result.
    for (std::size_t i = 0; i < src->size; ++i) a[i] = GslComplexAt(src, i);
    return a;
}

// ---- part extraction ----------------------------------------------------

namespace {

// The inverse of Of: (3, 4) gives 3 for REAL and 4 for any other part value.
Double PartOf(Part part, const Complex& c) { return part == TulvVectorComplexTool::REAL ? c.real() : c.imag(); }

// The accessor is a callable from index to complex value, so one body serves the three complex
// source kinds. The result has to be freed with gsl_vector_free.
template <class At>
gsl_vector* PartGsl(Part part, std::size_t n, At at) {
    gsl_vector* g = gsl_vector_alloc(n);
    if (g == nullptr) return nullptr;
    for (std::size_t i = 0; i < n; ++i) gsl_vector_set(g, i, PartOf(part, at(i)));
    return g;
}
// Returns memory for delete[]. No cleanup guard is used around the loop, so an accessor passed
// here should not throw.
template <class At>
Double* PartArray(Part part, std::size_t n, At at) {
    Double* a = new Double[n];
    for (std::size_t i = 0; i < n; ++i) a[i] = PartOf(part, at(i));
    return a;
}
template <class At>
std::vector<Double>* PartVector(Part part, std::size_t n, At at) {
    // Creates n elements at once so that the loop can assign by index; the caller takes over the
    // vector and deletes it.
    auto* v = new std::vector<Double>(n);
    for (std::size_t i = 0; i < n; ++i) (*v)[i] = PartOf(part, at(i));
    return v;
}

}  // namespace

// MAKE is expanded behind the test, so the size reads and accessors inside it do not run for a
// refused source.
#define VCT_PART(SRC_OK, F, MAKE)           \
    if (!(SRC_OK)) {                        \
        Err(F, __LINE__, SOURCE);           \
        return nullptr;                     \
    }                                       \
    return MAKE;

gsl_vector* TulvVectorComplexTool::getPartAsGslVector(const Part part, const gsl_vector_complex* src) {
    // The lambda copies the pointer, not the elements, and is used up before the call returns.
    VCT_PART(checkSrc(src), "getPartAsGslVector(TulvVectorComplexTool::Part, const gsl_vector_complex*)",
             PartGsl(part, src->size, [src](std::size_t i) { return GslComplexAt(src, i); }));
}
gsl_vector* TulvVectorComplexTool::getPartAsGslVector(const Part part, const std::complex<Double>* src,
                                                      const UInt4 n) {
    // n is both the length of the result and the bound for reading src, so it must not exceed the
    // array.
    VCT_PART(checkSrc(src, n), "getPartAsGslVector(TulvVectorComplexTool::Part, std::complex<Double>*, UInt4)",
             PartGsl(part, n, [src](std::size_t i) { return src[i]; }));
}
gsl_vector* TulvVectorComplexTool::getPartAsGslVector(const Part part, const std::vector<std::complex<Double> >& src) {
    // The vector is captured by reference; a capture by value would copy all its elements just to
    // read them.
    VCT_PART(checkSrc(src), "getPartAsGslVector(TulvVectorComplexTool::Part, std::vector< std::complex<Double> >&)",
             PartGsl(part, src.size(), [&src](std::size_t i) { return src[i]; }));
}
Double* TulvVectorComplexTool::getPartAsArray(const Part part, const gsl_vector_complex* src) {
    // The array has src->size elements, a number the caller must take from the source because the
    // pointer does not tell it.
    VCT_PART(checkSrc(src), "getPartAsArray(TulvVectorComplexTool::Part, const gsl_vector_complex*)",
             PartArray(part, src->size, [src](std::size_t i) { return GslComplexAt(src, i); }));
}
Double* TulvVectorComplexTool::getPartAsArray(const Part part, const std::complex<Double>* src, const UInt4 n) {
    // The part is copied into separate memory, so changing the result does not alter the complex
    // source.
    VCT_PART(checkSrc(src, n), "getPartAsArray(TulvVectorComplexTool::Part, std::complex<Double>*src, UInt4)",
             PartArray(part, n, [src](std::size_t i) { return src[i]; }));
}
Double* TulvVectorComplexTool::getPartAsArray(const Part part, const std::vector<std::complex<Double> >& src) {
    // An empty source gives nullptr and not an array of length zero.
    VCT_PART(checkSrc(src), "getPartAsArray(TulvVectorComplexTool::Part, std::vector< std::complex<Double> >&)",
             PartArray(part, src.size(), [&src](std::size_t i) { return src[i]; }));
}
std::vector<Double>* TulvVectorComplexTool::getPartAsVector(const Part part, const gsl_vector_complex* src) {
    // Reads the elements in index order through the GSL accessor, so views with a stride work here
    // too.
    VCT_PART(checkSrc(src), "getPartAsVector(TulvVectorComplexTool::Part, const gsl_vector_complex*)",
             PartVector(part, src->size, [src](std::size_t i) { return GslComplexAt(src, i); }));
}
std::vector<Double>* TulvVectorComplexTool::getPartAsVector(const Part part, const std::complex<Double>* src,
                                                            const UInt4 n) {
    // For the source (1, 2), (3, 4) and n = 2, REAL gives {1, 3} and the imaginary part gives {2,
    // 4}.
    VCT_PART(checkSrc(src, n), "getPartAsVector(TulvVectorComplexTool::Part, std::complex<Double>*, UInt4)",
             PartVector(part, n, [src](std::size_t i) { return src[i]; }));
}
std::vector<Double>* TulvVectorComplexTool::getPartAsVector(const Part part,
                                                            const std::vector<std::complex<Double> >& src) {
    // Source and result have the same size, and the result may outlive the source.
    VCT_PART(checkSrc(src), "getPartAsVector(TulvVectorComplexTool::Part, std::vector< std::complex<Double> >&)",
             PartVector(part, src.size(), [&src](std::size_t i) { return src[i]; }));
}
#undef VCT_PART
