/*
 * Encodes synthetic T0, clock, neutron and trigger records as byte strings and turns a line-based
 * script into two binary files. output() picks the encoder by the first character of each line: k
 * lines go to both files, n lines to the event file, t lines to the trigger file. A running pulse
 * id and clock link successive k lines. The encoders use no member state, so they can be called in
 * any order.
 */
#include "reduction/events/EventDataCreator.hh"

#include <cmath>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

// floor(v) modulo 2^bits; negative and not-a-number values give 0, which the
// plain conversion to an unsigned type would leave undefined.
UInt8 FloorBits(Double v, int bits) {
    // Written as a negated comparison because not-a-number fails every ordering test and so ends
    // here too.
    if (!(v >= 0.0)) return 0;
    v = std::floor(v);
    const Double span = std::ldexp(1.0, bits);
    // Wraps instead of clamping: with 24 bits, a TOF of 419430.4 microseconds is 2^24 ticks and
    // encodes as 0.
    if (v >= span) v = std::fmod(v, span);
    return static_cast<UInt8>(v);
}

// TOF in microseconds to 25-ns ticks, 24 bits, most significant byte first.
void PutTofTicks(std::string& rec, Double tof) {
    // 1000 microseconds are 40000 ticks, 0x009C40, stored as 00 9C 40.
    const UInt8 ticks = FloorBits(tof * 40.0, 24);
    rec[1] = static_cast<char>((ticks >> 16) & 0xFF);
    rec[2] = static_cast<char>((ticks >> 8) & 0xFF);
    rec[3] = static_cast<char>(ticks & 0xFF);
}

bool WriteRecord(std::ofstream& out, const std::string& rec) {
    out.write(rec.data(), static_cast<std::streamsize>(rec.size()));
    // The stream buffers, so true does not yet mean the bytes reached the disk; output() tests
    // again after closing.
    return out.good();
}

}  // namespace

EventDataCreator::EventDataCreator() : _st(new StringTools()), _HighBits(0), _SlotBits(0) {}

EventDataCreator::~EventDataCreator() {
    std::cout << "destructor" << std::endl;
    delete _st;
}

std::string EventDataCreator::encodePidClockEvent(Int4 pulseId, Double clock) {
    // Bytes 1 to 3 stay zero, so a reader taking a 40-bit id from bytes 3 to 7 gets the 32-bit id.
    std::string rec(16, '\0');
    rec[0] = static_cast<char>(0x5B);
    const UInt4 pid = static_cast<UInt4>(pulseId);
    rec[4] = static_cast<char>((pid >> 24) & 0xFF);
    rec[5] = static_cast<char>((pid >> 16) & 0xFF);
    rec[6] = static_cast<char>((pid >> 8) & 0xFF);
    rec[7] = static_cast<char>(pid & 0xFF);

    // 30 bits of seconds, 15 of 1/32768 s, 11 of 25-ns ticks.
    const UInt8 s = FloorBits(clock, 30);
    const Double rest = (clock >= 0.0) ? clock - std::floor(clock) : 0.0;
    const UInt8 c = FloorBits(rest * 32768.0, 15);
    // What c leaves over is under 1/32768 s, about 1220.7 ticks, so it fits 11 bits even when
    // rounded up. A clock of 0.04 s gives s = 0, c = 1310, d = 879, and bytes 13 to 15 become 28
    // F3 6F.
    const UInt8 d = FloorBits((rest - Double(c) / 32768.0) * 4.0e7 + 0.5, 11);
    rec[8] = static_cast<char>(0x5C);
    rec[9] = static_cast<char>((s >> 22) & 0xFF);
    rec[10] = static_cast<char>((s >> 14) & 0xFF);
    rec[11] = static_cast<char>((s >> 6) & 0xFF);
    rec[12] = static_cast<char>(((s << 2) + ((c >> 13) & 3)) & 0xFF);
    rec[13] = static_cast<char>((c >> 5) & 0xFF);
    rec[14] = static_cast<char>(((c << 3) + ((d >> 8) & 7)) & 0xFF);
    rec[15] = static_cast<char>(d & 0xFF);
    return rec;
}

std::string EventDataCreator::encodeNeutronEvent(Double tof, Int4 high, Int4 slot) {
    std::string rec(8, '\0');
    rec[0] = static_cast<char>(0x5A);
    PutTofTicks(rec, tof);
    // The masks keep the two fields apart: high 0x0F with slot 9 gives 0x08 | 1 = 0x09.
    rec[4] = static_cast<char>((high & 0xF8) | (slot & 7));
    // Both pulse heights 1024.
    rec[5] = static_cast<char>(0x40);
    rec[6] = static_cast<char>(0x04);
    rec[7] = static_cast<char>(0x00);
    return rec;
}

