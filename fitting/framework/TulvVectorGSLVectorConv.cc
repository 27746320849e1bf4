/*
 * Copies values one by one between standard vectors and GSL vectors and matrices. Going through
 * the GSL accessors instead of the raw data block respects the stride of a vector and the row
 * spacing of a matrix view.
 */
#include "fitting/framework/TulvVectorGSLVectorConv.hh"

#include <stdexcept>

gsl_vector* TulvVectorGSLVectorConv::vectorToGSLVector(const std::vector<Double>& v) const {
    gsl_vector* g = gsl_vector_alloc(v.size());
    for (size_t i = 0; i < v.size(); ++i) gsl_vector_set(g, i, v[i]);
    return g;
}

std::vector<Double>* TulvVectorGSLVectorConv::gslVectorToVector(const gsl_vector* g) const {
    if (g == nullptr) return nullptr;
    std::vector<Double>* v = new std::vector<Double>(g->size);
    for (size_t i = 0; i < g->size; ++i) (*v)[i] = gsl_vector_get(g, i);
    return v;
}

gsl_matrix* TulvVectorGSLVectorConv::matrixToGSLMatrix(const std::vector<std::vector<Double> >& m) const {
    const size_t nCol = m.at(0).size();
    // Every row is checked before the GSL matrix is allocated, so a throw leaves nothing to free.
    // A longer row passes and loses its surplus: {1, 2}, {3, 4, 99} becomes a 2 by 2 matrix
    // without the 99.
    for (const std::vector<Double>& row : m)
        if (row.size() < nCol) throw std::out_of_range("TulvVectorGSLVectorConv: matrixToGSLMatrix: short row");
    gsl_matrix* g = gsl_matrix_alloc(m.size(), nCol);
    for (size_t i = 0; i < m.size(); ++i)
        for (size_t j = 0; j < nCol; ++j) gsl_matrix_set(g, i, j, m.at(i).at(j));
    return g;
}

std::vector<std::vector<Double> >* TulvVectorGSLVectorConv::gslMatrixToMatrix(const gsl_matrix* g) const {
    if (g == nullptr) return nullptr;
    std::vector<std::vector<Double> >* m =
        new std::vector<std::vector<Double> >(g->size1, std::vector<Double>(g->size2));
    for (size_t i = 0; i < g->size1; ++i)
        for (size_t j = 0; j < g->size2; ++j) (*m)[i][j] = gsl_matrix_get(g, i, j);
    return m;
}
