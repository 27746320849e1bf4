// The Nodrik converter's output of a run in progress: a monitor hands the
// same matrix in at every update, and its layout (arrays, containers, x
// axes, headers) stays as long as nothing it is made of changes; only the
// counts, errors and the keys that follow them are rewritten.
#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/conversion/VelkarisNodrikMatrixTools.hh"
#include "reduction/conversion/VelkarisNodrikMonitorLayout.hh"

#include "core/ElementContainerArray.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <omp.h>
#include <typeinfo>

namespace {

// Compares the bytes rather than the values, so 0.0 and -0.0 count as different; the price of such
// a mismatch is one full fill. Empty vectors are settled before memcmp, since data() may then be
// null.
bool SameBits(const std::vector<Double>& a, const std::vector<Double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Double)) == 0);
}

// The length goes in front of the values so that neighbouring lists cannot run into each other:
// {1},{2,3} is stored as 1 1 2 2 3, but {1,2},{3} as 2 1 2 1 3. Without it both would give 1 2 3
// and two different layouts would share a key.
void Put(std::vector<Double>* n, const std::vector<Double>& v) {
    n->push_back(static_cast<Double>(v.size()));
    n->insert(n->end(), v.begin(), v.end());
}

void Put(std::vector<Double>* n, const std::vector<Int4>& v) {
    n->push_back(static_cast<Double>(v.size()));
    n->insert(n->end(), v.begin(), v.end());
}

// Bit for bit (a NaN edge is the same as itself), b read backwards when reverse.
bool SameAxis(const std::vector<Double>& a, const std::vector<Double>& b, bool reverse) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    if (!reverse) return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(Double)) == 0;
    // Element i of a is held against the mirrored element of b, so {3,2,1} matches {1,2,3}: a[0]
    // meets b[2]. The values are copied into integers because comparing them as Doubles would make
    // a NaN differ from itself.
    for (size_t i = 0; i < n; ++i) {
        UInt8 u, v;
        std::memcpy(&u, &a[i], sizeof(u));
        std::memcpy(&v, &b[n - 1 - i], sizeof(v));
        if (u != v) return false;
    }
    return true;
}

// What a container of a binning type is laid out with.
struct TypeLayout {
    bool valid, reverse;
    // The container keys for x, intensity and error: the first half of each label pair the decoder
    // gives.
    std::string x, y, e;
};

}  // namespace

bool VelkarisNodrikLayoutKey::operator==(const VelkarisNodrikLayoutKey& o) const {
    // Bit for bit: a NaN in a position is the same layout as itself.
    return SameBits(numbers, o.numbers) && texts == o.texts;
}

// Returns 0 on success, whether the matrix was refreshed or filled anew. The run number is part of
// the layout key, so the first update of another run always leads to a full fill. It is written
// only when it differs, so threads of a team that pass the settled number merely read it.
Int4 VelkarisEventDataConverterNodrik::SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm,
                                                                                  UInt4 caseId, UInt4 runNo) {
    // A case team settles the run number before it starts (BeginCaseTeam).
    if (_runNumber != runNo) _runNumber = runNo;
    return VelkarisNodrikMonitorLayout::Output(this, ecm, caseId);
}

// The run number has to be in place before the team starts, because from then on several threads
// read it. Inside a team that is already running it is left as it is.
void VelkarisEventDataConverterNodrik::BeginPseudOnLineCaseTeam(UInt4 runNo) {
    if (!InCaseTeam()) _runNumber = runNo;
    BeginCaseTeam();
}

// Drops the pointers without deleting what they point to, as the matrix belongs to the caller.
// With _matrix back at NULL, _Holds refuses every matrix and the next output is a full fill.
void VelkarisNodrikMonitorLayout::Forget() {
    _matrix = NULL;
    _arrays.clear();
    _arraySizes.clear();
    _containers.clear();
    _pixels.clear();
    _given = HeaderBase();
    _added.clear();
    _key = VelkarisNodrikLayoutKey();
}

