/*
 * Turns one raw trigger record into four strings for display, and sets up the dictionary and
 * string tools needed for that. DumpTrigEvent checks the size, header and signal id first, lets
 * DecodeContents split the payload by type, then takes both names from the dictionary. The owned
 * helpers are made in Initialize and freed in the destructor.
 */
#include "reduction/cases/VelkarisKwistelEventDecoderBase.hh"

#include <iostream>
#include <sstream>

VelkarisKwistelEventDecoderBase::VelkarisKwistelEventDecoderBase() : _st(NULL), _Dictionary(NULL) { Initialize(); }

VelkarisKwistelEventDecoderBase::~VelkarisKwistelEventDecoderBase() {
    delete _Dictionary;
    delete _st;
}

// The constructor sets both pointers to NULL first, so the deletes do nothing on the first call. A
// later call replaces the helpers and must not run while another thread uses them.
void VelkarisKwistelEventDecoderBase::Initialize() {
    _TrigHeader = 0x54;
    delete _Dictionary;
    delete _st;
    _Dictionary = new VelkarisKwistelDictionary();
    _st = new StringTools();
    _MessageTag = "VelkarisKwistelEventDecoderBase >> ";
}

std::vector<std::string> VelkarisKwistelEventDecoderBase::DumpTrigEvent(std::vector<UInt4> evt, bool debug) {
    std::vector<std::string> ret;
    if (evt.size() < 8) return ret;
    if (debug) {
        std::ostringstream cc;
        cc << "cc=";
        for (size_t i = 0; i < 8; ++i) cc << evt[i] << ",";
        std::cout << cc.str() << std::endl;
    }
    // The upper five bits are the signal id and the lower three the type: 0x11 gives sid1 2 and
    // sid2 1.
    const UInt4 sid1 = (evt[4] & 0xFF) >> 3;
    if (evt[0] != _TrigHeader || !isValidSid1(sid1)) return ret;
    const UInt4 sid2 = evt[4] & 7;
    UChar raw[8];
    for (size_t i = 0; i < 8; ++i) raw[i] = static_cast<UChar>(evt[i]);
    const UInt4 b1 = raw[1], b2 = raw[2], b3 = raw[3];
    // One tick is 0.025 microseconds: bytes 0, 1, 0 give 256 ticks, or 6.4.
    const Double tof = 0.025 * static_cast<Double>(b1 * 65536 + b2 * 256 + b3);
    UInt4 conts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    DecodeContents(raw, sid2, conts);

    ret.push_back(_Dictionary->PutTrigString(sid1));
    ret.push_back(_st->DoubleToString(tof));
    ret.push_back(_Dictionary->PutTypeString(sid2));
    std::string contents;
    if (sid2 == 1) {
        std::ostringstream flags;
        // Bit 0 of the last byte comes first, and the text ends in a newline: 0x05 gives
        // "1:0:1:0:0:0:0:0".
        for (UInt4 k = 0; k < 8; ++k) flags << conts[k] << (k < 7 ? ":" : "\n");
        contents = flags.str();
    } else if (sid2 == 2 || sid2 == 3) {
        contents = _st->UInt4ToString(conts[0]);
    } else if (sid2 == 4) {
        contents = std::to_string(static_cast<Int4>(conts[0])) + "," + std::to_string(static_cast<Int4>(conts[1]));
    } else {
        contents = "-1";
    }
    ret.push_back(contents);

    if (debug) {
        std::ostringstream out;
        out << "tof=" << tof << "," << b1 * 65536 << "," << b2 * 256 << "," << b3 << "\n";
        out << "SID1=" << sid1 << "\n";
        out << "SID2=" << sid2 << "\n";
        out << "Type=" << ret[0] << "= ";
        if (sid2 == 1) {
            for (UInt4 k = 0; k < 8; ++k) out << conts[k] << ":";
            out << contents;
        } else if (sid2 == 2 || sid2 == 3) {
            out << conts[0] << "," << static_cast<UInt4>(raw[5]) * 65536 << "," << static_cast<UInt4>(raw[6]) * 256
                << "," << static_cast<UInt4>(raw[7]) << "\n";
        } else if (sid2 == 4) {
            out << "F1=" << conts[0] << ", F2=" << conts[1] << "\n";
        } else {
            out << "\n" << "SID2=" << sid2 << "\n";
        }
        std::cout << out.str() << std::flush;
    }
    return ret;
}
