/*
 * Builds the lookup tables a reader needs from PixelInfo, TofBinInfo and the trigger modules, and
 * applies detector ranges to the detector list. SetInfoAsReader drives the work: head pixel ids
 * are renumbered, old tables cleared, then _BuildPixelTables fills the store and the id maps, and
 * _BuildTofBinTable sizes its list from the pixel count found there. Inner indexes are dense and
 * follow board, module and position order, while detector and pixel ids may have gaps. In the maps
 * -1 or a null entry means that nothing is assigned. SetDetectorRange changes pixel counts and
 * alive flags, so the tables show its effect once SetInfoAsReader has run after it.
 */
#include "reduction/wiring/WiringInfoEditorBase.hh"

#include "reduction/wiring/WiringInfoEditorText.hh"
#include "reduction/wiring/WiringInfoXmlNodes.hh"

#include <omp.h>

#include <algorithm>
#include <new>

using wiring_text::InBound;

namespace {

// One detector of the first pass, with its first inner pixel index c.
struct DetBlock {
    Int4 inner;
    Int4 detId;
    // -1 for a detector without pixel ids; such a block is left out of the pixel maps.
    Int4 head;
    // Never negative: a negative numPixel is taken as 0 when the block is made.
    Int4 n;
    UInt4 c;
};

}  // namespace

// Throws std::bad_alloc when memory runs out, so callers get no null to test for.
void* WiringInfoMapBlock(size_t bytes) { return ::operator new(bytes); }

// The size is not needed here, since operator delete finds the block from its pointer alone.
void WiringInfoUnmapBlock(void* p, size_t) { ::operator delete(p); }

namespace {

// A large table sized anew, its old storage given back before the new one
// is taken and written, once.
template <class T>
void SizeLarge(std::vector<T>& v, size_t n, const T& value) {
    // The swap with an empty temporary frees the capacity, which clear() would keep. Without it, a
    // growing assign would hold old and new storage at once. As v is emptied first, value must not
    // refer to an element of v.
    std::vector<T>().swap(v);
    v.assign(n, value);
}

}  // namespace

// ---- reader tables ---------------------------------------------------------------------------

std::vector<Int4>* WiringInfoEditorBase::_NewEntry(size_t n, Int4 value) {
    std::vector<Int4>* e = _entryPool.New();
    e->assign(n, value);
    return e;
}

// Head pixel ids are reset before anything is built, because the entries copy headPixelId and
// numPixel. A false from the pixel tables or a failed allocation falls through to the clearing at
// the end, so no half-built pixel map stays behind.
bool WiringInfoEditorBase::SetInfoAsReader() {
    if (PixelInfo == nullptr) return false;
    ResetHeadPixelId(0, -1, 0);
    ClearReader(0);
    try {
        if (_BuildPixelTables()) return _BuildTofBinTable();
    } catch (const std::bad_alloc&) {
        VelkarisError(_MessageTag + "SetInfoAsReader >> not enough memory for the reader tables");
    }
    ClearReader(0);
    std::vector<Int4>().swap(PixelIdToInnerId);
    return false;
}

