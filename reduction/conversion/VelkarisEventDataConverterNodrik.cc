/*
 * Carries event data of a run from files to a matrix: parameter files set up the decoders, the
 * loaders read the events, and the fill turns the counts of a case into containers. The methods
 * are mostly thin and pass the converter itself to shared helper functions, which work on it
 * through its decoders. Loading has to come before filling; the overloads that take run numbers do
 * both in that order and stop if loading fails. Setting a data path reports through _Status, which
 * is read right after the call.
 */
#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/conversion/VelkarisCaseTableTools.hh"
#include "reduction/conversion/VelkarisNodrikMatrixTools.hh"
#include "reduction/conversion/VelkarisRunEventLoading.hh"

#include "core/ElementContainerMatrix.hh"
#include "reduction/environment/VelkarisLogger.hh"

// stools has to be NULL before Initialize runs, because Initialize deletes the old object first.
VelkarisEventDataConverterNodrik::VelkarisEventDataConverterNodrik() : stools(NULL) { Initialize(); }

VelkarisEventDataConverterNodrik::~VelkarisEventDataConverterNodrik() {
    delete stools;
    stools = NULL;
}

// Can be called again: the former StringTools is deleted before a new one is made, so the
// converter owns exactly one at a time.
void VelkarisEventDataConverterNodrik::Initialize() {
    _MessageTag = "VelkarisEventDataConverterNodrik >> ";
    delete stools;
    stools = new StringTools();
}

// Event parameters come first, and if they fail the case file is not touched. An empty c_file is
// allowed and leaves the case settings as they are. The result tells only how the event parameters
// went.
bool VelkarisEventDataConverterNodrik::LoadParamFiles(std::string w_file, std::string d_file, std::string c_file) {
    if (!SetEventParams(w_file, d_file)) return false;
    if (c_file.empty()) return true;
    SetCaseInfoParams(c_file);
    return true;
}

bool VelkarisEventDataConverterNodrik::SetTofOriginShift(UInt4 cType) { return _EventDecoder->SetTofOriginShift(cType); }

bool VelkarisEventDataConverterNodrik::SetTofOriginShift(UInt4 cType, std::vector<Double> params) {
    return _EventDecoder->SetTofOriginShift(cType, params);
}

// Asked of the decoder at each call rather than stored here, so it follows a changed conversion at
// once. The monitor output takes a negative value as having no usable type.
Int4 VelkarisEventDataConverterNodrik::PutConvType() { return VelkarisNodrikConvType(_EventDecoder); }

Int4 VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNuber,
                                                                 std::string pathToData, std::string pathToT0data,
                                                                 UInt4 caseId) {
    return SetElementContainerMatrix(ecm, std::vector<UInt4>(1, runNuber), pathToData, pathToT0data, caseId);
}

Int4 VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix* ecm,
                                                                 std::vector<UInt4> runNuber, std::string pathToData,
                                                                 std::string pathToT0data, UInt4 caseId) {
    const Int4 r = LoadEventDataFiles(runNuber, pathToData, pathToT0data);
    // The loader's code is handed on unchanged and the matrix stays untouched, so a caller sees
    // the same nonzero value as from loading alone.
    if (r != 0) return r;
    return SetElementContainerMatrix(ecm, caseId);
}

// SetElementContainerMatrixForPseudOnLineMon: VelkarisEventDataConverterMonitorFill.cc.

Int4 VelkarisEventDataConverterNodrik::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    return VelkarisFillAndTagNodrikMatrix(this, ecm, caseId);
}

// The parameters that belong to the type given by PutConvType. The helper fills them in through
// the pointer, and the type it returns is dropped here.
std::vector<Double> VelkarisEventDataConverterNodrik::_ConvTypeParams() {
    std::vector<Double> params;
    VelkarisNodrikConvType(_EventDecoder, &params);
    return params;
}

