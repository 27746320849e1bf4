// The instrument's geometry: flight path, analyser mirrors, sample room and
// detector windows, and the azimuth of every PSD of the upper detector
// group. The stand-in reads them from "key = value" lines ("#" starts a
// comment); one "UpperDetectorPhi = v, v, ..." line per unit.
#ifndef KWO_STANDIN_TULVEQUIPMENTMANAGERKWO_HH
#define KWO_STANDIN_TULVEQUIPMENTMANAGERKWO_HH

#include "KWORecords.hh"
#include "KWOStandinSupport.hh"

#include <Python.h>

#include <string>
#include <vector>

class TulvEquipmentManagerKWO {
public:
    TulvEquipmentManagerKWO();
    TulvEquipmentManagerKWO(std::string path);
    ~TulvEquipmentManagerKWO();

    // False (with a line naming the first bad line) when the text holds a
    // line that is neither blank, comment, nor a known key with its values.
    bool ReadParameterText(const std::string& text);

    Double GetL1() { return _L1; }
    Double GetUpperRadius() { return _UpperRadius; }
    Double GetLowerRadius() { return _LowerRadius; }
    Double GetUppLtcSpc() { return _UppLtcSpc; }
    Double GetLowLtcSpc() { return _LowLtcSpc; }
    Double GetMaxThetaUpperMirror() { return _MaxThetaUpperMirror; }
    Double GetMinThetaUpperMirror() { return _MinThetaUpperMirror; }
    Double GetMaxThetaLowerMirror() { return _MaxThetaLowerMirror; }
    Double GetMinThetaLowerMirror() { return _MinThetaLowerMirror; }
    Double GetPhi625() { return _Phi625; }
    Double GetW120() { return _W120; }
    Double GetW92() { return _W92; }
    Double GetUpperDetectorWindowLower() { return _UpperDetectorWindowLower; }
    Double GetUpperDetectorWindowUpper() { return _UpperDetectorWindowUpper; }
    Double GetLowerDetectorWindowLower() { return _LowerDetectorWindowLower; }
    Double GetLowerDetectorWindowUpper() { return _LowerDetectorWindowUpper; }
    // PSD j of unit i; NaN outside the table.
    Double GetUpperDetectorPhi(int i, int j) {
        if (i < 0 || j < 0 || static_cast<size_t>(i) >= _UpperDetectorPhi.size() ||
            static_cast<size_t>(j) >= _UpperDetectorPhi[static_cast<size_t>(i)].size())
            return kwo_standin::NaN();
        return _UpperDetectorPhi[static_cast<size_t>(i)][static_cast<size_t>(j)];
    }

    void GenerateNeutron(UInt4 measType, UInt4 nBrag, Double start, Double end, Double interval, Double px, Double py,
                         Double pz);
    Int4 GetCenterPosUpperMirror(coordinate* c);
    Int4 GetCenterPosLowerMirror(coordinate* c);
    PyObject* GetThetaEnergy();
    void SetIntegThresholdValue(Double v);
    void SetIntegThresholdRatio(Double v);
    Double GetIntegThresholdValue();
    Double GetIntegThresholdRatio();

private:
    Double _L1, _UpperRadius, _LowerRadius, _UppLtcSpc, _LowLtcSpc;
    Double _MaxThetaUpperMirror, _MinThetaUpperMirror, _MaxThetaLowerMirror, _MinThetaLowerMirror;
    Double _Phi625, _W120, _W92;
    Double _UpperDetectorWindowLower, _UpperDetectorWindowUpper, _LowerDetectorWindowLower, _LowerDetectorWindowUpper;
    std::vector<std::vector<Double> > _UpperDetectorPhi;
};

#endif
