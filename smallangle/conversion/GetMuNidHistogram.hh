// The MuNid run-number front end: turns a run number into a masked matrix of
// MuNid histograms with pixel angles. It owns at most one converter and
// sequences its calls:
//   two-step road: LoadEventDataFiles (the run set by SetRunNo, with its time
//     range, cases and background list), then SetElementContainerMatrix(ecm,
//     caseId) for any case, as often as wanted;
//   one-call road: SetElementContainerMatrix(ecm, runNos, wfile, dfile, ...)
//     with the description files given, case 1 only.
// The caller's matrix stays the caller's; the converter is lent by
// PutEventDataConverterMuNid.
#ifndef SANSRED_GETMUNIDHISTOGRAM_HH
#define SANSRED_GETMUNIDHISTOGRAM_HH

#include "reduction/frontend/VelkarisGetHistogramTemplate.hh"
#include "smallangle/conversion/EventDataConverterMuNid.hh"
#include "smallangle/conversion/SASDetectorInfoEditorMuNid.hh"
#include "smallangle/conversion/SASWiringInfoEditorMuNid.hh"

#include <string>
#include <vector>

typedef VelkarisGetHistogramTemplate<SASWiringInfoEditorMuNid, SASDetectorInfoEditorMuNid> GetMuNidHistogramTemp;

#ifndef SWIG
extern template class VelkarisGetHistogramTemplate<SASWiringInfoEditorMuNid, SASDetectorInfoEditorMuNid>;
#endif

class GetMuNidHistogram : public VelkarisGetHistogramTemplate<SASWiringInfoEditorMuNid, SASDetectorInfoEditorMuNid> {
public:
    std::string _MessageTag;
    // For scripts; not used by the class.
    bool _Status;

    GetMuNidHistogram();
    ~GetMuNidHistogram();

    // Reads the events of the run(s) set by SetRunNo into a new converter;
    // false (converter released) when the description files, a time range,
    // slicing or case file that was asked for, or the events cannot be set up.
    virtual bool LoadEventDataFiles(std::string dataPath = "/data", std::string t0dataPath = "");
    // Fills ecm with one case of the loaded run, masks it and writes the
    // pixel angles.
    virtual bool SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);
    // flag has no effect. False when the parameter files cannot be loaded
    // (the converter is kept) or the conversion fails (it is released).
    virtual bool SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNos, std::string wfile,
                                           std::string dfile, bool flag = false, std::string dataPath = "/data",
                                           std::string t0dataPath = "");
    // The cases of the converter in use; empty (with an error) before a load.
    std::vector<UInt4> PutListOfCases();
    void SetFlagOfPulseIdCheck(bool flag) { _isPulseIdCheck = flag; }
    void SetFlagToAddTofBin(bool flag) { _isAddTofBin = flag; }
    // Lent: null before the first load and after a failure that dropped it.
    EventDataConverterMuNid* PutEventDataConverterMuNid() { return _Converter; }

private:
    EventDataConverterMuNid* _Converter;
    bool _isPulseIdCheck;
    bool _isAddTofBin;

    void _Release();
    bool _ApplyTimeRange();
    bool _Load(const std::vector<std::string>& files, const std::string& dataPath, const std::string& t0dataPath);
    bool _Finish(ElementContainerMatrix* ecm);
    void _NoCaseTable();

    GetMuNidHistogram(const GetMuNidHistogram&);
    GetMuNidHistogram& operator=(const GetMuNidHistogram&);
};

#endif
