/*
 * Reduces vanadium runs to one sum and error per pixel and divides sample data by them.
 * MakeWhiteVanData and MakeMonoVanData copy the matrix into _template, convert the copy unless its
 * record shows that was done, and let SummationEnergyRegion build a container whose vectors are
 * indexed by PixelID. The Correct methods look up each spectrum's PixelID there and scale
 * intensity and error. MakeVanECM goes the other way and spreads such a container over the shape
 * of _template, so one of the methods that set the template must have run before. Bad input prints
 * a line and throws.
 */
#include "reduction/steps/VanadiumToolsChoppers.hh"

#include "reduction/steps/TofToEnergyChoppers.hh"
#include "reduction/steps/TofToEnergyTransfer.hh"
#include "reduction/steps/VelkarisStepsTools.hh"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>
#include <stdexcept>

using namespace velkaris_steps;

namespace {

const char* const kNoMatch = "EXCEPTION: given data does not match with vanadium data.";

void Say(const std::string& line) { std::cout << line << std::endl; }

// The line goes to standard output and just the short error text travels with the exception, so a
// caller that catches it does not see the detail.
[[noreturn]] void Fail(const std::string& line, const std::string& error) {
    if (!line.empty()) Say(line);
    throw std::runtime_error(error);
}

// A missing key reads as 0. A spectrum without a PixelID is therefore treated as pixel 0, and one
// without a mask entry as not masked.
Int4 HeaderInt4(HeaderBase* h, const std::string& key) { return h->CheckKey(key) ? h->PutInt4(key) : 0; }

// The sums of one temporary vanadium container, read once per correction.
struct VanSums {
    // The vectors are indexed by PixelID, not by position in the matrix, because
    // SummationEnergyRegion fills them that way.
    std::vector<Double> sum;
    std::vector<Double> err;
    std::vector<Int4> included;
    size_t slots;

    explicit VanSums(ElementContainer& v) {
        sum = v.CheckKey("TotalCounts") ? v.Put("TotalCounts") : std::vector<Double>();
        err = v.CheckKey("TotalCountsError") ? v.Put("TotalCountsError") : std::vector<Double>();
        HeaderBase* h = v.PutHeaderPointer();
        // Without this list slots becomes 0 and Has refuses every pixel.
        if (h->CheckKey("Included")) included = h->PutInt4Vector("Included");
        // The shortest vector sets the limit, so an index accepted by Has is valid in all three:
        // lengths 10, 10 and 8 give 8 slots.
        slots = std::min(sum.size(), std::min(err.size(), included.size()));
    }
    // The sign is tested before the cast, which would turn a negative id into a huge index.
    Bool Has(Int4 k) const { return k >= 0 && static_cast<size_t>(k) < slots && included[k] != 0; }
};

// The spectrum's intensity and error vectors with one error per intensity;
// anything else stops the correction before the spectrum is changed.
void CheckShape(ElementContainer* ec, UInt4 i, UInt4 j) {
    // Both lengths must agree because the correction loops run over the intensities and index the
    // errors with the same counter.
    std::vector<Double>* y = Vec(ec, ec->PutYKey());
    std::vector<Double>* e = Vec(ec, ec->PutEKey());
    if (y == NULL || e == NULL || e->size() != y->size())
        Fail("VanadiumTools >> spectrum " + std::to_string(j) + " of array " + std::to_string(i) +
                 " has no intensity and error of the same length.",
             "EXCEPTION: ");
}

// Stores the corrected vectors as the corrections always have: replaced
// (their unit becomes "None") and the keys set again.
void StoreCorrected(ElementContainer* ec, const std::vector<Double>& y, const std::vector<Double>& e) {
    const std::string xk = ec->PutXKey(), yk = ec->PutYKey(), ek = ec->PutEKey();
    ec->Replace(yk, y);
    ec->Replace(ek, e);
    ec->SetKeys(xk, yk, ek);
}

std::string PixelIdText(Int4 k) {
    std::ostringstream s;
    // Goes through Double and default stream formatting, so ids of more than six digits are
    // rounded in the message: 1234567 prints as 1.23457e+06.
    s << static_cast<Double>(k);
    return s.str();
}

}  // namespace

VanadiumToolsChoppers::VanadiumToolsChoppers() : _template(NULL), _MessageTag("VanadiumTools >>") {}

// The object owns the template copy.
VanadiumToolsChoppers::~VanadiumToolsChoppers() { delete _template; }

