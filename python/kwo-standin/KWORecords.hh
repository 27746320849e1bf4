// Plain records of the backscattering package: a position, a detector's
// placement and status, and the path of one neutron through the instrument.
#ifndef KWO_STANDIN_KWORECORDS_HH
#define KWO_STANDIN_KWORECORDS_HH

#include "core/KoltaHeader.hh"

#include <vector>

struct coordinate {
    Double x = 0.0;
    Double y = 0.0;
    Double z = 0.0;
};

struct detectorInfo {
    coordinate Dtec1Pos;
    coordinate Dtec2Pos;
    Double phi560 = 0.0;
    Double theta = 0.0;
    Double wBin1 = 0.0;
    Double wBin2 = 0.0;
    Double offset1 = 0.0;
    Double offset2 = 0.0;
    Bool status1 = false;
    Bool status2 = false;
};

// The six vectors are made empty by the constructor and belong to the
// record; the other fields are not set.
struct neutronInfo {
    neutronInfo()
        : incEnergy(new std::vector<Double>()),
          qincX(new std::vector<Double>()),
          qincY(new std::vector<Double>()),
          qincZ(new std::vector<Double>()),
          tofSS(new std::vector<Double>()),
          tof(new std::vector<Double>()) {}
    ~neutronInfo() {
        delete incEnergy;
        delete qincX;
        delete qincY;
        delete qincZ;
        delete tofSS;
        delete tof;
    }
    std::vector<Double>* incEnergy;
    Double finEnergy, finLambda;
    std::vector<Double>* qincX;
    std::vector<Double>* qincY;
    std::vector<Double>* qincZ;
    Double qoutX, qoutY, qoutZ, qfinX, qfinY, qfinZ;
    Double detPosX, detPosY, detPosZ, scaPosX, scaPosY, scaPosZ;
    std::vector<Double>* tofSS;
    Double tofSD;
    std::vector<Double>* tof;
    Double thetaBrag, thetaDetector;
    Int4 judge;

private:
    neutronInfo(const neutronInfo&);
    neutronInfo& operator=(const neutronInfo&);
};

#endif
