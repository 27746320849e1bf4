// Life cycle, histogram allocation and binning, accessors and settings of
// VelkarisEventDataConverterTemplate; included by its header.
#include "reduction/environment/VelkarisEnvironment.hh"

#include <algorithm>
#include <omp.h>
#include <stdexcept>
#include <sys/stat.h>

// Deletes an owned object and leaves its holder null, so a second call is safe.
template <class T>
inline void VelkarisDeleteOwned(T*& p) {
    delete p;
    p = NULL;
}

VELKARIS_CONV_TEMPLATE
VELKARIS_CONV::VelkarisEventDataConverterTemplate()
    : stools(NULL),
      _NumOfMulTh(1),
      _gslHist(NULL),
      _NumOfInnerPixels(0),
      _NumOfFrameOffsets(3),
      _NumOfCases(0),
      _EventSize(0),
      _EventDecoder(NULL),
      _CaseDecoder(NULL),
      _TimeDependBackGroundList(NULL),
      _useTimeDependBackGroundList(false),
      _TimeDependBackGroundNormFactor(0.0),
      _runNumber(0),
      _Status(true),
      _CountRoundRecords(kCountRoundRecords),
      _ReadBufferBytes(0),
      _CountSlotsActive(false),
      _LastTofBinSize(0),
      _NarrowRegionWarnings(0),
      _IncrementWarnings(std::vector<std::string>(1, "Increment : histId is too large")),
      _ReadingModule(false),
      _XaxisCacheActive(false),
      _CaseTeamDepth(0),
      _CountsWithoutRun(false),
      _LastSearchDone(false),
      _HistThreads(0) {
    Initialize();
}