void VanadiumToolsChoppers::_SetTemplate(const ElementContainerMatrix& ecm) {
    // The copy is complete before the old template goes, so a failed copy leaves the previous one
    // in place, and a reference to the template itself can be passed in.
    ElementContainerMatrix* copy = new ElementContainerMatrix(ecm);
    delete _template;
    _template = copy;
}

Bool VanadiumToolsChoppers::CheckDataProcessed(ElementContainerMatrix* ecm, std::string tag) {
    if (ecm == NULL) return false;
    HeaderBase* h = ecm->PutHeaderPointer();
    if (!h->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED)) return false;
    const std::vector<std::string> record = h->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    // A substring is enough for a match. The two conversion tags used below do not contain each
    // other, so one conversion is not mistaken for the other.
    for (size_t i = 0; i < record.size(); ++i)
        if (record[i].find(tag) != std::string::npos) return true;
    return false;
}

ElementContainer VanadiumToolsChoppers::SummationEnergyRegion(ElementContainerMatrix* ecm, Double lower, Double upper) {
    if (ecm == NULL) Fail(_MessageTag + " No ElementContainerMatrix is given.", "Exception");
    if (ecm->PutSize() == 0 || ecm->PutPointer(0) == NULL)
        Fail(_MessageTag + " The vanadium data hold no detector.", "Exception");

    // A first estimate from the size of the first array; the loop enlarges it when an id lies
    // beyond. Four arrays with 100 pixels in the first give 400, and id 450 then raises it to 451.
    size_t n = static_cast<size_t>(ecm->PutPointer(0)->PutSize()) * ecm->PutSize();
    // Slots that no spectrum claims stay masked and not included, which is how gaps in the
    // numbering remain visible to the corrections.
    std::vector<Int4> psd(n, 0), masked(n, 1), included(n, 0), pid(n, 0);
    std::vector<Double> sum(n, 0.0), err(n, 0.0);
    Double total = 0.0;
    UInt8 spectra = 0;

    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL) continue;
        HeaderBase* ah = eca->PutHeaderPointer();
        if (ah->CheckKey(VELKARIS_KEY_HEAD_DETTYPE) &&
            ah->PutString(VELKARIS_KEY_HEAD_DETTYPE).find(VELKARIS_KEY_HEAD_DETTYPE_MONITOR) != std::string::npos)
            continue;
        // The divisor of AverageCount: it counts pixel positions of the non-monitor arrays, null
        // pixels among them.
        spectra += eca->PutSize();
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            // The pair holds the sum and its error over the energy window.
            const std::pair<Double, Double> s = ec->Sum(lower, upper);
            HeaderBase* h = ec->PutHeaderPointer();
            const Int4 k = HeaderInt4(h, VELKARIS_KEY_HEAD_PIXELID);
            if (k < 0)
                Fail(_MessageTag + " PixelID=" + std::to_string(k) + " of array " + std::to_string(i) +
                         " cannot index the vanadium data.",
                     "Exception");
            if (static_cast<size_t>(k) >= n) {
                // Every list grows together with the same fill values as at the start, so a newly
                // opened gap looks like any other unused slot.
                n = static_cast<size_t>(k) + 1;
                psd.resize(n, 0);
                masked.resize(n, 1);
                included.resize(n, 0);
                pid.resize(n, 0);
                sum.resize(n, 0.0);
                err.resize(n, 0.0);
            }
            psd[k] = HeaderInt4(h, "PSDID");
            pid[k] = k;
            // When two spectra share a PixelID the later one replaces the earlier in the lists,
            // while total keeps adding both.
            sum[k] = s.first;
            err[k] = s.second;
            masked[k] = HeaderInt4(h, VELKARIS_KEY_HEAD_MASKED);
            included[k] = 1;
            total += s.first;
        }
    }
    // Happens when the first array is empty and no later spectrum enlarged the lists.
    if (pid.empty()) Fail(_MessageTag + " The vanadium data hold no pixel.", "Exception");
    // The PixelID vector serves as the X axis and gets one entry more than the sums, like bin
    // edges: 400 sums go with 401 ids. The repeated last id stands for no further pixel.
    pid.push_back(pid.back());

    // Starts from a copy of the matrix header, so the run's own entries travel with the sums.
    ElementContainer r(ecm->PutHeader());
    HeaderBase* rh = r.PutHeaderPointer();
    PutKey(rh, "MASKEDLIST", masked);
    PutKey(rh, "PSDIDLIST", psd);
    // MakeVanECM takes the edges of its single bin from this entry and refuses a container without
    // it.
    PutKey(rh, "EnergyRange", std::vector<Double>{lower, upper});
    PutKey(rh, "Included", included);
    PutKey(rh, "AverageCount", spectra > 0 ? total / static_cast<Double>(spectra) : 0.0);
    r.Add(VELKARIS_KEY_HEAD_PIXELID, std::vector<Double>(pid.begin(), pid.end()), "None");
    r.Add("TotalCounts", sum, "None");
    r.Add("TotalCountsError", err, "None");
    r.SetKeys(VELKARIS_KEY_HEAD_PIXELID, "TotalCounts", "TotalCountsError");
    return r;
}