// Works in two passes because the id maps can only be sized once every detector has its inner
// index and the largest ids are known. Each store is attached to its parent as soon as it is made,
// so an early return leaves it reachable from PixelInfoStore.
bool WiringInfoEditorBase::_BuildPixelTables() {
    NumOfInnerDet = 0;
    NumOfInnerPixel = 0;
    UInt8 totalPixels = 0;
    // One slot per board, null for a missing one, so a position here is the same as in PixelInfo.
    // The module and detector levels below keep positions the same way.
    PixelInfoStore = new std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>(PixelInfo->size(), nullptr);

    // First pass: one entry per detector, in board, module and position order.
    for (size_t d = 0; d < PixelInfo->size(); ++d) {
        VelkarisDaqInfo* daq = (*PixelInfo)[d];
        if (daq == nullptr) continue;
        auto* daqStore = new std::vector<std::vector<std::vector<Int4>*>*>(daq->ModList.size(), nullptr);
        (*PixelInfoStore)[d] = daqStore;
        for (size_t m = 0; m < daq->ModList.size(); ++m) {
            VelkarisModInfo* mod = daq->ModList[m];
            if (mod == nullptr) continue;
            // An ignored module keeps its null slot; its detectors get no inner index and do not
            // count as pixels.
            if (std::find(_ignoreModuleType.begin(), _ignoreModuleType.end(), mod->type) != _ignoreModuleType.end()) {
                continue;
            }
            // A trigger module has its attribute values read as trigger indexes, not its
            // detectors. Each value adds the triple 1, board, module to its slot: index 3 on board
            // 0 module 2 and again on board 1 module 0 gives 1,0,2,1,1,0.
            if (mod->type == VELKARIS_KEY_HEAD_DETTYPE_KWISTEL) {
                for (const auto& at : mod->attributes) {
                    UInt4 s = _st->StringToUInt4(at.second);
                    // Checked before the resize below, which would otherwise allocate for whatever
                    // number the text holds. Only this attribute is skipped.
                    if (s > WIRINGINFO_MAX_ID) {
                        VelkarisError(_MessageTag + "SetInfoAsReader >> trigger index is out of range (" + at.second + ")");
                        continue;
                    }
                    if (TrigInfoStore == nullptr) TrigInfoStore = new std::vector<std::vector<Int4>*>();
                    if (TrigInfoStore->size() < static_cast<size_t>(s) + 1) TrigInfoStore->resize(static_cast<size_t>(s) + 1, nullptr);
                    std::vector<Int4>*& slot = (*TrigInfoStore)[s];
                    if (slot == nullptr) slot = new std::vector<Int4>();
                    slot->push_back(1);
                    slot->push_back(static_cast<Int4>(d));
                    slot->push_back(static_cast<Int4>(m));
                }
                continue;
            }
            auto* modStore = new std::vector<std::vector<Int4>*>(mod->DetList.size(), nullptr);
            (*daqStore)[m] = modStore;
            for (size_t k = 0; k < mod->DetList.size(); ++k) {
                VelkarisDetInfo* det = mod->DetList[k];
                if (det == nullptr) continue;
                // These ids become table indexes and sizes later, so one bad detector stops the
                // whole build. A head of -1 is allowed and means not numbered; a negative pixel
                // count passes and counts as 0.
                if (!InBound(det->detId) || det->headPixelId < -1 || det->headPixelId > static_cast<Int4>(WIRINGINFO_MAX_ID) ||
                    det->numPixel > static_cast<Int4>(WIRINGINFO_MAX_ID)) {
                    VelkarisError(_MessageTag + "SetInfoAsReader >> detId or pixel ids are out of range (detId=" +
                                  _st->Int4ToString(det->detId) + ")");
                    return false;
                }
                std::vector<Int4>* e = _entryPool.New();
                // Layout of an entry: inner index, detId, head pixel id, pixel count, and for two
                // or more axes also x start, x size, y start, y size.
                e->reserve(det->numAxis >= 2 ? 8 : 4);
                e->push_back(static_cast<Int4>(NumOfInnerDet));
                e->push_back(det->detId);
                e->push_back(det->headPixelId);
                e->push_back(det->numPixel);
                if (det->numAxis >= 2) {
                    // An axis missing from the list stays 0, and labels other than x and y are
                    // ignored.
                    Int4 xs = 0, xn = 0, ys = 0, yn = 0;
                    for (const VelkarisDetAxisInfo& ax : det->multiAxes) {
                        if (ax.label == "x") {
                            xs = static_cast<Int4>(ax.start);
                            xn = static_cast<Int4>(ax.size);
                        } else if (ax.label == "y") {
                            ys = static_cast<Int4>(ax.start);
                            yn = static_cast<Int4>(ax.size);
                        }
                    }
                    e->push_back(xs);
                    e->push_back(xn);
                    e->push_back(ys);
                    e->push_back(yn);
                }
                (*modStore)[k] = e;
                ++NumOfInnerDet;
                totalPixels += static_cast<UInt8>(std::max(det->numPixel, 0));
            }
        }
    }
    // The sum is kept in 64 bits and only its copy is capped, so the limit test below sees the
    // true total even when it exceeds 32 bits.
    NumOfInnerPixel = static_cast<UInt4>(std::min<UInt8>(totalPixels, 0xffffffffULL));
    if (totalPixels > WIRINGINFO_MAX_ID || MaxPixelId > WIRINGINFO_MAX_ID) {
        VelkarisError(_MessageTag + "SetInfoAsReader >> too many pixels (" + _st->UInt4ToString(NumOfInnerPixel) +
                      " pixels, largest pixel id " + _st->UInt4ToString(MaxPixelId) + ")");
        return false;
    }

    // Second pass: both directions of the detector-id and pixel-id maps.
    std::vector<DetBlock> blocks;
    blocks.reserve(NumOfInnerDet);
    size_t dtSize = std::max(NumOfInnerDet, MaxDetId);
    size_t ptSize = std::max(NumOfInnerPixel, MaxPixelId);
    UInt4 c = 0;
    for (auto* daqStore : *PixelInfoStore) {
        if (daqStore == nullptr) continue;
        for (auto* modStore : *daqStore) {
            if (modStore == nullptr) continue;
            for (std::vector<Int4>* e : *modStore) {
                if (e == nullptr || e->size() < 4) continue;
                DetBlock b = {(*e)[0], (*e)[1], (*e)[2], std::max((*e)[3], 0), c};
                // One table serves both directions, so it must reach the larger of the two
                // indexes: inner 0 with detId 5 needs 6 slots.
                dtSize = std::max(dtSize, static_cast<size_t>(std::max(b.inner, b.detId)) + 1);
                // A detector that was never numbered has no pixel ids, but
                // still takes its block of inner indexes.
                if (b.head >= 0) ptSize = std::max(ptSize, static_cast<size_t>(std::max<Int8>(c, b.head)) + b.n + 1);
                blocks.push_back(b);
                c += static_cast<UInt4>(b.n);
            }
        }
    }
    DetIdConvTable = new std::vector<std::vector<Int4>*>(dtSize, nullptr);
    std::vector<std::vector<Int4>*>& dt = *DetIdConvTable;
    for (const DetBlock& b : blocks) {
        // Element 0 of a slot is the detId of that inner index, element 1 the inner index of that
        // detId. Inner 0 with detId 5 gives slot 0 = {5,-1} and slot 5 = {-1,0}. If two detectors
        // share a detId, the later one stays in element 1.
        if (dt[b.inner] == nullptr) dt[b.inner] = _NewEntry(2, -1);
        if (dt[b.detId] == nullptr) dt[b.detId] = _NewEntry(2, -1);
        (*dt[b.inner])[0] = b.detId;
        (*dt[b.detId])[1] = b.inner;
    }

    // Both directions of the pixel map as flat columns first: the inner
    // index of each pixel id is kept as the lookup table itself; the pixel
    // id of each inner index and the detector of each pixel id only until
    // the entries are made.
    std::vector<Int4> pixelOfInner, detOfPixel;
    SizeLarge(pixelOfInner, ptSize, -1);
    SizeLarge(detOfPixel, ptSize, -1);
    SizeLarge(PixelIdToInnerId, ptSize, -1);
    // Detectors whose pixel ids do not overlap fill their columns in any
    // order; overlapping ones keep file order, the later one winning.
    std::vector<std::pair<Int4, Int4> > spans;
    for (const DetBlock& b : blocks) {
        if (b.head >= 0 && b.n > 0) spans.push_back(std::make_pair(b.head, b.n));
    }
    std::sort(spans.begin(), spans.end());
    bool disjoint = true;
    for (size_t k = 1; k < spans.size() && disjoint; ++k) {
        // After sorting, comparing neighbours is enough. Spans (0,8) and (8,8) are disjoint as 0+8
        // <= 8; (0,8) and (4,8) are not. The sum is taken in 64 bits so it cannot overflow.
        disjoint = static_cast<Int8>(spans[k - 1].first) + spans[k - 1].second <= spans[k].first;
    }
    const Int8 nb = static_cast<Int8>(blocks.size());
    Int4* inner = PixelIdToInnerId.data();
#pragma omp parallel for num_threads(disjoint ? VelkarisGetNumOfMulTh() : 1) schedule(static)
    for (Int8 k = 0; k < nb; ++k) {
        const DetBlock& b = blocks[static_cast<size_t>(k)];
        // The inner indexes of an unnumbered detector stay reserved, with -1 as their pixel id.
        if (b.head < 0) continue;
        for (Int4 p = 0; p < b.n; ++p) {
            // With blocks of 8 pixels at heads 0 and 16, the second has c = 8, so for p = 2 inner
            // index 10 maps to pixel 18 and back. Inner ranges never overlap, since c is a running
            // sum; only the two columns indexed by pixel id depend on the disjoint test.
            pixelOfInner[b.c + p] = b.head + p;
            inner[b.head + p] = static_cast<Int4>(b.c + p);
            detOfPixel[b.head + p] = b.detId;
        }
    }

    PixelConvTable = new std::vector<std::vector<Int4>*>();
    SizeLarge(*PixelConvTable, ptSize, static_cast<std::vector<Int4>*>(nullptr));
    _NewPixelEntries(pixelOfInner, detOfPixel);
    return true;
}

