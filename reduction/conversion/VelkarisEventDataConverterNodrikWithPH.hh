// The Nodrik converter with a pulse-height spectrum per detector. It loads
// and reads a run as the plain Nodrik converter does, writes each detector's
// spectrum into its array header ("PulseHeight") when it fills a matrix, and
// turns those header spectra into histogram containers afterwards.
//
// The caller's matrix is filled in place and stays the caller's; containers
// and arrays returned by value are the caller's.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERNODRIKWITHPH_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERNODRIKWITHPH_HH

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplateWithPH.hh"

#include <string>
#include <vector>

typedef VelkarisEventDataConverterTemplateWithPH<VelkarisNodrikEventDecoderBase, VelkarisEventCasesDecoderTrig>
    VelkarisEventDataConvNodrikWithPH;

// The base spelled out, so the binding sees the script class behind it.
class VelkarisEventDataConverterNodrikWithPH
    : public VelkarisEventDataConverterTemplateWithPH<VelkarisNodrikEventDecoderBase,
                                                      VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                                        VelkarisFilterKwistel> > {
public:
    std::string _MessageTag;
    StringTools* stools;

    VelkarisEventDataConverterNodrikWithPH();
    ~VelkarisEventDataConverterNodrikWithPH();

    bool LoadParamFiles(std::string w_file, std::string d_file, std::string c_file = "");
    void SetElementContainerNodrik(UInt4 outer_pixel_id, ElementContainer* ec, UInt4 caseId = 1);

    // 0 done (modules that failed are masked); -1 no data folder; -2 no
    // pixel information.
    Int4 LoadEventDataFiles(UInt4 runNumber, std::string pathToData = "", std::string pathToT0data = "");
    Int4 LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData = "",
                            std::string pathToT0data = "");
    // 0 done; -3 no valid TOF binning; -4 run keys not written.
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNumber, std::string pathToData,
                                   std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNumbers,
                                   std::string pathToData, std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId);
    // For events still being recorded: no conversion tag, no "Ei".
    Int4 SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm, UInt4 caseId = 1,
                                                    UInt4 runNo = 999999);

    // The trigger modules' files of the run straight to the cases decoder.
    void LoadKwistelEventFile(UInt4 runno, std::string pathToData = "", std::string pathToT0data = "");
    void ReadKwistelEventFile(std::string pathToTrigData, UInt4 index = 0);
    std::vector<UInt4> DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size, bool isI2Size);
    std::vector<Double> PutListOfCounterConditions();
    Int4 SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo);

    // Histogram of an array's "PulseHeight" in bins of binSize channels:
    // every whole bin, the one ending at the last channel included. False
    // (ec untouched) for a binSize of 0.
    bool PutPulseHeightOfDet(ElementContainerArray* eca, ElementContainer* ec, UInt4 binSize);
    ElementContainer PutPulseHeightOfDet(ElementContainerArray* eca, UInt4 binSize = 1);
    // The array whose header "DetId" is OuterDetId; false when none.
    bool PutPulseHeightOfDet(ElementContainerMatrix* ecm, ElementContainer* ec, UInt4 OuterDetId, UInt4 binSize);
    ElementContainer PutPulseHeightOfDet(ElementContainerMatrix* ecm, UInt4 OuterDetId, UInt4 binSize = 1);
    // One spectrum container per detector array into eca (its header a copy
    // of the matrix's); false for an empty matrix or a binSize of 0.
    bool PutPulseHeightAll(ElementContainerMatrix* ecm, ElementContainerArray* eca, UInt4 binSize);
    ElementContainerArray PutPulseHeightAll(ElementContainerMatrix* ecm, UInt4 binSize = 1);

private:
    VelkarisEventDataConverterNodrikWithPH(const VelkarisEventDataConverterNodrikWithPH&);
    VelkarisEventDataConverterNodrikWithPH& operator=(const VelkarisEventDataConverterNodrikWithPH&);
};

#endif