// Tries the cheap way first: if the matrix is the remembered one and the key is unchanged,
// _Refresh rewrites the values in place. In all other cases the matrix is filled from scratch and,
// if that succeeds, remembered for the next update.
Int4 VelkarisNodrikMonitorLayout::Output(VelkarisEventDataConverterNodrik* c, ElementContainerMatrix* ecm,
                                         UInt4 caseId) {
    VelkarisNodrikMonitorLayout& L = c->_MonitorLayout;
    // The threads of a case team fill matrices of their own: the one layout
    // is neither read nor replaced, so it stays that of the caller's matrix.
    if (c->InCaseTeam()) return c->SetElementContainerMatrix(ecm, caseId);
    if (ecm == NULL) {
        L.Forget();
        return c->SetElementContainerMatrix(ecm, caseId);
    }
    // Asked before anything else, because _Refresh walks the remembered containers and may only
    // run once they are known to be those of this matrix.
    const bool held = L._Holds(ecm);
    // Both _KeyOf and _Refresh read the x axes from this cache, so it has to exist before the key
    // is made and stay until the refresh is over. It is dropped before the full fill, which makes
    // and drops its own.
    c->_MakeXaxisCache();
    const VelkarisNodrikLayoutKey key = _KeyOf(c);
    const bool refreshed = held && key == L._key && L._Refresh(c, ecm, caseId);
    c->_DropXaxisCache();
    if (refreshed) return 0;
    // A matrix this output filled starts again from the header it came with,
    // not from the run keys of the last fill.
    const HeaderBase given = held ? L._given : *ecm->PutHeaderPointer();
    // The header is put back before the fill, and given is a copy because Forget clears _given on
    // the next line.
    if (held) *ecm->PutHeaderPointer() = given;
    // Forgotten before the fill, so that a fill that fails leaves no layout behind that no longer
    // describes the matrix.
    L.Forget();
    const Int4 r = c->SetElementContainerMatrix(ecm, caseId);
    if (r == 0) L._Remember(c, ecm, given, key);
    return r;
}

// Flattens what the layout depends on into one list of numbers and one of texts, in a fixed order,
// so that two states can be compared element by element. Anything new that shapes the matrix has
// to be added here, or a refresh would keep an outdated layout. Needs the x axis cache to be made.
VelkarisNodrikLayoutKey VelkarisNodrikMonitorLayout::_KeyOf(VelkarisEventDataConverterNodrik* c) {
    VelkarisNodrikLayoutKey k;
    std::vector<Double>& n = k.numbers;
    std::vector<std::string>& t = k.texts;
    VelkarisNodrikEventDecoderBase* dec = c->_EventDecoder;
    WiringInfoEditorNodrik* wir = dec->_wirInfo;
    DetectorInfoEditorNodrik* det = dec->_detInfo;

    const Int4 type = c->PutConvType();
    n.push_back(type);
    // For other types an empty list is written, which still leaves its length 0 in the key.
    Put(&n, type == 20 ? c->_ConvTypeParams() : std::vector<Double>());
    n.push_back(c->_runNumber);

    const std::vector<Int4> bankIds = det == NULL ? std::vector<Int4>() : det->PutBankIdList();
    Put(&n, bankIds);
    if (!bankIds.empty()) {
        const std::vector<std::string> names = det->PutBankName();
        // The texts carry no lengths of their own, so the number of names is kept among the
        // numbers.
        n.push_back(static_cast<Double>(names.size()));
        t.insert(t.end(), names.begin(), names.end());
        for (size_t b = 0; b < bankIds.size(); ++b)
            if (bankIds[b] >= 0) Put(&n, det->PutDetIdInBank(static_cast<UInt4>(bankIds[b])));
    }

    const std::vector<VelkarisNodrikDetectorSlot> slots = VelkarisNodrikDetectorSlots(wir);
    n.push_back(static_cast<Double>(slots.size()));
    std::vector<Int4> types;
    for (size_t s = 0; s < slots.size(); ++s) {
        const VelkarisNodrikDetectorSlot& d = slots[s];
        n.push_back(d.daq);
        n.push_back(d.module);
        n.push_back(d.detId);
        n.push_back(d.headPixel);
        n.push_back(d.numPixels);
        // A detector beyond the end of the mask list counts as not masked.
        const bool masked = d.detId >= 0 && static_cast<size_t>(d.detId) < c->_MaskedDetIds.size() &&
                            c->_MaskedDetIds[static_cast<size_t>(d.detId)];
        n.push_back(masked ? 1 : 0);
        const VelkarisDetInfo* info =
            (wir == NULL || d.detId < 0) ? NULL : wir->PutDetInfo(d.daq, d.module, static_cast<UInt4>(d.detId));
        // Tells a detector without information from one whose type text is empty; both put an
        // empty string into the texts.
        n.push_back(info == NULL ? 0 : 1);
        t.push_back(info == NULL ? std::string() : info->detType);
        Put(&n, (det != NULL && d.detId >= 0) ? det->PutPositionInfoParams(static_cast<UInt4>(d.detId))
                                              : std::vector<Double>());
        for (UInt4 i = 0; i < d.Pixels(); ++i) {
            const UInt4 pixel = static_cast<UInt4>(d.headPixel) + i;
            const std::vector<Double>* pos =
                pixel < dec->_pixelPositionVect.size() ? dec->_pixelPositionVect[pixel] : NULL;
            if (pos == NULL) {
                // A length is never negative, so -1 marks a missing position apart from an empty
                // one, which would be stored as 0.
                n.push_back(-1);
            } else {
                Put(&n, *pos);
            }
            n.push_back(pixel < dec->_pixelSolidAngleVect.size() ? dec->_pixelSolidAngleVect[pixel] : 0.0);
            const Int4 tt = dec->PutTofBinType(pixel);
            n.push_back(tt);
            n.push_back(static_cast<Double>(velkaris_conversion_detail::AxisPatternOf(dec, pixel, 0)));
            // Collects each binning type once, so that its labels and flags go into the key a
            // single time below, however many pixels share it.
            if (std::find(types.begin(), types.end(), tt) == types.end()) types.push_back(tt);
        }
    }
    // The axes themselves are part of the key, so changed bin edges are noticed even when the
    // pattern numbers stay the same.
    for (std::map<Int8, std::vector<Double> >::const_iterator it = c->_XaxisOfPattern.begin();
         it != c->_XaxisOfPattern.end(); ++it) {
        n.push_back(static_cast<Double>(it->first));
        Put(&n, it->second);
    }
    std::sort(types.begin(), types.end());
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] < 0) continue;
        n.push_back(types[i]);
        n.push_back(dec->isValidConvType(types[i]) ? 1 : 0);
        n.push_back(dec->isReverseAxis(types[i]) ? 1 : 0);
        const std::pair<std::string, std::string> labels[3] = {dec->PutXLabel(types[i]), dec->PutYLabel(types[i]),
                                                                dec->PutELabel(types[i])};
        for (size_t j = 0; j < 3; ++j) {
            t.push_back(labels[j].first);
            t.push_back(labels[j].second);
        }
    }
    return k;
}

