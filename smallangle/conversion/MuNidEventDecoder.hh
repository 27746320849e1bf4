// Decoder of the 16-byte records of MuNid two-dimensional detectors:
//   neutron (byte 7 0x47, byte 6 0x83, byte 14 0x81, byte 15 0x4F):
//     28-bit TOF count in bytes 2 (high nibble) to 5, 24-bit Y in bytes
//     8-10 and 24-bit X in bytes 11-13 (least significant first); one
//     position channel is 2000 counts;
//   T0 (byte 7 0x47, byte 6 0x8B): kept whole as the thread's previous T0;
//   anything else: not counted.
// Pixel (x, y) of a detector is head pixel id + (x - X start) * Y size +
// (y - Y start), and takes cell (x, y) of the detector's geometry, as the
// readout decoders number them.
//
// The wiring editor (a plain WiringInfoEditorBase), the two-dimensional
// detector editor and the per-pixel geometry are owned; the conversion
// dictionary is the wiring editor's own (lent), so background regions and
// TOF-origin shifts set there are the ones the decoder uses.
//
// Threads: DecodeEventData runs in the converter's workers, each with its
// own previous-T0 slot (at least two; SetNumOfThreadSlots grows them).
#ifndef SANSRED_MUNIDEVENTDECODER_HH
#define SANSRED_MUNIDEVENTDECODER_HH

#include "reduction/detector/DetectorInfoEditorReadout2d.hh"
#include "reduction/events/VelkarisReadoutEventDecoderTemplate.hh"
#include "reduction/wiring/WiringInfoEditorBase.hh"

#include <string>
#include <vector>

#ifndef SWIG
extern template class VelkarisReadoutEventDecoderTemplate<WiringInfoEditorBase, DetectorInfoEditorReadout2d>;
#endif

class MuNidEventDecoder : public VelkarisReadoutEventDecoderTemplate<WiringInfoEditorBase, DetectorInfoEditorReadout2d> {
public:
    std::string _MessageTag;
    UInt4 _NumOfMulTh;
    UChar _HeaderFamily;      // byte 7 of neutron and T0 records
    UChar _HeaderTrailer;     // byte 15 of neutron records
    UChar _HeaderT0;          // byte 6 of T0 records
    UChar _HeaderNeutron;     // byte 6 of neutron records
    UChar _HeaderCheck;       // byte 14 of neutron records
    // The negation of the simple mode; kept for scripts, decoding ignores it.
    bool _isUsedModuleNoInEvent;

    MuNidEventDecoder();
    ~MuNidEventDecoder() override;

    // 0 dropped or not counted, 1 neutron, 2 T0. A DAQ id or module beyond
    // the wiring tables, or a frame index beyond Clock, throws
    // std::out_of_range.
    inline UInt4 DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data, UInt4* pixel_id, Double* tof,
                                 std::vector<Double>* Clock, UInt4 ThNum = 1) override final;
    // Lent: the dictionary's entry (switch, start, end), when it is switched
    // on with a usable range; null otherwise.
    std::vector<Double>* PutTimeDependBackGroundInfo(UInt4 pixelId) override;
    void CalcPixelPosition() override;

    // Time of flight in microseconds of a 28-bit TOF count.
    static Double TofOfCount(UInt4 count) { return static_cast<Double>(count) * 2684.33455 / 268435455.0 * 1000.0; }
    // Position channel (0 .. 8388) of a 24-bit position count.
    static UInt4 ChannelOfCount(UInt4 count) {
        return static_cast<UInt4>(static_cast<Double>(count) * 1677.7215 / 16777215.0 / 0.2);
    }

    // flag true: the simple mode (also lets the wiring editor's setters run
    // without a file read).
    void SetSimpleMode(bool flag = false);
    // Diagnostics on standard output: the TOF and pixel id of every neutron
    // among the first 101 records of a file, decoded as DAQ 0, module 0.
    bool Test(std::string eventFile);
    // The same after reading the wiring file into the wiring editor.
    bool Test2(std::string eventFile, std::string wiringFile);

private:
    bool _TestRecords(const std::string& eventFile);
};

#ifndef SWIG
inline UInt4 MuNidEventDecoder::DecodeEventData(UInt4 daqId, UInt4 modNo, const UChar* data, UInt4* pixel_id,
                                                Double* tof, std::vector<Double>* Clock, UInt4 ThNum) {
    if (data[7] != _HeaderFamily) return 0;
    if (data[6] == _HeaderT0) return _KeepPrevT0Event(ThNum, data) ? _isT0Event : 0;
    if (data[6] != _HeaderNeutron || data[15] != _HeaderTrailer || data[14] != _HeaderCheck) return 0;
    const UInt4 count = (static_cast<UInt4>(data[5]) << 20) | (static_cast<UInt4>(data[4]) << 12) |
                        (static_cast<UInt4>(data[3]) << 4) | (static_cast<UInt4>(data[2]) >> 4);
    const Double t = TofOfCount(count);
    *tof = t;
    const UInt4 X = static_cast<UInt4>(data[11]) | (static_cast<UInt4>(data[12]) << 8) |
                    (static_cast<UInt4>(data[13]) << 16);
    const UInt4 Y = static_cast<UInt4>(data[8]) | (static_cast<UInt4>(data[9]) << 8) |
                    (static_cast<UInt4>(data[10]) << 16);
    bool noModule = false;
    return _DecodeNeutron(daqId, modNo, ChannelOfCount(X), ChannelOfCount(Y), t, pixel_id, tof, Clock, &noModule);
}
#endif  // SWIG

#endif
