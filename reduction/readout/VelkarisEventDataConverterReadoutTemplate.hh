// Event-data converter of detectors read out through the readout electronics
// (MWPC, RPMT, WLSF32). On top of the converter template it keeps the
// readout-gate tables (pulse ids and clocks of the gate module that sees every
// proton pulse), aligns each detector module's T0 index with them by pulse id
// (CheckPulseIdTables) and reads the module's events against that unified
// frame table, 1500 frames a block (ReadEventData). It also loads runs module
// by module, fills the matrix through the per-family _SetElementContainerMatrix
// and feeds the trigger (Kwistel) modules of a run to the cases decoder.
//
// Ownership: the converter owns _TTR and its string tools besides what the
// converter template owns; the five tables are values. Not copied.
//
// Threads: everything runs in the caller's thread except the block
// counting's team (PreIncrement, once per block; all workers count into
// copy 0 of the histograms, each keeping its batch in _CountBatches), the
// reader of ReadEventData (reads the next block into the other of _Blocks
// while the team counts, joined before that block is counted) and the
// per-family fill's team (one region per array).
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERREADOUTTEMPLATE_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERREADOUTTEMPLATE_HH

#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"
#include "reduction/events/T0TreatToolsReadout.hh"

#include <memory>
#include <string>
#include <vector>

#ifndef SWIG
namespace velkaris_readout_detail {
struct CountBatch;
struct BlockBuffers;
}
#endif

template <class Decoder, class CasesDecoder>
class VelkarisEventDataConverterReadoutTemplate : public VelkarisEventDataConverterTemplate<Decoder, CasesDecoder> {
public:
    typedef VelkarisEventDataConverterTemplate<Decoder, CasesDecoder> Base;
    // Reads the readout-gate T0 index files (or rebuilds them from the gate's
    // event files); owned.
    T0TreatToolsReadout* _TTR;
    std::vector<Double> _ReadoutGate_Clocks;
    // Clock of every gate pulse (us); after a module is read, one per unified
    // frame, possibly after leading clock entries.
    std::vector<Double> _ReadoutGate_Clocks_diff;
    std::vector<UInt8> _ReadoutGate_PulseId;
    // Per unified frame: first event index (over the module's files in
    // reading order), closed by the last entry; and the module's pulse id.
    std::vector<UInt8> _Readout_T0Table;
    std::vector<UInt8> _Readout_PulseIdTable;

    VelkarisEventDataConverterReadoutTemplate();
    virtual ~VelkarisEventDataConverterReadoutTemplate();

    // Reads one module's events; _Status tells whether it ran to its end.
    void ReadEventData(UInt4 daqId, UInt4 modNo) override;
#ifndef SWIG
    // Counts a block as the template does, in rounds that add each bin's
    // events in record order into one copy (see
    // VelkarisEventDataConverterReadoutCounting.tcc): the same counts.
    using Base::PreIncrement;
    void PreIncrement(UInt4 daqId, UInt4 moduleNo, const UChar* data, std::vector<UInt8> T0Table,
                      std::vector<Double> ClockTable, std::vector<std::vector<UInt4>*>* CaseTable) override;
#endif
    // Matrix of the histograms of one case, shaped by the detector family.
    virtual Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1) = 0;

    // The unified frame table of the module whose T0 index the cases decoder holds.
    void CheckPulseIdTables();

    // ---- run loading and matrix filling ----
    bool LoadParamFiles(std::string w_file, std::string d_file, std::string c_file = "");
    bool SetTofOriginShift(UInt4 cType, std::vector<Double> params);
    bool SetTofOriginShift(UInt4 cType);
    // 0 done (modules that failed are masked); -1 no data folder; -2 no pixel
    // information (or no parameter files); -5 the readout-gate T0 index
    // could not be rebuilt (no module read).
    Int4 LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData = "",
                            std::string pathToT0data = "");
    Int4 LoadEventDataFiles(UInt4 runNumber, std::string pathToData = "", std::string pathToT0data = "");
    // 0 done; -3 no pixel with a usable TOF binning, or a negative conversion
    // type (the matrix untouched); else the per-family fill's code.
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNumbers, std::string pathToData,
                                   std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNumber, std::string pathToData,
                                   std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm, UInt4 caseId = 1,
                                                    UInt4 runNo = 999999);
    // One spectrum for the per-family fill; nothing for case 0 or a pixel
    // without TOF-bin type. Called from the fill's workers.
    void SetElementContainerReadout(UInt4 outer_pixel_id, ElementContainer* ec, UInt4 caseId);

    // ---- trigger (Kwistel) modules and case tables ----
    void LoadKwistelEventFile(UInt4 runno, std::string pathToData = "", std::string pathToT0data = "");
    void ReadKwistelEventFile(std::string pathToTrigData, UInt4 index = 0);
    // isI1Size: [frames]; isI2Size: [pairs of frame i1]; else pair i2 of frame i1.
    std::vector<UInt4> DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size, bool isI2Size);
    // The filter's counter conditions, pairs flattened.
    std::vector<Double> PutListOfCounterConditions();
    // 0 when the run's files were found, -1 otherwise.
    Int4 SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo);

    // The conversion type of the first pixel (ascending id) that has a TOF-bin
    // pattern; false when none has.
    bool _FirstConvType(Int4* type);

protected:
    std::string _ReadoutMessageTag;
    StringTools* _ReadoutStringTools;

    std::string _U(UInt8 v) const { return std::to_string(v); }
    // The fill of the three families: an array per detector column, a
    // spectrum per pixel. wlsfLayout: the WLSF32 keys (array "YPOS", spectrum
    // "XPOS" before "YPOS") and no bank lists or messages.
    Int4 _FillReadout2dMatrix(ElementContainerMatrix* ecm, UInt4 caseId, const std::string& tag, StringTools* st,
                              UInt4 threads, bool wlsfLayout);

    // False for a family whose Increment is its own: its blocks are counted
    // frame by frame through it.
    virtual bool _CountsInBatches() const { return true; }
#ifndef SWIG
    // One batch per worker, kept from block to block.
    std::vector<velkaris_readout_detail::CountBatch> _CountBatches;
    // The blocks of ReadEventData, kept from module to module.
    std::unique_ptr<velkaris_readout_detail::BlockBuffers> _Blocks;
#endif

private:
    VelkarisEventDataConverterReadoutTemplate(const VelkarisEventDataConverterReadoutTemplate&);
    VelkarisEventDataConverterReadoutTemplate& operator=(const VelkarisEventDataConverterReadoutTemplate&);
};

#define VELKARIS_RO_TEMPLATE template <class Decoder, class CasesDecoder>
#define VELKARIS_RO VelkarisEventDataConverterReadoutTemplate<Decoder, CasesDecoder>
#include "reduction/readout/VelkarisEventDataConverterReadoutReading.tcc"
#include "reduction/readout/VelkarisEventDataConverterReadoutLoading.tcc"
#include "reduction/readout/VelkarisEventDataConverterReadoutFill.tcc"
#include "reduction/readout/VelkarisEventDataConverterReadoutCases.tcc"
#include "reduction/readout/VelkarisEventDataConverterReadoutCounting.tcc"
#undef VELKARIS_RO
#undef VELKARIS_RO_TEMPLATE

#endif