std::string EventDataCreator::encodeKwistelEvent(Double tof, Int4 signal, Int4 kind, Int4 value, Int4) {
    std::string rec(8, '\0');
    rec[0] = static_cast<char>(0x54);
    PutTofTicks(rec, tof);
    // Only the low five bits of signal survive: signal 17 with kind 1 gives 0x89, and so does
    // signal 49.
    rec[4] = static_cast<char>(((signal << 3) | (kind & 7)) & 0xFF);
    // Kinds 2 and 3 carry a 24-bit value, kind 1 only its low byte; for other kinds value is
    // dropped and bytes 5 to 7 stay zero.
    if (kind == 2 || kind == 3) {
        rec[5] = static_cast<char>((value >> 16) & 0xFF);
        rec[6] = static_cast<char>((value >> 8) & 0xFF);
        rec[7] = static_cast<char>(value & 0xFF);
    } else if (kind == 1) {
        rec[7] = static_cast<char>(value & 0xFF);
    }
    return rec;
}

bool EventDataCreator::output(std::string scriptFile, std::string eventFile, std::string triggerFile) {
    // A missing script is a failure, found before the outputs are truncated.
    std::ifstream script(scriptFile.c_str());
    if (!script) {
        std::cout << "output >> Can't open " << scriptFile << "." << std::endl;
        return false;
    }
    std::ofstream evt(eventFile.c_str(), std::ios::binary | std::ios::trunc);
    if (!evt) {
        std::cout << "output >> Can't open " << eventFile << "." << std::endl;
        return false;
    }
    std::ofstream trig(triggerFile.c_str(), std::ios::binary | std::ios::trunc);
    if (!trig) {
        std::cout << "output >> Can't open " << triggerFile << "." << std::endl;
        return false;
    }

    UInt4 pulseId = 0;
    Double clock = 0.0;
    bool evtOk = true, trigOk = true;
    std::string line;
    while (std::getline(script, line)) {
        // A carriage return left by CRLF line ends would make the edge item of a t line three
        // characters long and get it skipped.
        if (!line.empty() && line[line.size() - 1] == '\r') line.erase(line.size() - 1);
        if (line.empty()) continue;
        const char head = line[0];
        if (head == 'k') {
            std::cout << "evnet= k:" << line << std::endl;
            std::vector<std::string> items = _st->SplitString(line, ":", true);
            // With any other number of items the running pulse id and clock are used, starting
            // from 0 and 0.
            if (items.size() == 3) {
                pulseId = _st->StringToUInt4(items[1]);
                clock = static_cast<Double>(_st->StringToUInt4(items[2]));
            }
            const std::string pair = encodePidClockEvent(static_cast<Int4>(pulseId), clock);
            // The write stands before && so that it still runs after an earlier failure, while the
            // flag stays false.
            evtOk = WriteRecord(evt, pair) && evtOk;
            trigOk = WriteRecord(trig, pair) && trigOk;
            pulseId += 1;
            // Computed from the new pulse id alone: after k:10:100 a bare k writes id 11 at 0.44
            // s.
            clock = static_cast<Double>(pulseId) * 0.04;
        } else if (head == 'n') {
            std::cout << "evnet=n :" << line << std::endl;
            std::vector<std::string> items = _st->SplitString(line, ":", true);
            if (items.size() == 2)
                evtOk = WriteRecord(evt, encodeNeutronEvent(_st->StringToDouble(items[1]), _HighBits, _SlotBits)) &&
                        evtOk;
        } else if (head == 't') {
            std::cout << "event= t: " << line << std::endl;
            std::vector<std::string> items = _st->SplitString(line, ":", true);
            if (items.size() != 4 || items[2] != "dio") continue;
            const std::string& sig = items[3];
            if (sig.size() != 2 || sig[0] < '0' || sig[0] > '9') continue;
            const Int4 n = sig[0] - '0';
            const bool up = sig[1] == 'u';
            // Signal ids n - 1 and n + 15: rising and falling edge of input n.
            const Int4 signal = up ? ((n - 1) & 31) : ((n + 15) & 31);
            // Byte 7 has one bit per input, so only rising edges of inputs 1 to 8 set one: 3u
            // gives signal 2 and flags 4, 3d gives signal 18 and flags 0.
            const Int4 flags = (up && n >= 1 && n <= 8) ? (1 << (n - 1)) : 0;
            trigOk = WriteRecord(trig, encodeKwistelEvent(_st->StringToDouble(items[1]), signal, 1, flags)) && trigOk;
        }
    }

    std::cout << std::endl;
    // These are the values the next bare k line would use, not those last written.
    std::cout << "Clocks= " << clock << std::endl;
    std::cout << "PulseId=" << pulseId << std::endl;
    // Closing flushes the buffers and records a failure in the stream state, so it has to precede
    // the tests below.
    evt.close();
    trig.close();
    // A lost write (full disk) must not pass for a complete file.
    if (!evtOk || evt.fail()) {
        std::cout << "output >> Can't write " << eventFile << "." << std::endl;
        return false;
    }
    if (!trigOk || trig.fail()) {
        std::cout << "output >> Can't write " << triggerFile << "." << std::endl;
        return false;
    }
    return true;
}
