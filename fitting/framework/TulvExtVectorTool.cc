/*
 * Turns a flat array into a matrix returned by value, freeing the heap matrix that the shared
 * converter hands over.
 */
#include "fitting/framework/TulvExtVectorTool.hh"

#include <memory>

const TulvVectorArrayConv TulvExtVectorTool::conv;

std::vector<std::vector<Double> > TulvExtVectorTool::ArrayToMatrix(const Double* array, UInt4 nRow,
                                                                   UInt4 nCol) const {
    std::unique_ptr<std::vector<std::vector<Double> > > m(conv.arrayToMatrix(array, nRow, nCol));
    if (!m) return std::vector<std::vector<Double> >();
    // Moving takes over the rows, so the elements are not copied again.
    return std::move(*m);
}