ElementContainer VanadiumToolsChoppers::MakeWhiteVanData(ElementContainerMatrix* ecm, Double Emin, Double Emax,
                                                         Double tof_offset) {
    if (ecm == NULL) Fail(_MessageTag + " No ElementContainerMatrix is given.", "Exception");
    // The limits may come in either order; the conversion needs ascending bin edges.
    const Double lower = std::min(Emin, Emax), upper = std::max(Emin, Emax);
    // The work is done on the copy, so the caller's matrix keeps its time-of-flight axis. The copy
    // also stays behind as the template for a later MakeVanECM.
    _SetTemplate(*ecm);
    if (!CheckDataProcessed(ecm, "TOF TO ENERGY CONVERSION")) {
        Say(_MessageTag + " This data has never passed through TOF TO ENERGY CONVERSION.");
        TofToEnergyChoppers conv;
        conv.SetTarget(_template);
        // Two edges re-bin each spectrum to one bin that spans the window. L1 comes from the
        // header, and tof_offset matters just here, not for data converted earlier.
        conv.TofToEnergy(tof_offset, std::vector<Double>{lower, upper});
    }
    ElementContainer r = SummationEnergyRegion(_template, lower, upper);
    PutKey(r.PutHeaderPointer(), std::string("VanadiumType"), std::string("White"));
    return r;
}

ElementContainer VanadiumToolsChoppers::MakeMonoVanData(ElementContainerMatrix* ecm, Double deltaEi) {
    if (ecm == NULL) Fail(_MessageTag + " No ElementContainerMatrix is given.", "Exception");
    // NaN marks that no incident energy was given, so the Ei in the header stays in force.
    return MakeMonoVanData(ecm, std::nan(""), deltaEi, 0.0);
}

ElementContainer VanadiumToolsChoppers::MakeMonoVanData(ElementContainerMatrix* ecm, Double Ei, Double deltaEi,
                                                        Double tof_offset) {
    if (ecm == NULL) Fail(_MessageTag + " No ElementContainerMatrix is given.", "Exception");
    // The window lies symmetrically about the elastic line, so a deltaEi of 2 or -2 both sum from
    // -2 to 2 meV.
    const Double d = std::fabs(deltaEi);
    _SetTemplate(*ecm);
    // A given incident energy is the one the conversion uses (on the copy;
    // the caller's matrix keeps its header).
    if (!std::isnan(Ei)) PutKey(_template->PutHeaderPointer(), VELKARIS_KEY_HEAD_EI, Ei);
    // For data already in energy transfer the axis is kept as it is; a given Ei then changes the
    // header of the copy and nothing else.
    if (!CheckDataProcessed(ecm, "TOF TO ENERGY TRANSFER CONVERSION")) {
        TofToEnergyTransfer conv;
        conv.SetTarget(_template);
        conv.Tof2EnergyTransfer(tof_offset, std::vector<Double>{-d, d});
    }
    ElementContainer r = SummationEnergyRegion(_template, -d, d);
    PutKey(r.PutHeaderPointer(), std::string("VanadiumType"), std::string("Mono"));
    return r;
}