Int4 VelkarisEventDataConverterNodrik::_SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    static const VelkarisNodrikFillStyle style = {true, true, true, false, true};
    // The first function lets the helper make and drop the x axis cache of this converter at the
    // times it needs; the second is called with a header and a detector slot and adds nothing for
    // this converter.
    return VelkarisFillNodrikMatrix(
        this, ecm, caseId, style, [this](bool make) { make ? _MakeXaxisCache() : _DropXaxisCache(); },
        [](HeaderBase*, const VelkarisNodrikDetectorSlot&) {});
}

// Fills the container of a single pixel. Case 0 returns silently, and a pixel with a negative
// binning type is logged; in both cases the container is left as it was given.
void VelkarisEventDataConverterNodrik::SetElementContainerNodrik(UInt4 outer_pixel_id, ElementContainer* ec,
                                                                 UInt4 caseId) {
    if (caseId == 0) return;
    if (_EventDecoder->PutTofBinType(outer_pixel_id) < 0) {
        VelkarisError(_MessageTag + "There is no information of tof_bin_type.");
        return;
    }
    SetElementContainer(outer_pixel_id, ec, caseId);
}

Int4 VelkarisEventDataConverterNodrik::LoadEventDataFiles(UInt4 runNumber, std::string pathToData,
                                                          std::string pathToT0data) {
    return LoadEventDataFiles(std::vector<UInt4>(1, runNumber), pathToData, pathToT0data);
}

// The form the other loaders end in; a single run arrives as a list of one. Returns 0 on success.
Int4 VelkarisEventDataConverterNodrik::LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData,
                                                          std::string pathToT0data) {
    return VelkarisLoadRunEvents(this, runNumbers, pathToData, pathToT0data, false, _MessageTag,
                                 VelkarisPlainRunLoadTexts());
}

// Sets the path as MakeCaseTable does, but reads no events; the outcome in _Status becomes 0 or
// -1.
Int4 VelkarisEventDataConverterNodrik::SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo) {
    SetDataPath(dataPath, t0Path, runNo, false, NULL, NULL, true);
    return _Status ? 0 : -1;
}

// The data path must be settled before the trigger modules can be read. If that fails, the error
// is logged and no module is read; as nothing is returned, the log and _Status are the only signs.
void VelkarisEventDataConverterNodrik::MakeCaseTable(UInt4 runno, std::string pathToData, std::string pathToT0data,
                                                     std::string trigModKey) {
    SetDataPath(pathToData, pathToT0data, runno, false, NULL, NULL, true);
    if (!_Status) {
        VelkarisError(_MessageTag + "LoadTrigEventFiles >>> fails to SetDataPath ");
        return;
    }
    VelkarisReadTriggerModules(this, _EventDecoder->_wirInfo, _MessageTag, trigModKey, true);
}

// Goes through MakeCaseTable, so a path that cannot be set ends in the same logged error.
void VelkarisEventDataConverterNodrik::LoadKwistelEventFile(UInt4 runno, std::string pathToData,
                                                            std::string pathToT0data) {
    MakeCaseTable(runno, pathToData, pathToT0data, "");
}

// Hands over a single trigger file as a list of one, with an empty second list; note that the
// index comes first in the call.
void VelkarisEventDataConverterNodrik::ReadKwistelEventFile(std::string pathToTrigData, UInt4 index) {
    ReadCaseEventFiles(index, std::vector<std::string>(1, pathToTrigData), std::vector<std::string>());
}

// Works on the table the case decoder holds at the time of the call, so the trigger events have to
// be read before.
std::vector<UInt4> VelkarisEventDataConverterNodrik::DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size,
                                                                   bool isI2Size) {
    return VelkarisDumpCaseTable(_CaseDecoder->PutCaseTable(), i1, i2, isI1Size, isI2Size);
}

// Turns the conditions held by the filter of the case decoder into one flat list of numbers.
std::vector<Double> VelkarisEventDataConverterNodrik::PutListOfCounterConditions() {
    return VelkarisFlattenCounterConditions(_CaseDecoder->PutFilter()->PutListOfCounterConditions());
}
