// Adds to every pixel of a point-converted small-angle matrix the momentum
// transfer Q = k_i - k_f at each "Lambda" value ("Qx", "Qy", "Qz", 1/Ang).
// The incident beam is a plain direction, a direction towards an RPMT
// channel, or a beam centre with a gravity fall g * lambda^2 measured on the
// detector, in which case the incident direction is +z.
//
// The matrix is the caller's; the unit converter and processing record are
// owned.
#ifndef SANSRED_CONVERTTOQSPACE_HH
#define SANSRED_CONVERTTOQSPACE_HH

#include "core/ElementContainerMatrix.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/steps/VelkarisCheckDataProcess.hh"

#include <string>
#include <vector>

class ConvertToQspace {
public:
    ConvertToQspace();
    ConvertToQspace(ElementContainerMatrix* ecm, Double bx = 0.0, Double by = 0.0, Double bz = 1.0);
    ~ConvertToQspace();

    // A zero vector is refused (the earlier beam stays).
    void SetIncidentBeamVector(Double bx = 0.0, Double by = 0.0, Double bz = 1.0);
    Bool SetIncidentBeamRPMT(Int4 det, Int4 pix);
    Bool SetIncidentBeamWithGravity(Double pix, Double g, Double det);
    Bool SetIncidentBeamWithGravityRPMT(Double pix, Double g, Double det);
    Bool SetIncidentBeamWithGravityRPMT(Double g, Double lambda, Double det, Double pix);
    Bool SetIncidentBeamWithGravityRPMTDetectInfo(UInt4 runNo, UInt4 mode, std::string path = "", Double g = 0.0,
                                                  Double L2 = 0.0);
    // False without the point conversion, or when a pixel had no position
    // (that pixel gets no Q; nothing is recorded).
    Bool Execute();

    std::vector<Double> PutIncidentBeamVector() const { return _Beam; }
    Double PutBeamCenterHeight() const { return _BeamCenterY; }
    Double PutGravityParam() const { return _Gravity; }

private:
    ElementContainerMatrix* _ecm;
    std::vector<Double> _Beam;
    std::string _MessageTag;
    VelkarisUnitConverter* _UC;
    VelkarisCheckDataProcess* _CDP;
    std::string _ProcessTag;
    Double _BeamCenterY;
    Double _Gravity;

    Bool _SetGravity(const std::vector<Double>& p1, const std::vector<Double>& p2, Double pix, Double det, Double g,
                     Double xSign);

    ConvertToQspace(const ConvertToQspace&);
    ConvertToQspace& operator=(const ConvertToQspace&);
};

#endif
