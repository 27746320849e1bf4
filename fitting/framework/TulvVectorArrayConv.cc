/*
 * Copies values between vectors and flat arrays row by row, so a matrix with equally long rows
 * survives being flattened and rebuilt.
 */
#include "fitting/framework/TulvVectorArrayConv.hh"

#include <algorithm>

std::vector<Double>* TulvVectorArrayConv::arrayToVector(const Double* array, UInt4 n) const {
    if (array == nullptr) return nullptr;
    return new std::vector<Double>(array, array + n);
}

std::vector<std::vector<Double> >* TulvVectorArrayConv::arrayToMatrix(const Double* array, UInt4 nRow,
                                                                      UInt4 nCol) const {
    if (array == nullptr) return nullptr;
    std::vector<std::vector<Double> >* m = new std::vector<std::vector<Double> >(nRow);
    for (UInt4 i = 0; i < nRow; ++i) {
        // The row index is widened before the multiplication, which would otherwise wrap at 32
        // bits: row 70000 of 70000 columns starts at element 4900000000.
        const Double* row = array + static_cast<size_t>(i) * nCol;
        (*m)[i].assign(row, row + nCol);
    }
    return m;
}

Double* TulvVectorArrayConv::vectorToArray(const std::vector<Double>& v) const {
    Double* a = new Double[v.size()];
    std::copy(v.begin(), v.end(), a);
    return a;
}

Double* TulvVectorArrayConv::MatrixTo1DArray(const std::vector<std::vector<Double> >& m) const {
    // Rows may differ in length, so the size is summed: lengths 2, 0 and 3 need 5 values.
    size_t n = 0;
    for (const std::vector<Double>& row : m) n += row.size();
    Double* a = new Double[n];
    Double* p = a;
    for (const std::vector<Double>& row : m) p = std::copy(row.begin(), row.end(), p);
    return a;
}
