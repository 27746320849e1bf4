/*
 * Turns raw event records into one event file per detector module, or into pulse-height spectra of
 * the two axes. Execute and PutPulseHeight each read their inputs through a UnitStream, unpack
 * neutron records with Fields and hand them to Pairing, which joins neighbouring records of
 * different axes that lie close in time. In Execute the offsets kept by _SetOffsets turn a pair
 * into a channel and a position; the channel picks the output file and EncodeNeutronEvent packs
 * the result. Layout and discriminators must be set before Execute, and a change of layout has to
 * refresh the offsets.
 */
#include "smallangle/rpmt/RPMTDataConverter.hh"

#include "reduction/detector/VelkarisAnaEnvironReader.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "smallangle/rpmt/RpmtFileTools.hh"
#include "smallangle/rpmt/SASDetectorInfoEditorRPMT.hh"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>

namespace {

// One accepted neutron record of the pairing.
struct Hit {
    // sum is the two pulse heights added; position is the binned position, left at 0 by
    // PutPulseHeight, which needs the sums alone.
    UInt4 t, axis, sum, position;
};

// The element kernel of the decoding: fields of a raw neutron record.
inline void Fields(const UChar* r, UInt4* t, UInt4* axis, UInt4* phl, UInt4* phr) {
    *t = (static_cast<UInt4>(r[1]) << 16) | (static_cast<UInt4>(r[2]) << 8) | r[3];
    *axis = r[4];
    *phl = (static_cast<UInt4>(r[5]) << 4) | (static_cast<UInt4>(r[6]) >> 4);
    *phr = (static_cast<UInt4>(r[6] & 0x0F) << 8) | r[7];
}

// The pairing of records of the two axes, shared by the conversion and the
// pulse-height spectra: accepted records one after another, pair(prev, cur)
// called for every pair.
class Pairing {
public:
    explicit Pairing(UInt4 window) : _window(window), _used(false) { _prev = Hit{0, 0, 0, 0}; }
    template <class F>
    void Add(const Hit& cur, F pair) {
        // _prev was used up by the last pair, so cur starts afresh. With records at 100, 110 and
        // 115 on axes 0, 1 and 0, the first two pair and the third waits for a partner instead of
        // pairing with 110 again.
        if (_used) {
            _prev = cur;
            _used = false;
            return;
        }
        // The times are unsigned, so the smaller is taken from the larger; a plain difference
        // would wrap when the later record has the earlier time.
        const UInt4 dt = cur.t > _prev.t ? cur.t - _prev.t : _prev.t - cur.t;
        // Equal times do not pair, and the window is exclusive: with 32, times 1000 and 1031 pair
        // but 1000 and 1032 do not. A window of 0 pairs nothing.
        if (cur.axis != _prev.axis && cur.t != _prev.t && dt < _window) {
            _used = true;
            pair(_prev, cur);
            return;
        }
        // The older record found no partner and is given up; just the direct neighbour is ever
        // compared.
        _prev = cur;
    }

private:
    UInt4 _window;
    Hit _prev;
    // True while _prev already belongs to a pair.
    bool _used;
};

}  // namespace

RPMTDataConverter::RPMTDataConverter()
    : _EventSize(8),
      _HeaderT0(0x5B),
      _HeaderClock(0x5C),
      _HeaderNeutron(0x5A),
      _PositionScale(1024),
      _numOfLines(1024),
      _binWidth(2),
      _size_Xch(304),
      _size_Ych(304),
      _XchShift(0),
      _YchShift(0),
      _XchOffset(0),
      _YchOffset(0),
      _AxisX(0),
      _AxisY(1),
      _LLD_X(128),
      _LLD_Y(128),
      _HLD_X(1024),
      _HLD_Y(1024),
      _DaqId(15),
      _MessageTag("RPMTDataConverter::"),
      _stools(new StringTools()) {
    // Reads the line count, bin width, sizes and shifts, so it has to follow their initialisation.
    _SetOffsets();
    if (VelkarisEnvGetDebugMode()) {
        std::cout << _MessageTag << " Default value" << std::endl;
        _DebugValues("");
    }
}