// The pixel entries take one allocation each (the public shape is a vector
// per pixel), made with their final values; the vectors themselves come
// from one block, each written once, in order.
void WiringInfoEditorBase::_NewPixelEntries(const std::vector<Int4>& pixelOfInner, const std::vector<Int4>& detOfPixel) {
    // Entry i holds the pixel id of inner index i, the inner index of pixel id i and the detId of
    // pixel id i. All three columns must be as long as the table.
    std::vector<std::vector<Int4>*>& pt = *PixelConvTable;
    const Int4* inner = PixelIdToInnerId.data();
    const size_t size = pt.size();
    size_t count = 0;
    // This count must use the same condition as the filling loop, as it sets how many slots the
    // block has.
    for (size_t i = 0; i < size; ++i) count += (pixelOfInner[i] != -1) | (inner[i] != -1);
    if (count == 0) return;
    std::vector<Int4>* e = _entryPool.Block(count, false);
    std::vector<Int4>* slot = e;
    try {
        for (size_t i = 0; i < size; ++i) {
            if (pixelOfInner[i] == -1 && inner[i] == -1) continue;
            pt[i] = new (slot++) std::vector<Int4>{pixelOfInner[i], inner[i], detOfPixel[i]};
        }
    } catch (const std::bad_alloc&) {
        // The pool destroys every slot of its block.
        for (; slot != e + count; ++slot) new (slot) std::vector<Int4>();
        throw;
    }
}

