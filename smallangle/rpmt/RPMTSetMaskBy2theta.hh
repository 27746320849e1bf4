// Masks, in place, the bins of an RPMT matrix that lie outside (or inside)
// a cone of scattering angle 2theta around the beam. For every pixel and
// wavelength bin ("Lamb") the distance from the beam axis in the detector
// plane is compared with the radius the angle reaches at the detector
// distance, the beam lowered by gravity by g lambda^2 (g from the sas/rpmt
// section of the run's detector information). A masked bin gets a negative
// error; pixels and detectors masked whole get "MASKED" = 1.
//
// The matrix is the caller's (ManipulatorBase target); the analysis
// environment reader is owned and read once, at construction.
#ifndef SANSRED_RPMTSETMASKBY2THETA_HH
#define SANSRED_RPMTSETMASKBY2THETA_HH

#include "core/ElementContainerMatrix.hh"
#include "core/ManipulatorBase.hh"
#include "reduction/detector/VelkarisAnaEnvironReader.hh"

class RPMTSetMaskBy2theta : public ManipulatorBase<ElementContainerMatrix> {
public:
    RPMTSetMaskBy2theta();
    // angle > 0 (with the run number found in the matrix) also sets the cone.
    RPMTSetMaskBy2theta(ElementContainerMatrix* ecm, Double angle = -1.0, Bool maskOutside = true);
    ~RPMTSetMaskBy2theta();

    // 0: the first number of the target's "RUNNUMBER".
    Bool SetRunNo(UInt4 runNo = 0);
    // Angles of 0 or less are refused.
    Bool SetAngle(Double angle, Bool maskOutside = true);
    Bool Status() const { return _Status; }
    // False without target or angle, or when the run has no detector
    // information in the analysis environment.
    Bool Execute();

    UInt4 PutRunNo() const { return _RunNo; }
    Double PutAngle() const { return _Angle; }

    // The gravity parameter taken by the last Execute.
    Double PutGravityParam() const { return _Gravity; }

private:
    VelkarisAnaEnvironReader* _EnvReader;
    Bool _Status;
    UInt4 _RunNo;
    Bool _MaskOutside;
    Double _Angle;
    Double _Gravity;

    RPMTSetMaskBy2theta(const RPMTSetMaskBy2theta&);
    RPMTSetMaskBy2theta& operator=(const RPMTSetMaskBy2theta&);
};

#endif