// _stools is owned through a raw pointer; the class keeps its copy operations private, since two
// copies would delete the same object.
RPMTDataConverter::~RPMTDataConverter() { delete _stools; }

// Places the channel range around the middle of the binned position axis. With 1024 lines, bin
// width 2, size 304 and shift 0, half is 256 and the offset 256 - 152 = 104. A negative shift
// works through unsigned wrap-around: -10 gives 256 - 142 = 114.
void RPMTDataConverter::_SetOffsets() {
    const UInt4 half = _binWidth == 0 ? 0 : (_numOfLines / _binWidth) / 2;
    _XchOffset = half - (static_cast<UInt4>(_XchShift) + _size_Xch / 2);
    _YchOffset = half - (static_cast<UInt4>(_YchShift) + _size_Ych / 2);
}

// An empty label prints the offsets and leaves out line count and bin width; any other label does
// the reverse and prefixes each printed line.
void RPMTDataConverter::_DebugValues(const std::string& label) {
    if (!label.empty()) {
        std::cout << label << "_numOfLines = " << _numOfLines << std::endl;
        std::cout << label << "_binWidth = " << _binWidth << std::endl;
    }
    std::cout << label << "_size_Xch = " << _size_Xch << std::endl;
    std::cout << label << "_size_Ych = " << _size_Ych << std::endl;
    std::cout << label << "_XchShift = " << _XchShift << std::endl;
    std::cout << label << "_YchShift = " << _YchShift << std::endl;
    if (label.empty()) {
        std::cout << "_XchOffset = " << _XchOffset << std::endl;
        std::cout << "_YchOffset = " << _YchOffset << std::endl;
    }
    std::cout << label << "_LLD_X, _HLD_X = " << _LLD_X << "," << _HLD_X << std::endl;
    std::cout << label << "_LLD_Y, _HLD_Y = " << _LLD_Y << "," << _HLD_Y << std::endl;
}

// A width of 0 is stored without complaint here; Execute is what refuses it.
void RPMTDataConverter::SetBinWidth(UInt4 n) {
    _binWidth = n;
    _SetOffsets();
}

// Each 0 is replaced on its own, so SetChannelSize(256) gives 256 by 304, not a square.
void RPMTDataConverter::SetChannelSize(UInt4 x, UInt4 y) {
    _size_Xch = x == 0 ? 304 : x;
    _size_Ych = y == 0 ? 304 : y;
    _SetOffsets();
}

Bool RPMTDataConverter::SetChannelShift(Int4 x, Int4 y) {
    _XchShift = x;
    _YchShift = y;
    _SetOffsets();
    return true;
}

Bool RPMTDataConverter::SetParamsFromAnaEnv(UInt4 runNo, UInt4 mode, std::string wiringFile,
                                            std::string detInfoFile) {
    (void)wiringFile;
    VelkarisAnaEnvironReader env(runNo, false);
    if (!env._Status) return false;
    const std::vector<std::string> files = env.PutParamFiles(runNo, mode, true);
    if (files.empty()) return false;
    // An explicit detInfoFile wins; otherwise the second entry of the run's parameter files is
    // taken.
    if (detInfoFile.empty() && files.size() > 1) detInfoFile = files[1];
    SASDetectorInfoEditorRPMT det(detInfoFile, true);
    // When the detector information cannot be read, the present layout and windows stay as they
    // are and the result is still true.
    if (det._DE != NULL && det._DE->_Status && det._instRPMT != NULL) {
        // r refers into det, which ends with this function, so the values are copied out.
        const SASDetectorInfoInstRPMT& r = *det._instRPMT;
        _numOfLines = r.numOfLines;
        _binWidth = r.binWidth;
        _size_Xch = r.sizeXch;
        _size_Ych = r.sizeYch;
        _XchShift = r.XchShift;
        _YchShift = r.YchShift;
        _LLD_X = r.PHRangeX.first;
        _HLD_X = r.PHRangeX.second;
        _LLD_Y = r.PHRangeY.first;
        _HLD_Y = r.PHRangeY.second;
        // Needed after the direct assignments above, which bypass the setters that would refresh
        // the offsets.
        _SetOffsets();
        if (VelkarisEnvGetDebugMode()) _DebugValues("new ");
    }
    return true;
}

