// Vectors and row-major matrices to and from plain Double arrays, the form
// the minimiser works on. Stateless mix-in; every pointer it returns is new
// and the caller's (delete, delete[]). Arguments are never taken over.
#ifndef OPTRELL_TULVVECTORARRAYCONV_HH
#define OPTRELL_TULVVECTORARRAYCONV_HH

#include "core/KoltaTypes.hh"

#include <vector>

class TulvVectorArrayConv {
public:
    // Null for a null array; an empty vector for n = 0.
    std::vector<Double>* arrayToVector(const Double* array, UInt4 n) const;
    // Null for a null array; nRow rows of nCol values, element (i, j) = array[i*nCol + j].
    std::vector<std::vector<Double> >* arrayToMatrix(const Double* array, UInt4 nRow, UInt4 nCol) const;
    // Never null: an empty vector gives a zero-length array.
    Double* vectorToArray(const std::vector<Double>& v) const;
    // The rows one after another, whatever their lengths.
    Double* MatrixTo1DArray(const std::vector<std::vector<Double> >& m) const;
};

#endif
