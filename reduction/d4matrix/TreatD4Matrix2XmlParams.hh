// The data-reduction parameters of the in-memory four-dimensional matrix:
// measurement mode, energy binning, correction options, the runs with their
// angles and the goniometer-encoder settings of continuous rotation. They are
// kept as values and as the "d4mat2slicer" block inside a crystal-parameter
// document (root "visualContParams") whose other children are left alone.
//
// Ownership: the object owns its XML store; it is not copied.
#ifndef VELKARIS_TREATD4MATRIX2XMLPARAMS_HH
#define VELKARIS_TREATD4MATRIX2XMLPARAMS_HH

#include "core/KoltaTypes.hh"
#include "core/Map.hh"

#include <string>
#include <utility>
#include <vector>

class BoostXmlParser;
class StringTools;

class TreatD4Matrix2XmlParams {
public:
    static const std::string KEY_ROOT;
    static const std::string KEY_D4MAT2;
    static const std::string KEY_PARAMS;
    static const std::string KEY_MODE;
    static const std::string KEY_RUNNO;
    static const std::string KEY_EI;
    static const std::string KEY_EBIN;
    static const std::string KEY_EMIN;
    static const std::string KEY_EMAX;
    static const std::string KEY_MASK;
    static const std::string KEY_NORMFACT;
    static const std::string KEY_TIMEBACK;
    static const std::string KEY_DETEFFI;
    static const std::string KEY_ANGS;
    static const std::string KEY_ANGMIN;
    static const std::string KEY_ANGMAX;
    static const std::string KEY_ANGT;
    static const std::string KEY_TSLS;
    static const std::string KEY_DEVICEENCODE;
    static const std::string KEY_ANGPERENCODE;
    static const std::string KEY_DIO;
    static const std::string KEY_DRC;
    static const std::string KEY_DRC_F;
    static const std::string KEY_SBS_GONIO;
    static const std::string KEY_RUNLIST;
    static const std::string KEY_RUNLIST_NUM;
    static const std::string KEY_RUNLIST_RUN;

    TreatD4Matrix2XmlParams();
    TreatD4Matrix2XmlParams(std::string xmlstring);
    TreatD4Matrix2XmlParams(const TreatD4Matrix2XmlParams&) = delete;
    TreatD4Matrix2XmlParams& operator=(const TreatD4Matrix2XmlParams&) = delete;
    ~TreatD4Matrix2XmlParams();

    UInt4 mode;
    std::vector<std::pair<UInt4, Double> > runNoAngleList;
    Double ei;
    Double energyBin;
    Double energyMin;
    Double energyMax;
    std::string maskFile;
    Double normFactor;
    std::string timeIndepBack;
    std::string detEffi;
    Double angleMin;
    Double angleMax;
    Double angleStep;
    Double timeSlice0;
    Double timeSlice1;
    Double anglePerEncode;
    std::string deviceEncode;
    Map<Double> deviceEncodeDic;
    UInt4 dio;
    Double SBS_gonioAtZero;
    Map<std::string> RunList;
    Map<std::string> dataReductions;

    void _initialize();
    void AddRunNo(UInt4 _runNo, Double _startAngle);
    void ClearRunNo();
    bool ImportXmlString(std::string xmlstring, bool withDR = false);
    std::string PutXmlString();
    void Clear(bool onlyD4Mat2 = true);
    Double PutDeviceEncode(std::string _devName);
    UInt4 CheckDeviceEncodeName(std::string _devName);

private:
    BoostXmlParser* _parser;
    StringTools* _st;
};

#endif