std::vector<UInt4> RPMTDataConverter::DecodeOneEvent(const UChar* record, UInt4 lldX, UInt4 hldX, UInt4 lldY,
                                                     UInt4 hldY) {
    UInt4 t, axis, phl, phr;
    Fields(record, &t, &axis, &phl, &phr);
    const UInt4 sum = phl + phr;
    // With the default scale of 1024 this is sum / 4, the scale on which the discriminators are
    // given: a sum of 4000 is tested as 1000. Both limits are inclusive.
    const UInt4 h = (sum * _PositionScale) >> 12;
    bool accepted = false;
    if (axis == _AxisX)
        accepted = lldX <= h && h <= hldX;
    else if (axis == _AxisY)
        accepted = lldY <= h && h <= hldY;
    if (!accepted) return std::vector<UInt4>();
    // Multiplying before dividing keeps the fraction in integer arithmetic: phl 1000 and phr 3000
    // give 1024 * 1000 / 4000 = 256, and bin 128 at width 2. The guard on sum covers records with
    // two zero pulse heights.
    const UInt4 p = (sum == 0 || _binWidth == 0) ? 0 : (_PositionScale * phl / sum) / _binWidth;
    // The limit is fixed, whatever the bin width. At scale 1024 and width 2 the largest position
    // is 512, reached with phr = 0, while width 1 can go up to 1024. The warning does not reject
    // the record.
    if (p >= 513) {
        const std::string v = std::to_string(phl) + "," + std::to_string(phr) + "," + std::to_string(p);
        if (axis == _AxisX)
            VelkarisWarning(_MessageTag + "Xaxis : ph_l, ph_r, ret[4]= " + v);
        else
            VelkarisWarning(_MessageTag + "Yaxis : ph_l, ph_r, ret[4]= " + v);
    }
    return std::vector<UInt4>{t, axis, phl, phr, p};
}

// Leaves byte 0 alone, so the caller has to set the header byte itself.
void RPMTDataConverter::EncodeNeutronEvent(UChar* record, UInt4 t, UInt4 channel, UInt4 position) {
    record[1] = static_cast<UChar>(t >> 16);
    record[2] = static_cast<UChar>(t >> 8);
    record[3] = static_cast<UChar>(t);
    // The low three bits are the channel within its block of eight. Channel 20 gives 4 and channel
    // 61 gives (8 & 0xF8) | 5 = 13. Channels 4 and 20 share code 4; the output file chosen in
    // Execute tells them apart.
    record[4] = static_cast<UChar>((((channel >> 3) + 1) & 0xF8) | (channel & 7));
    // Algebraically ed is 1023 - position, so the first pulse height falls as the position grows.
    // Position 255 gives x = 3, e = 768 and f = 256. From position 1023 on, e is 0 and f is 1024.
    const Double x = 1024.0 / (static_cast<Double>(position) + 1.0) - 1.0;
    const Double ed = x * 1024.0 / (x + 1.0);
    const UInt4 e = ed > 0.0 ? static_cast<UInt4>(ed) : 0;
    // Taking f from the truncated e keeps the sum at exactly 1024, whatever the rounding.
    const UInt4 f = 1024 - e;
    record[5] = static_cast<UChar>(e >> 4);
    // The cast keeps the low byte, so 16 * e leaves the low four bits of e in the upper half. For
    // e = 923 (0x39B) and f = 101, bytes 5 to 7 become 0x39, 0xB0 and 0x65.
    record[6] = static_cast<UChar>((f >> 8) + 16 * e);
    record[7] = static_cast<UChar>(f);
    const UInt4 back = (static_cast<UInt4>(record[5]) << 4) | (static_cast<UInt4>(record[6]) >> 4);
    if ((back & 0xFF0) != e && back != e)
        VelkarisWarning(_MessageTag + "ph_l " + std::to_string(e) + " != " + std::to_string(back));
    if (f > 4095) VelkarisWarning(_MessageTag + "ph_r " + std::to_string(f) + " != " + std::to_string(f & 0xFFF));
}