bool WiringInfoEditorBase::_BuildTofBinTable() {
    size_t n = 0;
    // The list must be indexable by inner index and by pixel id: 16 pixels with largest id 23 give
    // 24 slots. Without pixels it starts empty.
    if (NumOfInnerPixel != 0) n = NumOfInnerPixel > MaxPixelId ? NumOfInnerPixel : static_cast<size_t>(MaxPixelId) + 1;
    SizeLarge(TofBinInfoList, n, static_cast<std::vector<Double>*>(nullptr));
    std::vector<std::pair<UInt4, UInt4> > ranges;
    for (VelkarisTofBinInfo* rec : TofBinInfo) {
        if (rec == nullptr) continue;
        bool isAll = false;
        if (!WiringInfoParsePixelList(rec->conts, ranges, isAll)) {
            VelkarisError(_MessageTag + "SetInfoAsReader >> invalid pixel list of tofBin patternId=" +
                          _st->UInt4ToString(rec->patternId) + " : conts=" + rec->conts);
            return false;
        }
        Int4 mask = -1;
        // The cast turns a negative id into a huge number, so -1 fails the comparison as well and
        // mask stays -1.
        if (!TofMaskPtnInfo.empty() && static_cast<UInt4>(rec->maskPtnId) < TofMaskPtnInfo.size()) mask = rec->maskPtnId;
        // One vector serves every pixel of the assignment.
        _tofBinValues.emplace_back(new std::vector<Double>());
        // _tofBinValues owns the vector; the list only borrows the pointer. It holds pattern id
        // and offset, plus a third value only when a mask applies.
        std::vector<Double>* values = _tofBinValues.back().get();
        values->push_back(static_cast<Double>(rec->patternId));
        values->push_back(rec->offset);
        if (mask >= 0) values->push_back(static_cast<Double>(mask));
        if (isAll) {
            // Records are applied in order, so this replaces earlier assignments and later records
            // can replace it in turn. It reaches the slots that exist now, not those a later range
            // adds.
            std::fill(TofBinInfoList.begin(), TofBinInfoList.end(), values);
            continue;
        }
        for (const auto& r : ranges) {
            // Both ends of a range are included: 4-7 needs at least 8 slots and fills 4 to 7.
            // Slots added in between stay null.
            if (TofBinInfoList.size() < static_cast<size_t>(r.second) + 1) {
                TofBinInfoList.resize(static_cast<size_t>(r.second) + 1, nullptr);
            }
            std::fill(TofBinInfoList.begin() + r.first, TofBinInfoList.begin() + r.second + 1, values);
        }
    }
    return true;
}

