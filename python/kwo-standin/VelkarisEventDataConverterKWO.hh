// Event-data conversion of the backscattering instrument: the two
// converters on the converter template, over its Nodrik decoder and its
// plain or high-speed-chopper trigger filter.
#ifndef KWO_STANDIN_VELKARISEVENTDATACONVERTERKWO_HH
#define KWO_STANDIN_VELKARISEVENTDATACONVERTERKWO_HH

#include "VelkarisNodrikEventDecoderKWO.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"

// The operations both converters add to the template; Plain is its base.
#define KWO_STANDIN_CONVERTER_OPERATIONS                                                                          \
    void LoadParamFiles(std::string wiring, std::string detector, std::string caseFile);                        \
    Int4 LoadEventDataFiles(UInt4 run, std::string dataPath, std::string t0Path);                                \
    Int4 LoadEventDataFiles(std::vector<UInt4> runs, std::string dataPath, std::string t0Path);                  \
    void LoadKwistelEventFile(UInt4 run, std::string dataPath, std::string t0Path);                              \
    void ReadKwistelEventFile(std::string path, UInt4 index);                                                    \
    void LoadKwistelChopFile(UInt4 run, std::string dataPath, std::string t0Path);                               \
    void LoadChopCondFile(std::string a, std::string b, std::string c);                                          \
    void MakeCaseTable(UInt4 run, std::string a, std::string b, std::string c);                                  \
    std::vector<UInt4> DumpCaseTable(UInt4 i1, UInt4 i2, Bool isI1Size, Bool isI2Size);                          \
    void SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId);                                   \
    void SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 run, std::string a, std::string b,         \
                                   UInt4 caseId);                                                                \
    void SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm, UInt4 a, UInt4 b);              \
    void SetElementContainerKWO(UInt4 pixelId, ElementContainer* ec, UInt4 caseId);                              \
    void SetLambdaParam(Double a, Double b);                                                                     \
    void SetTOFOffset(Double offset);                                                                            \
    void SetTOFOffsetFile(std::string path);                                                                     \
    void SetTOFResolver(Double a);                                                                               \
    void SetTOFResolver(Double a, Double b);                                                                     \
    void SetTimeParamAtSource(Double a, Double b);                                                               \
    void SetRangeOfSingleTimeSlicing(Double a, Double b);                                                        \
    void SetRangeOfSingleTimeSlicing(std::string a, std::string b);                                              \
    Int4 SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 run);                                   \
    /* The cases decoder's list of case numbers. */                                                              \
    std::vector<UInt4> PutListOfCases() { return this->_CaseDecoder->PutListOfCases(); }

// Fits the generic event-data converter to the instrument through two template arguments: the
// Nodrik decoder, and a cases decoder that pairs T0TreatToolsNodrik with a trigger filter. The two
// converters differ in that filter, and the macro pastes the same operations into both, so editing
// it changes both interfaces at once. PutListOfCases is the one macro member with a body; it hands
// the call to the template's _CaseDecoder, so that decoder must exist by then.
class VelkarisEventDataConverterKWO
    : public VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderKWO,
                                                VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                                  VelkarisFilterKwistelKWO> > {
public:
    VelkarisEventDataConverterKWO();
    virtual ~VelkarisEventDataConverterKWO();
    // Stands without a semicolon because the macro ends with the body of PutListOfCases. It
    // carries no access label, so its members are public thanks to the label above. Remarks inside
    // it have to be block comments: its lines are spliced into one, and a line comment would
    // swallow the rest of the list.
    KWO_STANDIN_CONVERTER_OPERATIONS
    Double PutEf(UInt4 pixelId);
    // The pixel queries for Ef and the two angles are declared on this converter and not on the
    // chopper one, so code meant to work with both cannot count on them.
    Double PutPolarAngle(UInt4 pixelId);
    Double PutAzimuthAngle(UInt4 pixelId);
};

// The filter is part of the base type, which makes this a sibling of VelkarisEventDataConverterKWO
// and not a subclass: a pointer to one does not convert to the other. The filter is therefore
// chosen by which class is created and cannot be switched on a living object.
class VelkarisEventDataConverterKWOWithHSC
    : public VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderKWO,
                                                VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                                  VelkarisFilterHSChopperKWO> > {
public:
    VelkarisEventDataConverterKWOWithHSC();
    virtual ~VelkarisEventDataConverterKWOWithHSC();
    // Declares a second, separate set of functions, so each operation without a body has to be
    // defined for both converters. A name declared here also hides the template's functions of
    // that name, whatever their parameters.
    KWO_STANDIN_CONVERTER_OPERATIONS
    void SetFilterHSChopperMode(UInt4 mode);
};

#endif
