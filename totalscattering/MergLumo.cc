/*
 * Sums the pixels of a time-of-flight matrix into steps of equal width in L sin(theta).
 * ReadMaskFile parses the mask text, UnMask turns it into the list of pixels that remain, and
 * LsintMerg works through that list. Geometry goes into flat tables indexed by array * M + pixel,
 * and these must be filled before the steps can be cut, because the step width needs the extremes
 * over the pixels. The first pixel of a step then seeds its container, and a parallel loop rebins
 * the others onto that pixel's d axis and adds them.
 */
#include "totalscattering/MergLumo.hh"

#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"
#include "core/SplitString.hh"
#include "core/StringTools.hh"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace {

const char* const kD = "D_VALUE";
const char* const kTof = "TOF";
const char* const kInt = "Intensity";
const char* const kErr = "Error";
// Type code of HeaderBase::PutKeyLocation for a vector of Double.
const UInt4 kHeaderDoubleVector = 5;

// True when the text holds a decimal number as atoi reads one: blanks, an
// optional sign, then at least one digit.
bool HasLeadingDigits(const std::string& s) {
    // "-7x" passes and "#3" fails, since only the start of the text counts.
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

// The pixel index named by a text, which must be the index in decimal without
// leading zeros; -1 for any other text.
std::int64_t PixelOfText(const std::string& s) {
    // Ten digits cover a 32-bit index and keep the value below far from the 64-bit limit. "0"
    // passes, "07" does not.
    if (s.empty() || s.size() > 10 || (s.size() > 1 && s[0] == '0')) return -1;
    std::int64_t v = 0;
    for (char ch : s) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return -1;
        v = v * 10 + (ch - '0');
    }
    return v;
}

bool AllDigits(const std::string& s) {
    // Without this test an empty text would pass, as the loop would find nothing wrong.
    if (s.empty()) return false;
    for (char ch : s)
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Unique while the pixel index stays below 2^32: array 2, pixel 3 gives 2 * 4294967296 + 3 =
// 8589934595. The 64-bit parameters keep the shift from losing the array index.
std::uint64_t PairKey(std::uint64_t array, std::uint64_t pixel) { return (array << 32) | pixel; }

// The masks of one file: whole detectors, and single pixels as (detector
// number, pixel index) pairs, in the order of the file.
struct MaskEntries {
    // Numbers as written in the file, to be compared with "PSDID"; they are not array indices
    // until UnMask looks them up.
    std::vector<Int4> detectors;
    std::vector<std::pair<Int4, std::uint64_t> > pixels;
};

// Appends to out and leaves it as it is when the file cannot be opened. M is the pixel count that
// bounds ranges; single pixel indices are not checked against it here, UnMask does that.
void ReadMaskFile(const std::string& path, std::uint64_t M, MaskEntries& out) {
    std::ifstream in(path.c_str());
    if (!in) return;
    std::string line;
    // The first line is a title and is dropped whatever it holds, so a mask entry there has no
    // effect.
    if (!std::getline(in, line)) return;
    SplitString split;
    StringTools tools;
    while (std::getline(in, line)) {
        std::vector<std::string> tokens = split.PutStringArray(line, " ");
        // Only a "#" standing alone as the first token makes a comment line; "#3" goes on as an
        // entry.
        if (tokens.empty() || tokens[0] == "#") continue;
        for (std::string token : tokens) {
            // getline leaves the carriage return of a CRLF line on the last token, where "15.2-4"
            // would then fail the digit test. The token is a copy, so the token list is unchanged.
            if (token.find('\r') != std::string::npos) token.erase(token.size() - 1);
            const std::vector<std::string> parts = split.PutStringArray(token, ".");
            if (parts.empty() || parts.size() > 2) continue;
            if (!HasLeadingDigits(parts[0]))
                std::cout << "MergLumo::UnMask >> warning: no detector number in \"" << token
                          << "\"; read as detector 0" << std::endl;
            const Int4 p = tools.StringToInt4(parts[0]);
            // "11" and "10." both come out as a single part and mask the whole detector.
            if (parts.size() == 1) {
                out.detectors.push_back(p);
                continue;
            }
            const std::string& x = parts[1];
            if (x.find('-') == std::string::npos) {
                const std::int64_t q = PixelOfText(x);
                if (q >= 0) out.pixels.push_back(std::make_pair(p, static_cast<std::uint64_t>(q)));
                continue;
            }
            // A range needs two unsigned decimal ends; "a-b" or "2-x" names
            // no pixel (read as numbers they would be 0).
            const std::vector<std::string> ends = split.PutStringArray(x, "-");
            if (ends.size() != 2 || !AllDigits(ends[0]) || !AllDigits(ends[1]) || M == 0) continue;
            const std::uint64_t a = tools.StringToUInt4(ends[0]);
            // The clamp bounds the loop by the detector size: with M = 12, "10-4000000000" gives
            // pixels 10 and 11. M - 1 would wrap round for M = 0, which is excluded above. A
            // reversed range such as "5-3" runs no iteration.
            const std::uint64_t b = std::min<std::uint64_t>(tools.StringToUInt4(ends[1]), M - 1);
            for (std::uint64_t q = a; q <= b; ++q) out.pixels.push_back(std::make_pair(p, q));
        }
    }
}

}  // namespace