// An empty folder gets no slash, which leaves the name relative to the working directory.
void RPMTDataConverter::_addPath(std::string& path, std::string name) {
    if (!path.empty() && path[path.size() - 1] != '/') path += "/";
    path += name;
}

// Run 123 with DAQ id 15 and module 7 gives "SAS000123_15_007_000.edb"; numbers longer than their
// field widen it rather than being cut.
std::string RPMTDataConverter::OutputFileName(UInt4 runNo, UInt4 moduleNo) const {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "SAS%06u_%02u_%03u_000.edb", runNo, _DaqId, moduleNo);
    return buf;
}

namespace {

// Opens every input; false (with the error) at the first that cannot be.
bool OpenInputs(const std::vector<std::string>& files, std::vector<FILE*>* out, const std::string& prefix) {
    for (size_t i = 0; i < files.size(); ++i) {
        FILE* f = std::fopen(files[i].c_str(), "rb");
        if (f == NULL) {
            VelkarisError(prefix + "Can not open original data file = " + files[i]);
            return false;
        }
        out->push_back(f);
    }
    return true;
}

void CloseAll(std::vector<FILE*>* files) {
    for (FILE* f : *files) std::fclose(f);
    // Emptying the list makes a second call harmless, where closing a FILE twice would be
    // undefined.
    files->clear();
}

}  // namespace