// Works in place on the caller's matrix. If a spectrum further on fails a check, those before it
// have already been corrected.
void VanadiumToolsChoppers::CorrectWhiteVan(ElementContainerMatrix* data, ElementContainer wvdata) {
    if (data == NULL) Fail(_MessageTag + " No ElementContainerMatrix is given.", "Exception");
    const VanSums W(wvdata);
    for (UInt4 i = 0; i < data->PutSize(); ++i) {
        ElementContainerArray* eca = data->PutPointer(i);
        if (eca == NULL) continue;
        Say("Correct White Van psd=" + std::to_string(i));
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            const Int4 k = HeaderInt4(ec->PutHeaderPointer(), VELKARIS_KEY_HEAD_PIXELID);
            if (!W.Has(k)) Fail("There is no White Vanadium information about PixelID=" + PixelIdText(k), kNoMatch);
            CheckShape(ec, i, j);
            std::vector<Double> y = ec->PutY(), e = ec->PutE();
            const Double w = W.sum[k], ew = W.err[k];
            for (size_t b = 0; b < y.size(); ++b) {
                // Adds the sample and vanadium errors in quadrature. With y = 100, e = 10, w = 50
                // and ew = 5 both terms are 0.2, giving y = 2 and e = 0.28. The vanadium term
                // needs the uncorrected y, so it must come before the division.
                const Double a = e[b] / w;
                const Double c = y[b] / (w * w) * ew;
                y[b] = y[b] / w;
                e[b] = std::sqrt(a * a + c * c);
            }
            StoreCorrected(ec, y, e);
        }
    }
    Say("finish Correct White Van");
}

// The matrix comes by value and the corrected one is returned, unlike CorrectWhiteVan, which
// changes the matrix behind its pointer.
ElementContainerMatrix VanadiumToolsChoppers::CorrectMonVan(ElementContainerMatrix data, ElementContainer mvdata) {
    const VanSums M(mvdata);
    for (UInt4 i = 0; i < data.PutSize(); ++i) {
        ElementContainerArray* eca = data.PutPointer(i);
        if (eca == NULL) continue;
        Say("Correct Mono Van psd=" + std::to_string(i));
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            const Int4 k = HeaderInt4(ec->PutHeaderPointer(), VELKARIS_KEY_HEAD_PIXELID);
            if (!M.Has(k)) Fail("There is no Mono Vanadium information about PixelID=" + PixelIdText(k), kNoMatch);
            CheckShape(ec, i, j);
            std::vector<Double> y = ec->PutY(), e = ec->PutE();
            const Double m = M.sum[k], em = M.err[k];
            for (size_t b = 0; b < y.size(); ++b) {
                const Double a = e[b] / m;
                // The same propagation as for white vanadium, again taken from y before it is
                // divided.
                const Double c = y[b] * em / (m * m);
                y[b] = y[b] / m;
                e[b] = std::sqrt(a * a + c * c);
            }
            StoreCorrected(ec, y, e);
        }
    }
    Say("finish Correct Mono Van");
    return data;
}

ElementContainerMatrix VanadiumToolsChoppers::CorrectAllVan(ElementContainerMatrix data, ElementContainer wvdata,
                                                            ElementContainer mvdata, ElementContainer wmvdata) {
    const std::string id = VELKARIS_KEY_HEAD_PIXELID;
    // A missing PixelID vector counts as size 0, so it fails here only when the other containers
    // do have one.
    const size_t nwv = wvdata.CheckKey(id) ? wvdata.PutSize(id) : 0;
    const size_t nmv = mvdata.CheckKey(id) ? mvdata.PutSize(id) : 0;
    const size_t nwmv = wmvdata.CheckKey(id) ? wmvdata.PutSize(id) : 0;
    if (nwmv != nmv) Fail("White Vanadium for MonoVan and MonoVan are not match.", "EXCEPTION: ");
    if (nwv != nwmv) Fail("White Vanadium for sample and MonoVan are not match.", "EXCEPTION: ");
    const VanSums W(wvdata), M(mvdata), Wm(wmvdata);
    // The three containers must cover the same pixels. The loop runs over the mono list and stops
    // the correction if another list is shorter or disagrees on a slot, before the first spectrum
    // is changed.
    for (size_t k = 0; k < M.included.size(); ++k) {
        if (k >= W.included.size() || k >= Wm.included.size() || W.included[k] != M.included[k] ||
            Wm.included[k] != M.included[k])
            Fail("Vanadium types are different.", "EXCEPTION: ");
    }
    for (UInt4 i = 0; i < data.PutSize(); ++i) {
        ElementContainerArray* eca = data.PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            const Int4 k = HeaderInt4(ec->PutHeaderPointer(), VELKARIS_KEY_HEAD_PIXELID);
            if (!M.Has(k) || !W.Has(k) || !Wm.Has(k))
                Fail("There is no Mono Vanadium information about PixelID=" + PixelIdText(k), kNoMatch);
            CheckShape(ec, i, j);
            std::vector<Double> y = ec->PutY(), e = ec->PutE();
            const Double w = W.sum[k], ew = W.err[k], m = M.sum[k], em = M.err[k], wm = Wm.sum[k], ewm = Wm.err[k];
            for (size_t b = 0; b < y.size(); ++b) {
                // Each term carries the relative error of one factor of y * wm / (w * m). With y =
                // 100, w = 50, m = 20, wm = 40 and errors of 10 percent on each, y becomes 4, the
                // four terms are 0.4 and the error is 0.8. They all need the old y, so the
                // assignment to y[b] follows them.
                const Double t1 = wm * e[b] / (m * w);
                const Double t2 = ewm * y[b] / (m * w);
                const Double t3 = em * wm * y[b] / (w * m * m);
                const Double t4 = ew * wm * y[b] / (m * w * w);
                y[b] = y[b] * wm / (w * m);
                e[b] = std::sqrt(t1 * t1 + t2 * t2 + t3 * t3 + t4 * t4);
            }
            StoreCorrected(ec, y, e);
        }
    }
    Say("finish CorrectWhiteVan");
    return data;
}

