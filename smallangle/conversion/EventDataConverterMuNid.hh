// The event-data converter of MuNid two-dimensional detectors: the converter
// template over the MuNid decoder and the trigger-case decoder with the
// MuNid T0 tools, plus the operations scripts call by name and the matrix
// layout of a two-dimensional detector: one array per detector and X
// channel (in the order of the wiring's pixel store), one container per Y
// channel, container y of array x being pixel head + x * Y size + y.
//
// The caller's matrix is filled in place and stays the caller's; the
// decoder, cases decoder and histograms are the template's. T0 index files
// of the detector modules are made with the MuNid tools, those of trigger
// modules (8-byte records) with the Nodrik tools; both beside the event
// files or in the user's private ana/tmp.
#ifndef SANSRED_EVENTDATACONVERTERMUNID_HH
#define SANSRED_EVENTDATACONVERTERMUNID_HH

#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"
#include "smallangle/conversion/MuNidEventDecoder.hh"
#include "smallangle/conversion/T0TreatToolsMuNid.hh"

#include <string>
#include <vector>

typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsMuNid, VelkarisFilterKwistel> VelkarisEventCasesDecoderMuNid;
typedef VelkarisEventDataConverterTemplate<MuNidEventDecoder, VelkarisEventCasesDecoderMuNid>
    VelkarisEventDataConvMuNid;

#ifndef SWIG
extern template class VelkarisEventCasesDecoderTemplate<T0TreatToolsMuNid, VelkarisFilterKwistel>;
extern template class VelkarisEventDataConverterTemplate<MuNidEventDecoder, VelkarisEventCasesDecoderMuNid>;
#endif

class EventDataConverterMuNid
    : public VelkarisEventDataConverterTemplate<MuNidEventDecoder,
                                                VelkarisEventCasesDecoderTemplate<T0TreatToolsMuNid,
                                                                                  VelkarisFilterKwistel> > {
public:
    std::string _MessageTag;
    StringTools* stools;

    EventDataConverterMuNid();
    ~EventDataConverterMuNid();

    // Wiring and detector information, then (c_file not empty) the case
    // information; non-zero when the first two were read.
    Int4 LoadParamFiles(std::string w_file, std::string d_file, std::string c_file = "");
    // 0 done (a module that failed to read masks its detectors); -1 no data
    // folder; -2 no pixel information.
    Int4 LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData = "", std::string pathToT0data = "");
    Int4 LoadEventDataFiles(UInt4 runNumber, std::string pathToData = "", std::string pathToT0data = "");
    // 0 done; -3 no pixel with a usable TOF binning.
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNumber, std::string pathToData,
                                   std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNumbers,
                                   std::string pathToData, std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm, UInt4 caseId = 1,
                                                    UInt4 runNo = 999999);
    void SetElementContainerNodrik(UInt4 outer_pixel_id, ElementContainer* ec, UInt4 caseId = 1);

    // Trigger (Kwistel) modules of the run to the case table.
    void MakeCaseTable(UInt4 runno, std::string pathToData = "", std::string pathToT0data = "",
                       std::string trigModKey = "");
    void LoadKwistelEventFile(UInt4 runno, std::string pathToData = "", std::string pathToT0data = "");
    void ReadKwistelEventFile(std::string pathToTrigData, UInt4 index = 0);
    // isI1Size: {number of frames}; isI2Size: {pairs of frame i1}; else pair
    // i2 of frame i1. Empty when out of range.
    std::vector<UInt4> DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size, bool isI2Size);
    std::vector<Double> PutListOfCounterConditions();
    // 0 when the run's files were found, -1 otherwise.
    Int4 SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo);
    bool SetTofOriginShift(UInt4 cType);
    bool SetTofOriginShift(UInt4 cType, std::vector<Double> params);

    // The conversion type of the lowest pixel id with a usable TOF binning;
    // -1 for none. params: that pattern's parameters.
    Int4 PutConvType(std::vector<Double>* params = NULL);

private:
    Int4 _FillMatrix(ElementContainerMatrix* ecm, UInt4 caseId);
    // T0 index of a trigger module's files: found, else made with the
    // Nodrik tools beside the files or in the user's private folder.
    std::vector<std::string> _TriggerIndex(const std::string& key, const std::vector<std::string>& events);

    EventDataConverterMuNid(const EventDataConverterMuNid&);
    EventDataConverterMuNid& operator=(const EventDataConverterMuNid&);
};

#endif