Bool RPMTDataConverter::Execute(std::vector<std::string> files, std::string outDir, UInt4 runNo, UInt4 lldX,
                                UInt4 hldX, UInt4 lldY, UInt4 hldY, UInt4 window) {
    if (files.empty()) {
        VelkarisError(_MessageTag + "Execute >> no event file is given");
        return false;
    }
    if (_binWidth == 0) {
        VelkarisError(_MessageTag + "Execute >> binWidth is 0");
        return false;
    }
    // An argument of 0 selects the field, so a limit of 0 can be had just by setting the field
    // itself to 0.
    if (lldX == 0) lldX = _LLD_X;
    if (hldX == 0) hldX = _HLD_X;
    if (lldY == 0) lldY = _LLD_Y;
    if (hldY == 0) hldY = _HLD_Y;
    // Eight channels make a module: 1024 lines at bin width 2 give 512 bins and M = 64. With fewer
    // than 8 bins M is 0, and no output is made.
    const UInt4 M = (_numOfLines / _binWidth) / 8;

    std::vector<FILE*> in;
    if (!OpenInputs(files, &in, _MessageTag)) {
        CloseAll(&in);
        return false;
    }
    // Every output path is compared with every input before any output is opened, because opening
    // for writing truncates the file.
    std::vector<std::string> outPaths(M);
    for (UInt4 k = 0; k < M; ++k) {
        outPaths[k] = outDir;
        _addPath(outPaths[k], OutputFileName(runNo, k + 1));
        for (const std::string& f : files) {
            if (f != outPaths[k] && !sansred_rpmt::SameFile(f, outPaths[k])) continue;
            VelkarisError(_MessageTag + "Execute >> output would overwrite an input file = " + outPaths[k]);
            CloseAll(&in);
            return false;
        }
    }
    std::vector<std::unique_ptr<sansred_rpmt::BufferedOut> > out;
    for (UInt4 k = 0; k < M; ++k) {
        out.emplace_back(new sansred_rpmt::BufferedOut());
        if (!out.back()->Open(outPaths[k])) {
            VelkarisError(_MessageTag + "Can not open output data file = " + outPaths[k]);
            CloseAll(&in);
            return false;
        }
    }
    if (VelkarisEnvGetDebugMode()) {
        std::cout << "_XchOffset=" << _XchOffset << std::endl;
        std::cout << "_YchOffset=" << _YchOffset << std::endl;
    }
    VelkarisMessage(_MessageTag + "Execute >> Read " + files[0]);
    const std::string tag = _MessageTag;
    sansred_rpmt::UnitStream stream(in, files, _EventSize,
                                    [&tag](const std::string& p) { VelkarisMessage(tag + "Next " + p); });
    // One Pairing serves the whole stream, so two records split across a file boundary can still
    // be joined.
    Pairing pairing(window);
    UChar rec[8];
    const UInt4 xOff = _XchOffset, yOff = _YchOffset;
    while (const UChar* r = stream.Next()) {
        const UChar h = r[0];
        if (h == _HeaderNeutron) {
            UInt4 t, axis, phl, phr;
            Fields(r, &t, &axis, &phl, &phr);
            const UInt4 sum = phl + phr;
            const UInt4 ph = (sum * _PositionScale) >> 12;
            const bool ok = axis == _AxisX ? (lldX <= ph && ph <= hldX)
                                           : (axis == _AxisY && lldY <= ph && ph <= hldY);
            // A rejected record does not reach the pairing, so it does not separate two accepted
            // neighbours.
            if (!ok) continue;
            const UInt4 p = sum == 0 ? 0 : (_PositionScale * phl / sum) / _binWidth;
            // Called for its message alone; the loop otherwise works without building a vector per
            // record.
            if (p >= 513) DecodeOneEvent(r, lldX, hldX, lldY, hldY);  // its warning
            const Hit cur = {t, axis, sum, p};
            pairing.Add(cur, [&](const Hit& prev, const Hit& now) {
                // B is the record with the nonzero axis code and gives the channel; A, from axis
                // 0, gives the position. This relies on one of the two axis codes being 0.
                const Hit& B = now.axis != 0 ? now : prev;
                const Hit& A = now.axis != 0 ? prev : now;
                // Below the offset the unsigned subtractions would wrap to huge channels, so such
                // pairs are dropped.
                if (B.position < xOff || A.position < yOff) return;
                const UInt4 c = B.position - xOff;
                const UInt4 d = A.position - yOff;
                // file is an index into out, whose entry k belongs to module k + 1. With offset
                // 104, position 200 gives c = 96 and file = 13, which is module 14. Index 0 gets
                // no neutrons.
                const UInt4 file = c / 8 + 1;
                if (file >= M) return;
                rec[0] = r[0];
                // The pair carries the mean of its two times, rounded down: 1000 and 1015 give
                // 1007.
                EncodeNeutronEvent(rec, static_cast<UInt4>((static_cast<UInt8>(now.t) + prev.t) / 2), c, d);
                out[file]->Write(rec, 8);
            });
        } else if (h == _HeaderT0) {
            for (UInt4 k = 0; k < M; ++k) {
                // The unit is lent by the stream and shared by the whole loop, so the module
                // number goes into a copy.
                std::copy(r, r + 8, rec);
                ReplaceModuleNo(rec, k + 1);
                out[k]->Write(rec, 8);
            }
        } else if (h == _HeaderClock) {
            for (UInt4 k = 0; k < M; ++k) out[k]->Write(r, 8);
        }
    }
    bool ok = !stream.ReadError();
    if (!ok) VelkarisError(_MessageTag + "Execute >> a read error ended the conversion");
    CloseAll(&in);
    // Close writes what is still buffered, so a full disk may show up here first. The loop goes on
    // after a failure so that each affected file is reported.
    for (UInt4 k = 0; k < M; ++k) {
        if (out[k]->Close()) continue;
        VelkarisError(_MessageTag + "Execute >> failed to write output data file = " + outPaths[k]);
        ok = false;
    }
    return ok;
}

