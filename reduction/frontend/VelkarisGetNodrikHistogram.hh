// The Nodrik run-number front end: turns a run number into a masked matrix
// of tube histograms with pixel angles. It owns the converter that does the
// work (plain, or with pulse heights when the detector parameter or the
// call asks for them) and sequences its calls:
//   two-step road: LoadEventDataFiles (the run set by SetRunNo, with its time
//     range, cases and background list), then SetElementContainerMatrix(ecm,
//     caseId) for any case, as often as wanted;
//   one-call road: SetElementContainerMatrix(ecm, runNos, wfile, dfile, ...)
//     with the description files given, case 1 only.
// A failed load or fill releases the converter. The caller's matrix is
// filled in place and stays the caller's; the converters are lent by the
// Put... accessors and freed by the front end.
#ifndef VELKARIS_VELKARISGETNODRIKHISTOGRAM_HH
#define VELKARIS_VELKARISGETNODRIKHISTOGRAM_HH

#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrikWithPH.hh"
#include "reduction/detector/VelkarisDetectorInfoEditorNodrik.hh"
#include "reduction/frontend/VelkarisGetHistogramTemplate.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorNodrik.hh"

#include <string>
#include <vector>

typedef VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorNodrik, VelkarisDetectorInfoEditorNodrik>
    VelkarisGetHistogramTemplateNodrik;

#ifndef SWIG
extern template class VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorNodrik, VelkarisDetectorInfoEditorNodrik>;
#endif

class VelkarisGetNodrikHistogram
    : public VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorNodrik, VelkarisDetectorInfoEditorNodrik> {
public:
    std::string _MessageTag;
    VelkarisEventDataConverterNodrik* _Converter;
    VelkarisEventDataConverterNodrikWithPH* _ConverterWithPH;
    bool _isPulseIdCheck;
    bool _isAddTofBin;

    VelkarisGetNodrikHistogram();
    ~VelkarisGetNodrikHistogram();
    void Initialize();

    // Reads the events of the run(s) set by SetRunNo into a new converter.
    // false (converter released) when the description files, a time range,
    // slicing file or case file that was asked for, or the events cannot be
    // set up.
    virtual bool LoadEventDataFiles(std::string dataPath = "/data", std::string t0dataPath = "");
    // Fills ecm for one case of the loaded run, masks it and writes the
    // pixel angles.
    virtual bool SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);
    virtual bool SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNos, std::string wfile,
                                           std::string dfile, bool withPH = false, std::string dataPath = "/data",
                                           std::string t0dataPath = "");
    // The cases of the converter in use; empty (with an error) before a load.
    std::vector<UInt4> PutListOfCases();
    void SetFlagOfPulseIdCheck(bool flag) { _isPulseIdCheck = flag; }
    void SetFlagToAddTofBin(bool flag) { _isAddTofBin = flag; }

    // Lent: null until a conversion of that kind made one.
    VelkarisEventDataConverterNodrik* PutEventDataConverterNodrik() { return _Converter; }
    VelkarisEventDataConverterNodrikWithPH* PutEventDataConverterNodrikWithPH() { return _ConverterWithPH; }

private:
    // What both roads do after a successful fill: TOF bins, background list
    // saved, mask, pixel angles.
    bool _Finish(ElementContainerMatrix* ecm);
    // Time range in seconds or dates on the converter c; false (with the
    // error "TimeRange is invalid") when the range asked for is refused.
    template <class Conv>
    bool _ApplyTimeRange(Conv* c);
    void _Release(bool withPH);
    template <class Conv>
    bool _Load(Conv* c, const std::vector<std::string>& files, const std::string& dataPath,
               const std::string& t0dataPath);
    // 0 done, 1 description files not loaded, else a failure that releases
    // the converter.
    template <class Conv>
    Int4 _OneCall(Conv* c, ElementContainerMatrix* ecm, const std::vector<UInt4>& runNos, const std::string& wfile,
                  const std::string& dfile, const std::string& dataPath, const std::string& t0dataPath);

    VelkarisGetNodrikHistogram(const VelkarisGetNodrikHistogram&);
    VelkarisGetNodrikHistogram& operator=(const VelkarisGetNodrikHistogram&);
};

// The script name of the Nodrik front end.
typedef VelkarisGetNodrikHistogram VelkarisGetNodrikHist;

#endif