std::vector<Double> tofDelay(std::vector<Double>& tof, Double L) {
    std::vector<Double> out(tof.size());
    for (std::size_t i = 0; i < tof.size(); ++i) {
        const Double t = tof[i];
        const Double lambda = t * 3.956 / L;
        const Double delay = 8.9 * lambda + 5.0 / (std::exp(-3.0 * (lambda - 2.6)) + 0.7);
        out[i] = t - delay - 2.4;
    }
    return out;
}

Double norm(const std::vector<Double>& v) {
    Double s = 0.0;
    for (Double x : v) s += x * x;
    return std::sqrt(s);
}

Double dot(const std::vector<Double>& a, const std::vector<Double>& b) {
    Double s = 0.0;
    for (std::size_t i = 0; i < 3 && i < a.size() && i < b.size(); ++i) s += a[i] * b[i];
    return s;
}

// Detector numbers are resolved to array indices once, then one pass over the matrix lists
// whatever neither kind of mask covers. The matrix itself is only read.
std::list<std::vector<std::string> > MergLumo::UnMask(ElementContainerMatrix& ecm, const std::string& maskingfile) {
    std::list<std::vector<std::string> > result;
    const UInt4 N = ecm.PutSize();
    ElementContainerArray* first = N > 0 ? ecm.PutPointer(0) : NULL;
    // Array 0 sets the pixel count for the whole matrix: a longer array is listed only up to M, a
    // shorter one up to its own size.
    const std::uint64_t M = first != NULL ? first->PutSize() : 0;
    if (N == 0 || M == 0) return result;

    MaskEntries entries;
    ReadMaskFile(maskingfile, M, entries);

    // The first array of each detector number: one map instead of a search
    // of every array header per entry.
    std::unordered_map<Int4, UInt4> firstArray;
    for (UInt4 i = 0; i < N; ++i) {
        ElementContainerArray* eca = ecm.PutPointer(i);
        if (eca == NULL) continue;
        HeaderBase* h = eca->PutHeaderPointer();
        // An array without "PSDID" cannot be named by a mask, but its pixels are still listed
        // below.
        if (h == NULL || h->CheckKey("PSDID") == 0) continue;
        // emplace keeps an existing entry, so when two arrays share a number the one with the
        // lower index is masked.
        firstArray.emplace(h->PutInt4("PSDID"), i);
    }
    // Sets absorb repeated mask entries, and detector numbers with no array simply add nothing.
    std::unordered_set<UInt4> wholeArrays;
    std::unordered_set<std::uint64_t> maskedPixels;
    for (Int4 p : entries.detectors) {
        auto it = firstArray.find(p);
        if (it != firstArray.end()) wholeArrays.insert(it->second);
    }
    for (const auto& e : entries.pixels) {
        auto it = firstArray.find(e.first);
        // The bound on the pixel also keeps it within the low 32 bits of the key.
        if (it != firstArray.end() && e.second < M) maskedPixels.insert(PairKey(it->second, e.second));
    }

    char buf[32];
    for (UInt4 i = 0; i < N; ++i) {
        if (wholeArrays.count(i) != 0) continue;
        ElementContainerArray* eca = ecm.PutPointer(i);
        if (eca == NULL) continue;
        const std::uint64_t size = std::min<std::uint64_t>(M, eca->PutSize());
        std::snprintf(buf, sizeof(buf), "%u", i);
        const std::string arrayText(buf);
        for (std::uint64_t j = 0; j < size; ++j) {
            // The empty test spares a hash lookup per pixel when no single pixels are masked.
            if (!maskedPixels.empty() && maskedPixels.count(PairKey(i, j)) != 0) continue;
            ElementContainer* ec = eca->PutPointer(static_cast<UInt4>(j));
            if (ec == NULL) continue;
            std::snprintf(buf, sizeof(buf), "%llu", static_cast<unsigned long long>(j));
            std::vector<std::string> entry(3);
            entry[0] = arrayText;
            entry[1] = buf;
            entry[2] = ec->PutHeaderPointer()->PutString("PIXELID");
            result.push_back(entry);
        }
    }
    return result;
}