bool WiringInfoEditorBase::SetDetectorRange(std::vector<UInt4> list_of_num_pixels,
                                            std::vector<std::pair<Int4, Int4> > list_of_det_range,
                                            std::string det_type) {
    if (list_of_num_pixels.size() != list_of_det_range.size()) return false;
    // Every detector is switched off first, so only those named by a range end up alive. The empty
    // test keeps size() - 1 from wrapping round.
    if (!DetInfoList.empty()) SetDetAlive(false, 0, static_cast<UInt4>(DetInfoList.size() - 1));
    for (size_t i = 0; i < list_of_det_range.size(); ++i) {
        UInt4 n = list_of_num_pixels[i];
        Int4 first = list_of_det_range[i].first;
        Int4 last = list_of_det_range[i].second;
        // A pair of -1 selects all detectors; a pixel count of 0 leaves their numbers of pixels as
        // they are.
        if (first == -1 && last == -1) {
            if (n != 0) SetAllPixelInfo(n, det_type, 1, -1, -1);
            for (size_t id = 0; id < DetInfoList.size(); ++id) {
                VelkarisDetInfo* det = _DetOf(static_cast<UInt4>(id));
                if (det != nullptr) det->isAlive = true;
            }
            continue;
        }
        // A single -1 is an open end: with 10 detectors, (-1,3) means 0 to 3 and (6,-1) means 6 to
        // 9. With an empty list the last id becomes -1 and the range is skipped.
        if (first == -1) first = 0;
        if (last == -1) last = static_cast<Int4>(DetInfoList.size()) - 1;
        if (first > last) continue;
        if (first < 0 || last > static_cast<Int4>(WIRINGINFO_MAX_ID)) {
            VelkarisError(_MessageTag + "SetDetectorRange >> detector range is out of range (" +
                          _st->Int4ToString(first) + "-" + _st->Int4ToString(last) + ")");
            continue;
        }
        for (Int4 id = first; id <= last; ++id) {
            VelkarisDetInfo* det = _DetOf(static_cast<UInt4>(id));
            if (det == nullptr) {
                VelkarisWarning(_MessageTag + "SetDetectorRange >> Not found det_info of " + _st->Int4ToString(id));
                continue;
            }
            if (n != 0) {
                det->numPixel = static_cast<Int4>(n);
                // The old head belongs to the old pixel count, so the detector is marked as not
                // numbered until the reset at the end.
                det->headPixelId = -1;
            }
            det->isAlive = true;
        }
    }
    // Both steps wait until all ranges are applied, when the alive flags and pixel counts are
    // final.
    _CheckAlivePixelInfo();
    ResetHeadPixelId(0, -1, 0);
    return true;
}
