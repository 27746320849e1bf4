// The array conversions of TulvVectorArrayConv under the names the core's
// VectorTool family uses. Stateless.
#ifndef OPTRELL_TULVEXTVECTORTOOL_HH
#define OPTRELL_TULVEXTVECTORTOOL_HH

#include "core/VectorTool.hh"
#include "fitting/framework/TulvVectorArrayConv.hh"

class TulvExtVectorTool : public VectorTool {
public:
    TulvExtVectorTool() {}
    virtual ~TulvExtVectorTool() {}

    std::vector<Double>* arrayToVectorP(const Double* array, UInt4 n) const { return conv.arrayToVector(array, n); }
    std::vector<std::vector<Double> >* arrayToMatrixP(const Double* array, UInt4 nRow, UInt4 nCol) const {
        return conv.arrayToMatrix(array, nRow, nCol);
    }
    Double* MatrixTo1DArray(const std::vector<std::vector<Double> >& m) const { return conv.MatrixTo1DArray(m); }
    // By value: an empty matrix for a null array.
    std::vector<std::vector<Double> > ArrayToMatrix(const Double* array, UInt4 nRow, UInt4 nCol) const;

private:
    static const TulvVectorArrayConv conv;
};

#endif