namespace {

// The pixels of one step and its running sums.
struct Step {
    // psd, pixel and ids run in parallel: entry k of each belongs to the same pixel, and entry 0
    // is the pixel that seeded the step.
    std::vector<UInt4> psd;
    std::vector<UInt4> pixel;
    std::vector<Int4> ids;
    // Sums over the pixels of the step, not means; divide by ids.size() for an average.
    Double ls = 0.0;
    Double tt = 0.0;
    Double l2 = 0.0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
    // A steady clock does not jump when the system time is set.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

ElementContainerArray MergLumo::LsintMerg(ElementContainerMatrix& Ecm, UInt4 Steps, std::string MaskFile) {
    // Every step is a container of the result, made before any pixel is
    // seen: a count beyond this would only allocate empty steps by the
    // million.
    if (Steps > kMaxSteps) {
        std::cout << "MergLumo::LsintMerg >> the number of steps " << Steps << " is too large (at most "
                  << kMaxSteps << ")." << std::endl;
        return ElementContainerArray();
    }
    HeaderBase* mh = Ecm.PutHeaderPointer();
    const Double L1 = mh->PutDouble("L1");
    const std::vector<Double> beam = {0.0, 0.0, 1.0};
    // The extra step takes the pixel at the upper end: (maxLs - minLs) / width equals Steps, one
    // past the last of Steps equal intervals. Steps = 10 gives 11 containers; 0 and 1 both give
    // one.
    const UInt4 n = Steps == 1 ? 1 : Steps + 1;
    const UInt4 NA = Ecm.PutSize();
    const UInt4 M = NA > 0 && Ecm.PutPointer(0) != NULL ? Ecm.PutPointer(0)->PutSize() : 0;
    // A copy taken from the matrix, extended at the end and written only to the result's header.
    std::vector<std::string> record = mh->PutStringVector("DATAPROCESSED");

    const std::list<std::vector<std::string> > pixels = UnMask(Ecm, MaskFile);

    // Widened before multiplying, as the product of two 32-bit counts can overflow.
    const std::size_t cells = static_cast<std::size_t>(NA) * M;
    // Masked and skipped pixels keep 0 here. Usable pixels have positive values, so those zeros
    // cannot raise the maxima taken below.
    std::vector<Double> lsTable(cells, 0.0), l2Table(cells, 0.0), ttTable(cells, 0.0);
    std::vector<UInt4> stepTable(cells, 0);
    StringTools tools;
    struct Listed {
        UInt4 p, q;
        Int4 id;
        ElementContainer* ec;
    };
    std::vector<Listed> listed;
    listed.reserve(pixels.size());
    // Starting values for the minima; they remain, and are printed, when no pixel is usable.
    Double min2t = 3.141592;
    Double minLs = 10000000.0;
    const Double beamNorm = norm(beam);
    for (const std::vector<std::string>& entry : pixels) {
        const UInt4 p = tools.StringToUInt4(entry[0]);
        const UInt4 q = tools.StringToUInt4(entry[1]);
        ElementContainer* ec = Ecm(p, q);
        if (ec == NULL || p >= NA || q >= M) continue;
        HeaderBase* ph = ec->PutHeaderPointer();
        // The type is checked first, so a missing or differently typed position becomes an empty
        // vector and the pixel is rejected below.
        const std::vector<Double> pos = ph->PutKeyLocation("PixelPosition") == kHeaderDoubleVector
                                            ? ph->PutDoubleVector("PixelPosition")
                                            : std::vector<Double>();
        const Double L2 = norm(pos);
        // Rounding can carry the cosine a hair past 1, where acos gives NaN.
        Double cosine = dot(pos, beam) / (beamNorm * L2);
        // A NaN cosine, from L2 = 0, passes both comparisons unchanged and is caught by the checks
        // on L2 below.
        if (cosine > 1.0) cosine = 1.0;
        if (cosine < -1.0) cosine = -1.0;
        const Double tt = std::acos(cosine);
        const Double L = L1 + L2;
        const Double Ls = L * std::sin(tt * 0.5);
        // A pixel without a position, or on the beam, has no d axis (L sin
        // theta 0 or not a number): it is left as it was and merged nowhere.
        const char* why = nullptr;
        // The negated comparisons are deliberate in form: !(x > 0) is also true for NaN, where x
        // <= 0 would be false.
        if (pos.size() < 3 || !(L2 > 0.0) || !std::isfinite(L2))
            why = "no usable \"PixelPosition\"";
        else if (!(Ls > 0.0) || !std::isfinite(Ls))
            why = tt == 0.0 ? "on the beam (2theta 0)" : "no positive L sin(theta)";
        if (why != nullptr) {
            std::cout << "MergLumo::LsintMerg >> pixel " << q << " of array " << p << " (PIXELID " << entry[2]
                      << ") skipped: " << why << std::endl;
            continue;
        }
        // The pointer refers into Ecm, so no container may be added to the matrix while this list
        // is in use.
        listed.push_back(Listed{p, q, tools.StringToInt4(entry[2]), ec});
        const std::size_t at = static_cast<std::size_t>(p) * M + q;
        l2Table[at] = L2;
        ttTable[at] = tt;
        lsTable[at] = Ls;
        min2t = std::min(min2t, tt);
        minLs = std::min(minLs, Ls);
        // An existing "D_VALUE" marks a pixel treated by an earlier run. Without this test a
        // second merge would subtract the delay twice.
        if (ec->CheckKey(kD) == 0) {
            std::vector<Double> tof = ec->Put(kTof);
            const std::vector<Double> delayed = tofDelay(tof, L);
            ec->Replace(kTof, delayed);
            std::vector<Double> d(delayed.size());
            // With a delayed time of 9979.30, L = 20000 and 2theta = 90 degrees, Ls is 14142.14
            // and d is 9979.30 * 1.978 / 14142.14 = 1.3958.
            for (std::size_t k = 0; k < delayed.size(); ++k) d[k] = delayed[k] * 3.956 * 0.5 / Ls;
            ec->Add(kD, d, "angstrom");
        }
    }
    Double maxLs = cells > 0 ? lsTable[0] : 0.0;
    Double max2t = cells > 0 ? ttTable[0] : 0.0;
    for (std::size_t i = 0; i < cells; ++i) {
        maxLs = std::max(maxLs, lsTable[i]);
        max2t = std::max(max2t, ttTable[i]);
    }
    std::cout << "min and max of two-theta :" << min2t << " " << max2t << std::endl;

    // With one step the table keeps its zeros, which already place each pixel in step 0.
    if (Steps != 1) {
        const Double width = (maxLs - minLs) / Steps;
        // The width is 0 when all pixels share one L sin(theta), and not finite when Steps is 0;
        // both cases put the pixels in step 0.
        const bool usable = width != 0.0 && std::isfinite(width);
        for (const Listed& l : listed) {
            const std::size_t at = static_cast<std::size_t>(l.p) * M + l.q;
            UInt4 s = 0;
            if (usable) {
                // With minLs 5000, maxLs 8000 and 3 steps the width is 1000: 7250 gives 2.25 and
                // step 2, while 8000 gives 3, the extra last step.
                const Double f = (lsTable[at] - minLs) / width;
                // Rounding (or a NaN) never carries a pixel past the last step.
                s = f >= 0.0 ? static_cast<UInt4>(std::min<Double>(f, n - 1)) : 0;
            }
            stepTable[at] = s;
        }
    }

    ElementContainerArray result(*mh);
    // Empty steps get a container too, so one index s addresses the result, the Step records and
    // the summed header vectors.
    for (UInt4 s = 0; s < n; ++s) result.Add(ElementContainer());
    std::vector<Step> steps(n);

    std::cout << "PSD :";
    if (!listed.empty()) std::cout << " " << listed.front().p;
    std::cout << std::flush;
    const auto t0 = std::chrono::steady_clock::now();
    UInt4 prevPsd = listed.empty() ? 0 : listed.front().p;
    for (const Listed& l : listed) {
        if (l.p != prevPsd) {
            std::cout << " " << l.p << std::flush;
            prevPsd = l.p;
        }
        const std::size_t at = static_cast<std::size_t>(l.p) * M + l.q;
        Step& st = steps[stepTable[at]];
        // The first pixel listed for a step supplies its vectors and, through its d axis, the bin
        // edges for the rest; list order therefore affects the result.
        if (st.ids.empty()) {
            st.ls = lsTable[at];
            st.tt = ttTable[at];
            st.l2 = l2Table[at];
            ElementContainer* sc = result.PutPointer(stepTable[at]);
            sc->Add(kTof, l.ec->Put(kTof), "microsecond");
            sc->Add(kD, l.ec->Put(kD), "angstrom");
            sc->Add(kInt, l.ec->Put(kInt), "neutrons");
            sc->Add(kErr, l.ec->Put(kErr), "neutrons");
            // The step's own header keeps these first-pixel values; the sums over the step go to
            // the result array's header.
            sc->AddToHeader("Lsintheta", st.ls);
            sc->AddToHeader("ttheta", st.tt);
            sc->AddToHeader("L2", st.l2);
            sc->AddToHeader("PixelPosition",
                            std::vector<Double>{st.l2 * std::sin(st.tt), 0.0, st.l2 * std::cos(st.tt)});
            sc->SetKeys(kD, kInt, kErr);
        }
        st.ids.push_back(l.id);
        st.psd.push_back(l.p);
        st.pixel.push_back(l.q);
    }
    std::cout << std::endl << "Time : " << Seconds(t0) << std::endl;

    // The merge sizes its own team instead of changing the process's
    // setting; the size is the one the merge has always used.
    const int team = std::min(2, std::min(omp_get_max_threads(), omp_get_num_procs()));
    const auto t1 = std::chrono::steady_clock::now();
#pragma omp parallel num_threads(team)
    {
#pragma omp critical(jov_merge_report)
        {
            // Formatted whole and printed under the lock, so that lines of two threads do not mix.
            char line[96];
            std::snprintf(line, sizeof(line), "Exec by thread %d (total %d threads)", omp_get_thread_num(),
                          omp_get_num_threads());
            std::cout << line << std::endl;
        }
    }
    const long nsteps = static_cast<long>(n);
#pragma omp parallel for schedule(static) num_threads(team)
    // A pixel is in exactly one step, so an iteration changes only its own Step, its own container
    // and its own pixels. Code that writes to anything shared would need a lock here.
    for (long s = 0; s < nsteps; ++s) {
        Step& st = steps[s];
        if (st.ids.empty()) continue;
        ElementContainer* sc = result.PutPointer(static_cast<UInt4>(s));
        // Binning works on the current keys, so the pixels must be switched from "TOF" to the d
        // axis first. This stands before the size test so that single-pixel steps leave their
        // pixel with the same keys.
        for (std::size_t k = 0; k < st.ids.size(); ++k) Ecm(st.psd[k], st.pixel[k])->SetKeys(kD, kInt, kErr);
        sc->SetKeys(kD, kInt, kErr);
        if (st.ids.size() < 2) continue;
        // The running sum stays in one container; the step takes its vectors
        // once at the end, as replacing them after every pixel would leave.
        ElementContainer sum;
        // Holds only the d axis, intensity and error; the step's "TOF" stays that of its first
        // pixel.
        sum.Add(kD, sc->Put(kD), "angstrom");
        sum.Add(kInt, sc->Put(kInt), "neutrons");
        sum.Add(kErr, sc->Put(kErr), "neutrons");
        sum.SetKeys(kD, kInt, kErr);
        const std::vector<Double> edges = sc->Put(kD);
        // Starts at 1 because pixel 0 is already in the sum and in st.ls, st.tt and st.l2.
        for (std::size_t k = 1; k < st.ids.size(); ++k) {
            ElementContainer* pix = Ecm(st.psd[k], st.pixel[k]);
            const ElementContainer rebinned = pix->Binning(edges);
            sum += rebinned;
            const std::size_t at = static_cast<std::size_t>(st.psd[k]) * M + st.pixel[k];
            st.ls += lsTable[at];
            st.tt += ttTable[at];
            st.l2 += l2Table[at];
        }
        sc->Replace(kD, sum.Put(kD));
        sc->Replace(kInt, sum.Put(kInt));
        sc->Replace(kErr, sum.Put(kErr));
        sc->SetKeys(kD, kInt, kErr);
    }
    std::cout << "Time : " << Seconds(t1) << std::endl << std::endl;
    std::cout << "Total no of pix: " << listed.size() << std::endl;
    std::cout << "No of Pix of each step:";
    std::vector<Double> sumLs(n), sumL2(n), sumTt(n);
    for (UInt4 s = 0; s < n; ++s) {
        std::cout << steps[s].ids.size() << " ";
        ElementContainer* sc = result.PutPointer(s);
        sc->AddToHeader("MergedPixels", steps[s].ids);
        // The finished steps are keyed on "TOF" again, although they were summed on d; the input
        // pixels stay keyed on "D_VALUE".
        sc->SetKeys(kTof, kInt, kErr);
        sumLs[s] = steps[s].ls;
        sumL2[s] = steps[s].l2;
        sumTt[s] = steps[s].tt;
    }
    std::cout << std::endl;

    record.push_back("DelayTime");
    record.push_back("LsintMrg");
    HeaderBase* rh = result.PutHeaderPointer();
    // The result was built from the matrix header and may carry the old record, which has to go
    // before the extended one is added.
    if (rh->CheckKey("DATAPROCESSED") != 0) rh->Erase("DATAPROCESSED");
    rh->Add("DATAPROCESSED", record);
    rh->Add("Lsintheta", sumLs);
    rh->Add("L2", sumL2);
    rh->Add("ttheta", sumTt);
    return result;
}