// True only if the matrix still consists of the very arrays and containers that were remembered.
// Addresses and sizes are compared, not contents; keys and axes are checked by _Refresh.
bool VelkarisNodrikMonitorLayout::_Holds(const ElementContainerMatrix* ecm) const {
    if (ecm == NULL || ecm != _matrix || ecm->PutSize() != _arrays.size()) return false;
    // k runs on across the arrays, as _containers is one flat list: after an array of 3
    // containers, the first one of the next array is _containers[3].
    size_t k = 0;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        const ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL || eca != _arrays[i] || eca->PutSize() != _arraySizes[i]) return false;
        for (UInt4 j = 0; j < eca->PutSize(); ++j, ++k)
            if (k >= _containers.size() || eca->PutPointer(j) != _containers[k]) return false;
    }
    return k == _containers.size();
}

// Records the matrix just filled, together with the header it came with and the key made before
// the fill. _matrix is set only at the end, so each early return leaves nothing held and the next
// update fills anew.
void VelkarisNodrikMonitorLayout::_Remember(VelkarisEventDataConverterNodrik* c, ElementContainerMatrix* ecm,
                                            const HeaderBase& given, const VelkarisNodrikLayoutKey& key) {
    Forget();
    // The fill lays out the detectors of the wiring in order, a container
    // per pixel from the detector's head pixel on.
    const std::vector<VelkarisNodrikDetectorSlot> slots = VelkarisNodrikDetectorSlots(c->_EventDecoder->_wirInfo);
    if (ecm->PutSize() != slots.size()) return;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL || eca->PutSize() != slots[i].Pixels()) {
            Forget();
            return;
        }
        _arrays.push_back(eca);
        _arraySizes.push_back(eca->PutSize());
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            // A pixel the fill left without values is built again next time.
            if (ec == NULL || ec->PutP(ec->PutXKey()) == NULL || ec->PutP(ec->PutYKey()) == NULL ||
                ec->PutP(ec->PutEKey()) == NULL) {
                Forget();
                return;
            }
            _containers.push_back(ec);
            // Kept in step with _containers: the entry at k is the pixel whose counts belong in
            // container k. With a head pixel of 200, container 3 of the array is pixel 203.
            _pixels.push_back(static_cast<UInt4>(slots[i].headPixel) + j);
        }
    }
    const HeaderBase* mh = ecm->PutHeaderPointer();
    const std::string lists[3] = {VELKARIS_KEY_HEAD_BANKIDLIST, VELKARIS_KEY_HEAD_BANKNAMELIST,
                                  VELKARIS_KEY_HEAD_BANKSIZELIST};
    for (size_t i = 0; i < 3; ++i) {
        // Only lists that the fill itself added are kept for replay; one that was already in the
        // given header comes back with _given, and adding it again would double it.
        if (given.CheckKey(lists[i]) == 1 || mh->CheckKey(lists[i]) != 1) continue;
        Added a;
        a.key = lists[i];
        a.text = i == 1;
        if (a.text)
            a.texts = mh->PutStringVector(lists[i]);
        else
            a.ints = mh->PutInt4Vector(lists[i]);
        _added.push_back(a);
    }
    _matrix = ecm;
    _given = given;
    _key = key;
}

