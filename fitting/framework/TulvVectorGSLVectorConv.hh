// Vectors and row-major matrices to and from GSL objects. Stateless mix-in;
// results are new: gsl_vector_free / gsl_matrix_free, or delete. A null GSL
// object converts to a null result.
#ifndef OPTRELL_TULVVECTORGSLVECTORCONV_HH
#define OPTRELL_TULVVECTORGSLVECTORCONV_HH

#include "core/KoltaTypes.hh"

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

#include <vector>

class TulvVectorGSLVectorConv {
public:
    gsl_vector* vectorToGSLVector(const std::vector<Double>& v) const;
    std::vector<Double>* gslVectorToVector(const gsl_vector* g) const;
    // Columns follow the first row; an empty matrix or a shorter later row
    // throws std::out_of_range.
    gsl_matrix* matrixToGSLMatrix(const std::vector<std::vector<Double> >& m) const;
    std::vector<std::vector<Double> >* gslMatrixToMatrix(const gsl_matrix* g) const;
};

#endif
