// Conversions between the real sequences of the fitting library (Double
// array with a count, std::vector<Double>, gsl_vector) and the complex ones
// (gsl_vector_complex, std::vector of std::complex, std::complex array), and
// the real or imaginary part of a complex sequence. Stateless. A bad argument
// writes two error lines (the check's and the operation's) and leaves the
// destination untouched or gives null; what is returned belongs to the caller
// (GSL allocators, new, new[]).
#ifndef OPTRELL_TULVVECTORCOMPLEXTOOL_HH
#define OPTRELL_TULVVECTORCOMPLEXTOOL_HH

#include "core/KoltaTypes.hh"

#include <gsl/gsl_vector.h>
#include <gsl/gsl_vector_complex_double.h>

#include <complex>
#include <string>
#include <vector>

// Offers the same conversions for several argument forms, and the overloads differ in what they
// are given: a single real sequence comes with a Part that says where its values go, while a pair
// of sequences supplies both components. The protected checks stand between the arguments and the
// work; a source is judged by its own form, a destination together with the number of elements
// meant for it. A derived class can reach these checks directly.
class TulvVectorComplexTool {
public:
    // Chooses the component a real sequence is written to, or the one that is read back. Writing
    // one part also zeroes the other: {1, 2, 3} as IMAG turns elements holding 9+9i into 0+1i,
    // 0+2i and 0+3i.
    enum Part { REAL = 0, IMAG = 1 };
    static const std::string className;

    virtual ~TulvVectorComplexTool() {}

    void initGslVectorComplex(const Part part, const Double* src, const UInt4 n, gsl_vector_complex* dest);
    // The destination may be longer than the source, and the surplus is cleared: three values put
    // into a vector of five leave elements 3 and 4 at 0+0i.
    void initGslVectorComplex(const Part part, const std::vector<Double>& src, gsl_vector_complex* dest);
    void initGslVectorComplex(const Part part, const gsl_vector* src, gsl_vector_complex* dest);
    void initGslVectorComplex(const Double* real, const Double* imag, const UInt4 n, gsl_vector_complex* dest);
    // The real vector sets the length: {1, 2} with {3, 4, 5} writes 1+3i and 2+4i and ignores the
    // 5. Unlike the single-part form, elements past the pair keep what they held, so a caller who
    // needs zeros there must set them first.
    void initGslVectorComplex(const std::vector<Double>& real, const std::vector<Double>& imag,
                              gsl_vector_complex* dest);
    void initGslVectorComplex(const gsl_vector* real, const gsl_vector* imag, gsl_vector_complex* dest);

    void initVectorComplex(const Part part, const Double* src, const UInt4 n,
                           std::vector<std::complex<Double> >& dest);
    // The destination needs room before the call: a freshly declared vector is refused and stays
    // empty, it is not grown to fit.
    void initVectorComplex(const Part part, const std::vector<Double>& src, std::vector<std::complex<Double> >& dest);
    void initVectorComplex(const Part part, const gsl_vector* src, std::vector<std::complex<Double> >& dest);
    void initVectorComplex(const Double* real, const Double* imag, const UInt4 n,
                           std::vector<std::complex<Double> >& dest);
    void initVectorComplex(const std::vector<Double>& real, const std::vector<Double>& imag,
                           std::vector<std::complex<Double> >& dest);
    void initVectorComplex(const gsl_vector* real, const gsl_vector* imag, std::vector<std::complex<Double> >& dest);

    // A bare pointer says nothing about its room, so the caller must provide at least n elements;
    // a short array cannot be detected here.
    void initArrayComplex(const Part part, const Double* src, const UInt4 n, std::complex<Double>* dest);
    void initArrayComplex(const Part part, const std::vector<Double>& src, std::complex<Double>* dest);
    void initArrayComplex(const Part part, const gsl_vector* src, std::complex<Double>* dest);
    void initArrayComplex(const Double* real, const Double* imag, const UInt4 n, std::complex<Double>* dest);
    void initArrayComplex(const std::vector<Double>& real, const std::vector<Double>& imag,
                          std::complex<Double>* dest);
    void initArrayComplex(const gsl_vector* real, const gsl_vector* imag, std::complex<Double>* dest);

    // Gives null when the source is refused, so test the result before using it. Release it with
    // gsl_vector_complex_free.
    gsl_vector_complex* createGslVectorComplex(const Part part, const Double* src, const UInt4 n);
    gsl_vector_complex* createGslVectorComplex(const Part part, const std::vector<Double>& src);
    gsl_vector_complex* createGslVectorComplex(const Part part, const gsl_vector* src);
    gsl_vector_complex* createGslVectorComplex(const Double* real, const Double* imag, const UInt4 n);
    // An imaginary vector shorter than the real one raises std::out_of_range instead of giving
    // null.
    gsl_vector_complex* createGslVectorComplex(const std::vector<Double>& real, const std::vector<Double>& imag);
    gsl_vector_complex* createGslVectorComplex(const gsl_vector* real, const gsl_vector* imag);

