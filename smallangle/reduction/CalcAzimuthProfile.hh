// The intensity of a converted small-angle matrix as a function of the
// azimuth of Q inside a ring of |Q| (optionally within wavelength and Qz
// windows): one histogram over zero-centred azimuth bins, averaged or summed.
//
// The matrix is the caller's; the per-thread buffers are owned. The thread
// count is taken once, at construction.
#ifndef SANSRED_CALCAZIMUTHPROFILE_HH
#define SANSRED_CALCAZIMUTHPROFILE_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"

#include <string>
#include <utility>
#include <vector>

class CalcAzimuthProfile {
public:
    CalcAzimuthProfile();
    explicit CalcAzimuthProfile(ElementContainerMatrix* ecm);

    // A width not above 0 is refused.
    Bool SetAzimuthBinning(Double width, Double azMin = 0.0, Double azMax = 360.0);
    std::pair<Double, Double> MakeBinsZeroCenter(Double min, Double max, Double width);
    Bool SetQRadius(Double q, Double dq);
    Bool SetQzRange(Double a, Double b);
    Bool SetLambRange(Double a, Double b);
    // An empty container (and an error line) without matrix or binning.
    ElementContainer Execute(Bool useQz = true, Bool average = true);
    ElementContainer GetProfileAverage(Bool useQz = false) { return Execute(useQz, true); }
    ElementContainer GetProfileSum(Bool useQz = false) { return Execute(useQz, false); }

private:
    ElementContainerMatrix* _ecm;
    std::vector<Double> _Edges;
    Double _Width;
    Double _Lower;
    Double _Upper;
    Double _Qmin, _Qmax;
    Double _Qzmin, _Qzmax;
    Double _Lmin, _Lmax;
    UInt4 _NumOfThreads;
    std::vector<std::vector<Double> > _Sum;
    std::vector<std::vector<Double> > _Err2;
    std::vector<std::vector<Double> > _Count;
    std::string _MessageTag;
};

#endif
