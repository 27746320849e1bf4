// The event-data converter of instruments read out by Nodrik modules: the
// converter template over the Nodrik decoder and the trigger-case decoder,
// plus loading the description files, loading the event files of runs for
// the modules the wiring information lists, and building the output matrix
// (one array per detector of the wiring information, one container per
// pixel, with run, detector, bank and pixel keys).
//
// The caller's ElementContainerMatrix is filled in place and stays the
// caller's; everything else is owned by the template (decoder, cases decoder,
// histograms).
//
// Threads: the matrix fill runs one team of _NumOfMulTh threads over the
// pixels of every detector, each worker building its own containers; array
// headers are written in the caller's thread.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERNODRIK_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERNODRIK_HH

#include "reduction/conversion/VelkarisEventDataConverterInstances.hh"
#include "reduction/conversion/VelkarisNodrikMonitorLayout.hh"

#include <string>
#include <vector>

// The base spelled out, so the binding sees the script class behind it.
class VelkarisEventDataConverterNodrik
    : public VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderBase,
                                                VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                                  VelkarisFilterKwistel> > {
public:
    std::string _MessageTag;
    StringTools* stools;

    VelkarisEventDataConverterNodrik();
    ~VelkarisEventDataConverterNodrik();
    void Initialize();

    // Wiring and detector information, then (c_file not empty) the case
    // information; false when the first two cannot be read.
    bool LoadParamFiles(std::string w_file, std::string d_file, std::string c_file = "");
    bool SetTofOriginShift(UInt4 cType);
    bool SetTofOriginShift(UInt4 cType, std::vector<Double> params);

    // 0 done; -3 no valid TOF binning; -4 run keys not written.
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);
    // Loads the events of the run(s) first: -1 no data folder, -2 no wiring
    // information, else as above.
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNuber, std::string pathToData,
                                   std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNuber, std::string pathToData,
                                   std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId);
    // For events still being recorded: the labels take runNo. The matrix
    // filled last is refreshed in place while its layout holds
    // (VelkarisNodrikMonitorLayout).
    Int4 SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm, UInt4 caseId = 1,
                                                    UInt4 runNo = 999999);
    // A case team (BeginCaseTeam) of such outputs, the labels' run number
    // set before the team starts; closed by EndCaseTeam.
    void BeginPseudOnLineCaseTeam(UInt4 runNo = 999999);
    void SetElementContainerNodrik(UInt4 outer_pixel_id, ElementContainer* ec, UInt4 caseId = 1);

    // 0 done (also when some modules failed: their detectors are masked);
    // -1 no data folder for the runs; -2 no pixel information.
    Int4 LoadEventDataFiles(UInt4 runNumber, std::string pathToData = "", std::string pathToT0data = "");
    Int4 LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData = "",
                            std::string pathToT0data = "");
    // 0 when the run's files were found, -1 otherwise.
    Int4 SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo);

    // The conversion type of the lowest pixel id with a TOF binning; -1 when
    // no pixel has one.
    Int4 PutConvType();

    // ---- trigger cases ----
    // Finds the run's files (every module, trigger modules included) and
    // hands the trigger modules' files to the cases decoder, which builds the
    // case table. Needs the case information loaded; comes before the
    // neutron events are read. Without trigger modules in the wiring
    // information, the files of trigModKey (else of the first module found)
    // are used.
    void MakeCaseTable(UInt4 runno, std::string pathToData = "", std::string pathToT0data = "",
                       std::string trigModKey = "");
    void LoadKwistelEventFile(UInt4 runno, std::string pathToData = "", std::string pathToT0data = "");
    // One trigger event file given directly, without a T0 index file.
    void ReadKwistelEventFile(std::string pathToTrigData, UInt4 index = 0);
    // isI1Size: {number of frames}; isI2Size: {number of (case, TOF) pairs of
    // frame i1}; else pair i2 of frame i1. Empty when out of range.
    std::vector<UInt4> DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size, bool isI2Size);
    // (start, end) of every counter case, flattened in case order from case 0.
    std::vector<Double> PutListOfCounterConditions();

private:
    // The TOF-bin parameters behind PutConvType.
    std::vector<Double> _ConvTypeParams();
    friend class VelkarisNodrikMonitorLayout;
    VelkarisNodrikMonitorLayout _MonitorLayout;

    VelkarisEventDataConverterNodrik(const VelkarisEventDataConverterNodrik&);
    VelkarisEventDataConverterNodrik& operator=(const VelkarisEventDataConverterNodrik&);
};

#endif
