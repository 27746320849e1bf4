// First step of the small-angle chain: adds to every pixel of a matrix the
// wavelength of each bin ("Lamb") and of each x value ("Lambda"), from time
// of flight, energy, momentum or wavelength x vectors, after making sure the
// pixels carry their polar and azimuthal angles.
//
// The matrix is the caller's and must outlive every call; the unit converter
// is owned.
#ifndef SANSRED_CREATELAMBVECTOR_HH
#define SANSRED_CREATELAMBVECTOR_HH

#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"

#include <string>
#include <vector>

class CreateLambVector {
public:
    CreateLambVector();
    CreateLambVector(ElementContainerMatrix* ecm, Double L1 = 0.0);
    ~CreateLambVector();

    void SetL1(Double L1) { _L1 = L1; }
    void CalcSphericalAngles(Double dx = 0.0, Double dy = 0.0, Double dz = 0.0);
    // False (and nothing recorded) when a time-of-flight pixel had no flight
    // path; the other pixels are converted all the same.
    Bool Execute();

#ifndef SWIG
    std::vector<Double> CalcLambFromTof(HeaderBase* header, const std::vector<Double>& x, Bool perValue);
    std::vector<Double> CalcLambFromEnergy(HeaderBase* header, const std::vector<Double>& x, Bool perValue);
    std::vector<Double> CalcLambFromQ(HeaderBase* header, const std::vector<Double>& x, Bool perValue);
#endif

private:
    Bool _FastTofPixel(ElementContainer* ec) const;
    void _OnePixel(ElementContainer* ec);

    ElementContainerMatrix* _ecm;
    Double _L1;
    std::string _MessageTag;
    VelkarisUnitConverter* _UC;
    Bool _TofFailed;

    CreateLambVector(const CreateLambVector&);
    CreateLambVector& operator=(const CreateLambVector&);
};

#endif