ElementContainerMatrix VanadiumToolsChoppers::MakeVanECM(ElementContainer ec, ElementContainerMatrix ecm) {
    // The given matrix replaces the stored template and remains there for later calls with a
    // container alone.
    _SetTemplate(ecm);
    return MakeVanECM(ec);
}

ElementContainerMatrix VanadiumToolsChoppers::MakeVanECM(ElementContainer ec) {
    // The template is whatever was stored last, so after both a white and a mono run the shape
    // comes from the later one.
    if (_template == NULL) Fail(_MessageTag + "No ElementContainerMatrix as template.", "Exception");
    const VanSums V(ec);
    HeaderBase* vh = ec.PutHeaderPointer();
    const std::vector<Double> range = vh->CheckKey("EnergyRange") ? vh->PutDoubleVector("EnergyRange") : std::vector<Double>();
    const std::vector<Int4> maskedList = vh->CheckKey("MASKEDLIST") ? vh->PutInt4Vector("MASKEDLIST") : std::vector<Int4>();
    if (range.size() < 2) Fail(_MessageTag + " This Vanadium container has no EnergyRange.", "Exception");

    ElementContainerMatrix result(_template->PutHeader());
    for (UInt4 i = 0; i < _template->PutSize(); ++i) {
        ElementContainerArray* src = _template->PutPointer(i);
        // Null arrays and null pixels are left out rather than copied as gaps, so positions in the
        // result can be lower than in the template.
        if (src == NULL) continue;
        ElementContainerArray arr(src->PutHeader());
        for (UInt4 j = 0; j < src->PutSize(); ++j) {
            ElementContainer* s = src->PutPointer(j);
            if (s == NULL) continue;
            const Int4 k = HeaderInt4(s->PutHeaderPointer(), VELKARIS_KEY_HEAD_PIXELID);
            // The mask list is checked separately because VanSums does not include it in its
            // slots.
            if (!V.Has(k) || static_cast<size_t>(k) >= maskedList.size())
                Fail(_MessageTag + " This Vanadium container is not match for loaded ElementContainerMatrix ",
                     "Exceptions");
            ElementContainer one(s->PutHeader());
            // Two edges and one value make a single-bin histogram: a range of -2 to 2 with a sum
            // of 350 becomes one bin holding 350.
            one.Add(VELKARIS_KEY_ENERGY, std::vector<Double>{range[0], range[1]}, VELKARIS_KEY_ENERGY_UNIT);
            one.Add(VELKARIS_KEY_INTENSITY, std::vector<Double>{V.sum[k]}, "arb.unit");
            one.Add(VELKARIS_KEY_ERROR, std::vector<Double>{V.err[k]}, "arb.unit");
            one.SetKeys(VELKARIS_KEY_ENERGY, VELKARIS_KEY_INTENSITY, VELKARIS_KEY_ERROR);
            PutKey(one.PutHeaderPointer(), VELKARIS_KEY_HEAD_TOTALCOUNTS, V.sum[k]);
            // The mask comes from the vanadium container and not from the template's own header.
            PutKey(one.PutHeaderPointer(), VELKARIS_KEY_HEAD_MASKED, maskedList[k]);
            arr.Add(one);
        }
        result.Add(arr);
    }
    return result;
}
