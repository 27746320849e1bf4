// The RPMT run-number front end: from a run number (or the description files
// given directly) to a masked matrix of RPMT histograms in one call. Each call
// builds its own VelkarisEventDataConverterRPMT, runs it once and frees it;
// the front end keeps nothing of a fill but the template's choices. No case
// information, pulse heights, TOF bins, background list or pixel angles on
// this road. The caller's matrix is filled in place and stays the caller's.
#ifndef VELKARIS_VELKARISGETRPMTHISTOGRAM_HH
#define VELKARIS_VELKARISGETRPMTHISTOGRAM_HH

#include "reduction/detector/VelkarisDetectorInfoEditorBase.hh"
#include "reduction/frontend/VelkarisGetHistogramTemplate.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorBase.hh"

#include <string>
#include <vector>

typedef VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorBase, VelkarisDetectorInfoEditorBase>
    VelkarisGetHistogramTemplateBase;

#ifndef SWIG
extern template class VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorBase, VelkarisDetectorInfoEditorBase>;
#endif

class VelkarisGetRPMTHistogram
    : public VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorBase, VelkarisDetectorInfoEditorBase> {
public:
    std::string _MessageTag;

    VelkarisGetRPMTHistogram();
    // Fresh editors and every choice back to its start.
    void Initialize();

    // The run set by SetRunNo, with its own description files.
    virtual bool SetElementContainerMatrix(ElementContainerMatrix* ecm, std::string dataPath = "/data",
                                           std::string t0dataPath = "");
    virtual bool SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNos, std::string wfile,
                                           std::string dfile, std::string dataPath = "/data",
                                           std::string t0dataPath = "");

private:
    VelkarisGetRPMTHistogram(const VelkarisGetRPMTHistogram&);
    VelkarisGetRPMTHistogram& operator=(const VelkarisGetRPMTHistogram&);
};

// The script name of the RPMT front end.
typedef VelkarisGetRPMTHistogram VelkarisGetRPMTHist;

#endif