Bool RPMTDataConverter::PutPulseHeight(ElementContainer* first, ElementContainer* second,
                                       std::vector<std::string> files, UInt4 binWidth, UInt4 maxPH, UInt4 window) {
    if (first == NULL || second == NULL) {
        VelkarisError(_MessageTag + "PutPulseHeight >> no container given");
        return false;
    }
    if (files.empty() || binWidth == 0) {
        VelkarisError(_MessageTag + "PutPulseHeight >> needs event files and a bin width above 0");
        return false;
    }
    std::vector<FILE*> in;
    if (!OpenInputs(files, &in, "")) {
        CloseAll(&in);
        return false;
    }
    VelkarisMessage("Read " + files[0]);
    // A remainder is cut off: maxPH 2048 at width 100 gives 20 bins.
    const UInt4 N = maxPH / binWidth;
    std::vector<Double> edges(N + 1), c1(N, 0.0), c2(N, 0.0);
    // Edges sit half a bin low, so at width 1 pulse height 5 falls into bin 5, which runs from 4.5
    // to 5.5.
    for (UInt4 i = 0; i <= N; ++i) edges[i] = static_cast<Double>(i) * binWidth - 0.5 * binWidth;
    sansred_rpmt::UnitStream stream(in, files, _EventSize, [](const std::string& p) { VelkarisMessage("Next " + p); });
    Pairing pairing(window);
    while (const UChar* r = stream.Next()) {
        if (r[0] != _HeaderNeutron) continue;
        UInt4 t, axis, phl, phr;
        Fields(r, &t, &axis, &phl, &phr);
        const UInt4 sum = phl + phr;
        const UInt4 ph = (sum * _PositionScale) >> 12;
        // No discriminator window is applied, so records that Execute rejects take part in the
        // pairing here and the pairs can differ.
        if ((axis != _AxisX && axis != _AxisY) || ph > 100000) continue;
        const Hit cur = {t, axis, sum, 0};
        pairing.Add(cur, [&](const Hit& prev, const Hit& now) {
            const Hit& B = now.axis != 0 ? now : prev;
            const Hit& A = now.axis != 0 ? prev : now;
            const UInt4 b1 = static_cast<UInt4>(static_cast<Double>((B.sum * _PositionScale) >> 12) / binWidth);
            const UInt4 b2 = static_cast<UInt4>(static_cast<Double>((A.sum * _PositionScale) >> 12) / binWidth);
            // The two sums are tested separately; one record of a pair may be counted while the
            // other lies beyond the last bin.
            if (b1 < N) c1[b1] += 1.0;
            if (b2 < N) c2[b2] += 1.0;
        });
    }
    CloseAll(&in);
    ElementContainer* ecs[2] = {first, second};
    std::vector<Double>* counts[2] = {&c1, &c2};
    for (int k = 0; k < 2; ++k) {
        std::vector<Double> err(counts[k]->size());
        // Counting statistics: 100 counts get an error of 10, and an empty bin gets 0.
        for (size_t i = 0; i < err.size(); ++i) err[i] = std::sqrt((*counts[k])[i]);
        ecs[k]->Add("PulseHeight", edges, "Channel");
        ecs[k]->Add(VELKARIS_KEY_INTENSITY, *counts[k], VELKARIS_KEY_COUNTS_UNIT);
        ecs[k]->Add(VELKARIS_KEY_ERROR, err, VELKARIS_KEY_COUNTS_UNIT);
        ecs[k]->SetKeys("PulseHeight", VELKARIS_KEY_INTENSITY, VELKARIS_KEY_ERROR);
    }
    return true;
}