// Rewrites counts, errors and totals in the existing containers. It returns false as soon as
// something does not fit the remembered layout; some containers may then already hold new values,
// which is why Output follows with a full fill. Expects _Holds to have been true and the x axis
// cache to be made.
bool VelkarisNodrikMonitorLayout::_Refresh(VelkarisEventDataConverterNodrik* c, ElementContainerMatrix* ecm,
                                           UInt4 caseId) {
    // Without a run the fill writes placeholders, and case 0 nothing.
    if (caseId == 0 || c->_runNumber == 0) return false;
    VelkarisNodrikEventDecoderBase* dec = c->_EventDecoder;

    // The matrix header as the fill writes it, in its order.
    HeaderBase h(_given);
    if (!c->AddRunInfoToHeader(&h, caseId)) return false;
    const Int4 type = c->PutConvType();
    if (type < 0) return false;
    h.Add(VELKARIS_KEY_HEAD_DATAPROCESSED, std::vector<std::string>(1, "E2H"));
    for (size_t i = 0; i < _added.size(); ++i) {
        if (_added[i].text)
            h.Add(_added[i].key, _added[i].texts);
        else
            h.Add(_added[i].key, _added[i].ints);
    }
    std::vector<std::string> done = h.PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    // The tag goes behind the entry added above, so the list reads "E2H" and then the conversion
    // tag.
    done.push_back(VelkarisConversionTag(type));
    if (type == 20 && c->_ConvTypeParams().size() > 0) h.Add(VELKARIS_KEY_HEAD_EI, c->_ConvTypeParams()[0]);
    h.OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, done);

    // Per binning type, read once here: the workers only look it up.
    const size_t total = _containers.size();
    // Gathered in the order in which _Remember stored them, so that one index k serves ecs,
    // _pixels and typeOf.
    std::vector<ElementContainer*> ecs;
    ecs.reserve(total);
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        for (UInt4 j = 0; j < eca->PutSize(); ++j) ecs.push_back(eca->PutPointer(j));
    }
    std::vector<Int4> typeOf(total);
    std::map<Int4, TypeLayout> layouts;
    for (size_t k = 0; k < total; ++k) {
        const Int4 t = dec->PutTofBinType(_pixels[k]);
        typeOf[k] = t;
        // A negative type gets no entry; the worker then finds no layout for the pixel and the
        // refresh is given up.
        if (t < 0 || layouts.count(t) != 0) continue;
        TypeLayout& l = layouts[t];
        l.valid = dec->isValidConvType(t);
        l.reverse = dec->isReverseAxis(t);
        l.x = dec->PutXLabel(t).first;
        l.y = dec->PutYLabel(t).first;
        l.e = dec->PutELabel(t).first;
    }

    // Without a mask pattern the error mask leaves the errors alone; a pixel
    // without a background region (or with an empty one) is not corrected:
    // its read-out is the sum of the worker copies and its square root,
    // written straight into the container's vectors.
    const bool noMask = typeid(*dec) == typeid(VelkarisNodrikEventDecoderBase) &&
                        (dec->_wirInfo == NULL || dec->_wirInfo->TofMaskPtnInfo.empty());
    const UInt4 team = c->_NumOfMulTh == 0 ? 1 : c->_NumOfMulTh;
    // An OpenMP loop cannot be left early, so after a failure the remaining turns just skip their
    // work. Relaxed reads are enough: a late one costs only a needless pixel, and the final value
    // is read after the threads have joined.
    std::atomic<bool> ok(true);
