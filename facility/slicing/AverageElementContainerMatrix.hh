// Average or sum of chosen pixels of a container matrix into one spectrum.
// A pixel is chosen as (array index, pixel index); the first pair is the
// reference, whose header, keys, units and X vector shape the result. Pixels
// whose header says "MASKED" = 1 and bins with a negative error are left out
// of an average. The target matrix is lent (never owned or changed); an empty
// selection stands for every pixel of the target and is kept once filled.
#ifndef YXA_SLICING_AVERAGEELEMENTCONTAINERMATRIX_HH
#define YXA_SLICING_AVERAGEELEMENTCONTAINERMATRIX_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"
#include "core/ManipulatorBase.hh"

#include <vector>

class AverageElementContainerMatrix : public ManipulatorBase<ElementContainerMatrix> {
public:
    AverageElementContainerMatrix();
    explicit AverageElementContainerMatrix(Int4 debug);
    explicit AverageElementContainerMatrix(ElementContainerMatrix* ecm);
    AverageElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> psd_vec,
                                  std::vector<UInt4> pixel_vec);
    AverageElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> psd_vec,
                                  std::vector<UInt4> pixel_vec, Int4 debug);
    ~AverageElementContainerMatrix();

    void SetPoints(std::vector<UInt4> psd_vec, std::vector<UInt4> pixel_vec);
    std::vector<UInt4> PutPsdVec() const { return psd_vec; }
    std::vector<UInt4> PutPixelVec() const { return pixel_vec; }

    ElementContainer GetAverage();
    ElementContainer GetSum();
    // Fill ec, which should be empty: its existing vectors are not replaced.
    Bool GetAverage(ElementContainer& ec);
    Bool GetSum(ElementContainer& ec);

    Bool _Calculate(ElementContainer& ec, Bool isAverage);

private:
    std::vector<UInt4> psd_vec;
    std::vector<UInt4> pixel_vec;
    Int4 _Debug;
    Int4 _NumOfMulTh;

    void _Initialize(Int4 debug);
};

#endif