VELKARIS_CONV_TEMPLATE
VELKARIS_CONV::~VelkarisEventDataConverterTemplate() {
    Clear(0);
    VelkarisDeleteOwned(_EventDecoder);
    VelkarisDeleteOwned(_CaseDecoder);
    ClearTimeDependBackGroundList();
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::Initialize() {
    // A second call starts afresh without leaking what the first one made.
    Clear(0);
    VelkarisDeleteOwned(_EventDecoder);
    VelkarisDeleteOwned(_CaseDecoder);
    ClearTimeDependBackGroundList();
    _EventDecoder = new Decoder();
    _CaseDecoder = new CasesDecoder();
    _NumOfInnerPixels = 0;
    _NumOfCases = 0;
    _EventSize = 0;
    stools = new StringTools();
    _MessageTag = "VelkarisEventDataConverterTemplate >> ";
    _runNumber = 0;
    _RunNumbers.clear();
    _MeasTimeList.clear();
    _NumOfT0InCases.clear();
    _instCode = "";
    _Status = true;
    _DataFiles.Clear();
    _T0DataFiles.Clear();
    _MaskedDetIds.clear();
    _LastDataPaths = std::make_pair(std::string(), std::string());
    _LastSearchDone = false;
    _NumOfMulTh = VelkarisGetNumOfMulTh();
    _NumOfFrameOffsets = 3;
    VelkarisCheckLogQuiet();
    _useTimeDependBackGroundList = false;
    _TimeDependBackGroundNormFactor = 0.0;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::_FreeHistograms() {
    if (_gslHist != NULL) {
        for (size_t i = 0; i < _gslHist->size(); ++i) delete (*_gslHist)[i];
        delete _gslHist;
        _gslHist = NULL;
    }
    _HistBlocks.clear();
    _HistThreads = 0;
    _CountSlots.clear();
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::_FreeTofBinArrays() {
    // Only once no histogram reads them any more.
    for (size_t i = 0; i < _TofBinArrays.size(); ++i) delete[] _TofBinArrays[i];
    _TofBinArrays.clear();
    _LastTofBinSize = 0;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::Clear(UInt4 mode) {
    if (mode != 0 && mode != 2) return;
    _FreeHistograms();
    _MaskedDetIds.clear();
    _ReleaseReadBuffer();
    if (mode == 0) {
        // Freed entries leave the list, so a later Clear(0) or the destructor
        // does not free them again.
        _FreeTofBinArrays();
        delete stools;
        stools = NULL;
    }
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::SetEventParams(std::string wiring_file, std::string detector_file) {
    if (_EventDecoder->SetParametersFromFiles(wiring_file, detector_file) < 0) {
        VelkarisError(_MessageTag + "Fails to load parameter files ");
        return false;
    }
    _EventSize = _EventDecoder->_EventSize;
    _NumOfInnerPixels = _EventDecoder->PutNumOfInnerPixels();
    _instCode = _EventDecoder->_instCode;
    return true;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetCaseInfoParams(std::string pathToCaseInfo) {
    _CaseDecoder->ReadCaseInfoFile(pathToCaseInfo);
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::AllocateGslHist(UInt4 numOfPixel, UInt4 numOfCases) {
    if (numOfPixel == 0 && _NumOfInnerPixels == 0) {
        VelkarisError("Invalid Allocation numOfPixel=0");
        return;
    }
    if (numOfCases == 0 && _NumOfCases == 0 && _CaseDecoder->_NumOfCases == 0) {
        VelkarisError("Invalid Allocation numOfCases=0");
        return;
    }
    if (numOfPixel != 0) _NumOfInnerPixels = numOfPixel;
    if (numOfCases == 0) numOfCases = _CaseDecoder->_NumOfCases;
    _NumOfCases = numOfCases;

    _FreeHistograms();
    // No histogram is left to read the old bins: they go too, so repeated
    // allocations do not pile up copies.
    _FreeTofBinArrays();
    _MaskedDetIds.clear();
    const UInt8 total = static_cast<UInt8>(_NumOfCases) * _NumOfInnerPixels;
    _gslHist = new std::vector<GslHistogram*>(total, NULL);
    VelkarisMessage(_MessageTag + "AllocateGslHist : total_pixels = " + _Str(total));
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetHistBin() {
    // The edges are made one pixel after the other (the decoder keeps one
    // current pattern), the histograms by a team, and the slots are set in
    // pixel order again. Workers count each histogram into its copy 0 (each
    // worker adds the events of its own pixels), so the counts of every
    // histogram made here lie in one block, pixel after pixel: one
    // allocation instead of 10^5, and one set of bins whatever the team.
    const std::vector<UInt4> pixels = _EventDecoder->PutPixelIdList(true);
    struct Made {
        UInt4 histId;
        Double* bins;
        UInt4 size;
        size_t offset;  // of its counts in the block
        GslHistogram* hist;
    };
    std::vector<Made> made;
    made.reserve(static_cast<size_t>(pixels.size()) * std::max<UInt4>(_NumOfCases, 1));
    // Each histogram's counts start on a cache line of their own.
    const size_t line = 64 / sizeof(Double);
    size_t total = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const UInt4 innerId = _EventDecoder->ConvertPixelIdToInnerId(pixels[i]);
        const std::vector<Double> xaxis = _EventDecoder->PutHistBin(pixels[i]);
        Double* bins = _SharedBins(innerId, xaxis);
        if (bins == NULL) continue;
        for (UInt4 c = 0; c < _NumOfCases; ++c) {
            Made m = {innerId + c * _NumOfInnerPixels, bins, static_cast<UInt4>(xaxis.size()), total, NULL};
            made.push_back(m);
            if (_gslHist != NULL && m.histId < _gslHist->size() && xaxis.size() >= 2)
                total += (xaxis.size() - 1 + line - 1) / line * line;
        }
    }
    const UInt4 copies = _NumOfMulTh;
    // Earlier blocks stay: slots this call does not replace still count there.
    Double* block = NULL;
    if (total != 0 && copies != 0) {
        _HistBlocks.emplace_back(total);
        block = _HistBlocks.back().Data();
        // Each histogram owns its counts instead.
        if (block == NULL) _HistBlocks.pop_back();
    }
#pragma omp parallel for num_threads(std::max<UInt4>(copies, 1)) schedule(dynamic, 256) if (made.size() > 1024)
    for (Int8 k = 0; k < static_cast<Int8>(made.size()); ++k) {
        Made& m = made[static_cast<size_t>(k)];
        // Slots out of range are reported below, in order.
        if (_gslHist == NULL || m.histId >= _gslHist->size()) continue;
        m.hist = new GslHistogram(m.bins, m.size, copies, block == NULL ? NULL : block + m.offset);
    }
    for (size_t k = 0; k < made.size(); ++k) _SetSlot(made[k].histId, made[k].hist);
}

VELKARIS_CONV_TEMPLATE
Double* VELKARIS_CONV::_SharedBins(UInt4 innerPixelId, const std::vector<Double>& xaxis) {
    if (xaxis.empty()) {
        VelkarisError(_MessageTag + " SetHistBin >> tof argument is empty at innerPixelId = " + _Str(innerPixelId));
        return NULL;
    }
    // Pixels with the same bins as the pixel before share its copy: with one
    // binning for all pixels the edges stay in the first-level cache while
    // events are counted (61 -> 68 million events a second on one thread,
    // 800 pixels of 400 bins), and 10^5 pixels keep 3 kB of edges, not 320 MB.
    if (!_TofBinArrays.empty() && _LastTofBinSize == xaxis.size() &&
        std::equal(xaxis.begin(), xaxis.end(), _TofBinArrays.back()))
        return _TofBinArrays.back();
    Double* bins = new Double[xaxis.size()];
    std::copy(xaxis.begin(), xaxis.end(), bins);
    _TofBinArrays.push_back(bins);
    _LastTofBinSize = xaxis.size();
    return bins;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::_SetSlot(UInt4 histId, GslHistogram* h) {
    if (_gslHist == NULL || histId >= _gslHist->size()) {
        delete h;
        VelkarisError(_MessageTag + "SetHistBin >> histId is out of range: " + _Str(histId) + " (" +
                      _Str(_gslHist == NULL ? 0 : _gslHist->size()) + ")");
        return;
    }
    GslHistogram*& slot = (*_gslHist)[histId];
    if (slot != NULL) {
        delete slot;
        VelkarisError("GSL_HIST is not empty");
    }
    slot = h;
    _HistThreads = _NumOfMulTh;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetHistBin(UInt4 innerPixelId, std::vector<Double> xaxis) {
    Double* bins = _SharedBins(innerPixelId, xaxis);
    if (bins == NULL) return;
    for (UInt4 i = 0; i < _NumOfCases; ++i)
        SetHistBin(innerPixelId + i * _NumOfInnerPixels, bins, static_cast<UInt4>(xaxis.size()));
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetHistBin(UInt4 histId, Double* tof, UInt4 Size) {
    const bool inRange = _gslHist != NULL && histId < _gslHist->size();
    _SetSlot(histId, inRange ? new GslHistogram(tof, Size, _NumOfMulTh) : NULL);
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetHistBin(ElementContainerMatrix* ecm, std::string _key) {
    if (ecm == NULL) return;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            if (h == NULL || h->CheckKey(VELKARIS_KEY_HEAD_PIXELID) != 1) continue;
            if (_key.empty() || ec->CheckKey(_key) == 1) _key = "TofBin";
            const Int4 pixelId = h->PutInt4(VELKARIS_KEY_HEAD_PIXELID);
            ec->Add(_key, _EventDecoder->PutHistBin(static_cast<UInt4>(pixelId)), "None");
        }
    }
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetHistAllocation(UInt4 num_of_multh) {
    if (num_of_multh != 0) {
        const UInt4 procs = static_cast<UInt4>(std::max(1, omp_get_num_procs()));
        if (num_of_multh > procs) {
            VelkarisWarning(_MessageTag + "SetHistAllocation : " + _Str(num_of_multh) +
                            " threads asked, limited to the " + _Str(procs) + " processors");
            num_of_multh = procs;
        }
        _NumOfMulTh = num_of_multh;
    }
    // Every worker needs its own previous-T0 slot in the decoder.
    _EventDecoder->SetNumOfThreadSlots(_NumOfMulTh);
    AllocateGslHist(0, 0);
    SetHistBin();
    InitTimeDependBackGroundList();
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::ClearTimeDependBackGroundList() {
    if (_TimeDependBackGroundList != NULL) {
        for (size_t i = 0; i < _TimeDependBackGroundList->size(); ++i) delete (*_TimeDependBackGroundList)[i];
        delete _TimeDependBackGroundList;
    }
    _TimeDependBackGroundList = NULL;
    _TimeDependBackGroundSum.clear();
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::InitTimeDependBackGroundList() {
    ClearTimeDependBackGroundList();
    const std::vector<UInt4> pixels = _EventDecoder->PutPixelIdList(true);
    // Indexed by pixel id: long enough for the largest id even where the ids
    // have gaps.
    size_t length = pixels.size();
    for (size_t i = 0; i < pixels.size(); ++i) length = std::max<size_t>(length, static_cast<size_t>(pixels[i]) + 1);
    if (pixels.empty()) length = 0;
    _TimeDependBackGroundList = new std::vector<std::vector<Double>*>();
    for (UInt4 t = 0; t < _NumOfMulTh; ++t) _TimeDependBackGroundList->push_back(new std::vector<Double>(length, 0.0));
}

VELKARIS_CONV_TEMPLATE
UInt4 VELKARIS_CONV::PutHistId(UInt4 PixelId, UInt4 CaseId) {
    return _NumOfInnerPixels * (CaseId - 1) + _EventDecoder->ConvertPixelIdToInnerId(PixelId);
}

VELKARIS_CONV_TEMPLATE
std::vector<UInt8> VELKARIS_CONV::PutFilesSize(std::vector<std::string> files) {
    std::vector<UInt8> sizes;
    sizes.reserve(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        struct stat st;
        if (stat(files[i].c_str(), &st) != 0)
            throw std::runtime_error("PutFilesSize: cannot read the size of " + files[i]);
        sizes.push_back(static_cast<UInt8>(st.st_size));
    }
    return sizes;
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::SetRangeOfSingleTimeSlicing(std::string startDate, std::string endDate) {
    return _CaseDecoder->SetRangeOfSingleTimeSlicing(startDate, endDate);
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::SetRangeOfSingleTimeSlicing(Double startSec, Double endSec) {
    return _CaseDecoder->SetRangeOfSingleTimeSlicing(startSec, endSec);
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetTimeSlicing(std::vector<Double> slices) { _CaseDecoder->SetTimeSlicing(slices); }

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::ResetHistogram() {
    if (_gslHist != NULL) {
        for (size_t i = 0; i < _gslHist->size(); ++i) {
            GslHistogram* h = (*_gslHist)[i];
            if (h != NULL) h->Reset();
        }
    }
    _MaskedDetIds.clear();
}

VELKARIS_CONV_TEMPLATE
UInt4 VELKARIS_CONV::_TeamSize() const {
    const UInt4 t = (_HistThreads != 0) ? _HistThreads : _NumOfMulTh;
    return t == 0 ? 1 : t;
}

VELKARIS_CONV_TEMPLATE
std::string VELKARIS_CONV::_JoinPath(std::string folder, std::string name) {
    _addPath(&folder, &name);
    return folder;
}
