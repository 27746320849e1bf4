// The Nodrik converter that splits every pixel by pulse height: its matrix
// holds one array per pixel (wiring order) whose containers are the pixel's
// pulse-height ranges, each with "XRANGE" = [b_r, b_r+1].
//
// The caller's matrix is filled in place and stays the caller's.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERNODRIKWITHPHDEP_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERNODRIKWITHPHDEP_HH

#include "core/ElementContainerMatrix.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplateWithPHDep.hh"

#include <string>
#include <vector>

typedef VelkarisEventDataConverterTemplateWithPHDep<VelkarisNodrikEventDecoderBase, VelkarisEventCasesDecoderTrig>
    VelkarisEventDataConvNodrikWithPHDep;

class VelkarisEventDataConverterNodrikWithPHDep
    : public VelkarisEventDataConverterTemplateWithPHDep<VelkarisNodrikEventDecoderBase,
                                                         VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                                           VelkarisFilterKwistel> > {
public:
    std::string _MessageTag;
    StringTools* stools;

    VelkarisEventDataConverterNodrikWithPHDep();
    ~VelkarisEventDataConverterNodrikWithPHDep();

    bool LoadParamFiles(std::string w_file, std::string d_file, std::string c_file = "");
    // Range ph_i of a pixel: counts and square-root errors, no mask and no
    // background correction.
    void SetElementContainerNodrikWithPHDep(UInt4 outer_pixel_id, ElementContainer* ec, UInt4 ph_i,
                                            UInt4 caseId = 1);

    Int4 LoadEventDataFiles(UInt4 runNumber, std::string pathToData = "", std::string pathToT0data = "");
    Int4 LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData = "",
                            std::string pathToT0data = "");
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNumber, std::string pathToData,
                                   std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNumbers,
                                   std::string pathToData, std::string pathToT0data = "", UInt4 caseId = 1);
    // The whole conversion of one run for the detectors det_min-det_max
    // (num_of_pixel pixels each): description files from the run number,
    // ranges, allocation, events, matrix. false when a step fails.
    bool SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNumber, UInt4 det_min, UInt4 det_max,
                                   UInt4 num_of_pixel, UInt4 ph_min, UInt4 ph_max, UInt4 ph_bin,
                                   std::string histparam = "tof,0,40000,100", std::string pathToData = "/data",
                                   std::string pathToT0data = "", UInt4 caseId = 1);
    Int4 _SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId);
    Int4 SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm, UInt4 caseId = 1,
                                                    UInt4 runNo = 999999);

    void LoadKwistelEventFile(UInt4 runno, std::string pathToData = "", std::string pathToT0data = "");
    void ReadKwistelEventFile(std::string pathToTrigData, UInt4 index = 0);
    std::vector<UInt4> DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size, bool isI2Size);
    std::vector<Double> PutListOfCounterConditions();
    Int4 SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo);

private:
    VelkarisEventDataConverterNodrikWithPHDep(const VelkarisEventDataConverterNodrikWithPHDep&);
    VelkarisEventDataConverterNodrikWithPHDep& operator=(const VelkarisEventDataConverterNodrikWithPHDep&);
};

#endif