    // Release the result with plain delete: it is one vector object, not an array.
    std::vector<std::complex<Double> >* createVectorComplex(const Part part, const Double* src, const UInt4 n);
    std::vector<std::complex<Double> >* createVectorComplex(const Part part, const std::vector<Double>& src);
    std::vector<std::complex<Double> >* createVectorComplex(const Part part, const gsl_vector* src);
    std::vector<std::complex<Double> >* createVectorComplex(const Double* real, const Double* imag, const UInt4 n);
    std::vector<std::complex<Double> >* createVectorComplex(const std::vector<Double>& real,
                                                            const std::vector<Double>& imag);
    std::vector<std::complex<Double> >* createVectorComplex(const gsl_vector* real, const gsl_vector* imag);

    // The array carries no length, so the caller has to remember n. Release it with delete[].
    std::complex<Double>* createArrayComplex(const Part part, const Double* src, const UInt4 n);
    std::complex<Double>* createArrayComplex(const Part part, const std::vector<Double>& src);
    std::complex<Double>* createArrayComplex(const Part part, const gsl_vector* src);
    std::complex<Double>* createArrayComplex(const Double* real, const Double* imag, const UInt4 n);
    std::complex<Double>* createArrayComplex(const std::vector<Double>& real, const std::vector<Double>& imag);
    // Sizes 3 and 4 give null here, although two std::vectors of those sizes are accepted.
    std::complex<Double>* createArrayComplex(const gsl_vector* real, const gsl_vector* imag);

    gsl_vector_complex* VectorComplexToGslVectorComplex(const std::vector<std::complex<Double> >& src);
    gsl_vector_complex* ArrayComplexToGslVectorComplex(const std::complex<Double>* src, const UInt4 n);
    std::vector<std::complex<Double> >* GslVectorComplexToVectorComplex(const gsl_vector_complex* src);
    std::vector<std::complex<Double> >* ArrayComplexToVectorComplex(const std::complex<Double>* src, const UInt4 n);
    std::complex<Double>* VectorComplexToArrayComplex(const std::vector<std::complex<Double> >& src);
    std::complex<Double>* GslVectorComplexToArrayComplex(const gsl_vector_complex* src);

    gsl_vector* getPartAsGslVector(const Part part, const gsl_vector_complex* src);
    gsl_vector* getPartAsGslVector(const Part part, const std::complex<Double>* src, const UInt4 n);
    gsl_vector* getPartAsGslVector(const Part part, const std::vector<std::complex<Double> >& src);
    // The length of the result is the size of src, which the caller must keep at hand; the pointer
    // does not tell it.
    Double* getPartAsArray(const Part part, const gsl_vector_complex* src);
    Double* getPartAsArray(const Part part, const std::complex<Double>* src, const UInt4 n);
    Double* getPartAsArray(const Part part, const std::vector<std::complex<Double> >& src);
    std::vector<Double>* getPartAsVector(const Part part, const gsl_vector_complex* src);
    std::vector<Double>* getPartAsVector(const Part part, const std::complex<Double>* src, const UInt4 n);
    // From {1+5i, 2+6i} the imaginary part comes back as {5, 6}. An empty source gives null, not
    // an empty vector.
    std::vector<Double>* getPartAsVector(const Part part, const std::vector<std::complex<Double> >& src);

protected:
    Bool checkSrc(const Double* src, const UInt4 n);
    // An empty vector counts as a bad source, so a creator never has to build a sequence of length
    // 0 from it.
    Bool checkSrc(const std::vector<Double>& src);
    Bool checkSrc(const gsl_vector* src);
    Bool checkSrc(const Double* real, const Double* imag, const UInt4 n);
    // Does not ask for equal sizes: 3 real and 4 imaginary values pass, and the fourth imaginary
    // value goes unused.
    Bool checkSrc(const std::vector<Double>& real, const std::vector<Double>& imag);
    // Stricter than the check on two std::vectors: the two sizes must be equal.
    Bool checkSrc(const gsl_vector* real, const gsl_vector* imag);
    Bool checkSrc(const gsl_vector_complex* src);
    Bool checkSrc(const std::complex<Double>* src, const UInt4 n);
    Bool checkSrc(const std::vector<std::complex<Double> >& src);
    Bool checkDest(gsl_vector_complex* dest, const UInt4 n);
    Bool checkDest(std::vector<std::complex<Double> >& dest, const UInt4 n);
    Bool checkDest(std::complex<Double>* dest, const UInt4 n);
};

#endif