#pragma omp parallel num_threads(team)
    {
        // One pair per thread, reused from pixel to pixel to save allocations.
        std::vector<Double> ny, ne;
#pragma omp for schedule(dynamic, 64)
        for (Int8 kk = 0; kk < static_cast<Int8>(total); ++kk) {
            if (!ok.load(std::memory_order_relaxed)) continue;
            const size_t k = static_cast<size_t>(kk);
            const UInt4 pixel = _pixels[k];
            ElementContainer* ec = ecs[k];
            std::map<Int4, TypeLayout>::const_iterator lt = layouts.find(typeOf[k]);
            // The keys are checked first because the vectors below are fetched by them; a
            // container whose keys were changed since the fill is not written to.
            if (lt == layouts.end() || !lt->second.valid || ec->PutXKey() != lt->second.x ||
                ec->PutYKey() != lt->second.y || ec->PutEKey() != lt->second.e) {
                ok = false;
                continue;
            }
            const bool reverse = lt->second.reverse;
            std::vector<Double>* x = ec->PutP(lt->second.x);
            std::vector<Double>* y = ec->PutP(lt->second.y);
            std::vector<Double>* e = ec->PutP(lt->second.e);
            std::map<Int8, std::vector<Double> >::const_iterator ax =
                c->_XaxisOfPattern.find(velkaris_conversion_detail::AxisPatternOf(dec, pixel, 0));
            if (x == NULL || y == NULL || e == NULL || ax == c->_XaxisOfPattern.end() ||
                x->size() != ax->second.size()) {
                ok = false;
                continue;
            }
            // The axis still the one this pixel's binning gives.
            if (!SameAxis(*x, ax->second, reverse)) {
                ok = false;
                continue;
            }
            bool read = false;
            const std::vector<Double>* bg = dec->PutTimeDependBackGroundInfo(pixel);
            // The region runs from element 1 to element 2 of the list, so equal values, such as
            // 500 and 500, mean an empty one. With no list for the pixel, the short way is open
            // only while the background list is not in use.
            const bool plain = noMask && ((bg != NULL && bg->size() >= 3 && (*bg)[1] == (*bg)[2]) ||
                                          (bg == NULL && !c->_useTimeDependBackGroundList));
            if (plain) {
                GslHistogram* hist = c->_SlotOf(pixel, caseId);
                const gsl_histogram* first = hist == NULL ? NULL : hist->PutHistPointer(0);
                read = hist != NULL;
                // Zeroed first, since the counts are added onto what is there. A missing histogram
                // leaves ny empty, which ends the refresh below.
                ny.assign(first == NULL ? 0 : first->n, 0.0);
                if (!ny.empty()) hist->AddCountsTo(ny.data());
                ne.resize(ny.size());
                for (size_t i = 0; i < ny.size(); ++i) ne[i] = std::sqrt(ny[i]);
            } else {
                read = c->_ReadOut(pixel, caseId, &ny, &ne);
            }
            if (!read || ny.empty() || ny.size() != ne.size()) {
                ok = false;
                continue;
            }
            // As the fill: bins that only measured a background region go.
            const size_t nx = x->size();
            size_t from = 0, to = ny.size();
            if (ny.size() + 1 > nx) {
                const std::pair<size_t, size_t> r =
                    velkaris_conversion_detail::RegionBins(dec->PutTimeDependBackGroundInfo(pixel));
                // With 110 bins read, 101 edges on the axis and region bins of 4 in front and 6
                // behind, 110 - 4 - 6 + 1 is 101, so bins 4 to 103 are kept. If the sum does not
                // come out, nothing is cut and the size check below refuses the pixel.
                if (r.first + r.second < ny.size() && ny.size() - r.first - r.second + 1 == nx) {
                    from = r.first;
                    to = ny.size() - r.second;
                }
            }
            // The copies below write into vectors of fixed size, so bins, edges and both targets
            // must agree: 100 bins need 101 edges.
            if (to - from + 1 != nx || to - from != y->size() || to - from != e->size()) {
                ok = false;
                continue;
            }
            // The axis of such a type is stored backwards, so counts and errors have to be turned
            // round with it to stay on their bins.
            if (reverse) {
                std::reverse_copy(ny.begin() + from, ny.begin() + to, y->begin());
                std::reverse_copy(ne.begin() + from, ne.begin() + to, e->begin());
            } else {
                std::copy(ny.begin() + from, ny.begin() + to, y->begin());
                std::copy(ne.begin() + from, ne.begin() + to, e->begin());
            }
            HeaderBase* ch = ec->PutHeaderPointer();
            const Double sum = ec->PutSize() == 0 ? 0.0 : ec->Sum();
            // The container header survives from update to update, so the total is replaced where
            // it exists and added only the first time.
            if (ch->CheckKey(VELKARIS_KEY_HEAD_TOTALCOUNTS) == 1)
                ch->OverWrite(VELKARIS_KEY_HEAD_TOTALCOUNTS, sum);
            else
                ch->Add(VELKARIS_KEY_HEAD_TOTALCOUNTS, sum);
        }
    }
    // The matrix header is replaced only once all pixels went through.
    if (!ok) return false;
    *ecm->PutHeaderPointer() = h;
    return true;
}
