// Helpers shared by the facility tests: environment switches, a scratch
// folder, byte files, and a T0 tool for a toy raw record format.
#ifndef YXA_TESTS_FACILITYTESTSUPPORT_HH
#define YXA_TESTS_FACILITYTESTSUPPORT_HH

#include "core/tests/TestSupport.hh"
#include "facility/T0TreatToolsBase.hh"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace yxa_test {

using Bytes = std::vector<UChar>;

// Sets (or, with NULL, unsets) one environment variable for a scope.
class EnvVar {
public:
    // The old value is copied into a string before Set runs, because changing the environment may
    // invalidate the pointer that getenv returned.
    EnvVar(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        // Keeps a variable that was set to an empty string apart from one that was not set, so
        // that the destructor can restore either state.
        had_ = old != NULL;
        if (had_) old_ = old;
        Set(value);
    }
    ~EnvVar() { Set(had_ ? old_.c_str() : NULL); }
    void Set(const char* value) {
        if (value == NULL)
            unsetenv(name_.c_str());
        else
            setenv(name_.c_str(), value, 1);
    }

private:
    std::string name_;
    std::string old_;
    bool had_;
};

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/yxa-test-XXXXXX";
        // mkdtemp writes the name it has chosen over the X letters, which is why the template is a
        // local array and not a string literal.
        char* d = mkdtemp(tmpl);
        path_ = d == NULL ? std::string("/tmp") : std::string(d);
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// An existing file is replaced, not appended to. Binary mode keeps the bytes as they are.
inline void WriteBytes(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The kind letters of an index file, one per 8-byte record ("KLONON...").
inline std::string Kinds(const Bytes& data) {
    std::string s;
    // An incomplete record at the end is left out: 20 bytes give two letters.
    for (size_t i = 0; i + 8 <= data.size(); i += 8) s += static_cast<char>(data[i]);
    return s;
}

// Toy raw format, records of 4, 8 or 16 bytes: byte 0 holds flags (1: T0,
// 2: clock); bytes 1-3 the pulse id; bytes 4-7 (8- and 16-byte records) the
// clock in milliseconds. A record may be a T0 and a clock at once.
struct ToyRecord {
    static const UChar kT0 = 1;
    static const UChar kClock = 2;
};

// Numbers are stored highest byte first. The pulse id keeps 24 bits, and the size must be at least
// 4, because the flags and the id are written without a check.
inline void AppendRecord(Bytes& out, UChar flags, UInt4 pid, UInt4 clockMs, UInt4 size = 8) {
    Bytes r(size, 0);
    r[0] = flags;
    r[1] = static_cast<UChar>(pid >> 16);
    r[2] = static_cast<UChar>(pid >> 8);
    r[3] = static_cast<UChar>(pid);
    // A 4-byte record has no room for the clock, so the value is dropped there. In longer ones
    // 1500 ms is stored as 00 00 05 DC, and the bytes from 8 on stay zero.
    if (size >= 8) {
        r[4] = static_cast<UChar>(clockMs >> 24);
        r[5] = static_cast<UChar>(clockMs >> 16);
        r[6] = static_cast<UChar>(clockMs >> 8);
        r[7] = static_cast<UChar>(clockMs);
    }
    out.insert(out.end(), r.begin(), r.end());
}
inline void T0(Bytes& out, UInt4 pid, UInt4 size = 8) { AppendRecord(out, ToyRecord::kT0, pid, 0, size); }
inline void Clock(Bytes& out, UInt4 ms, UInt4 size = 8) { AppendRecord(out, ToyRecord::kClock, 0, ms, size); }
// Neutron records carry no flag, so neither header check accepts them. They serve to move the
// index of the records that follow.
inline void Neutrons(Bytes& out, UInt4 n, UInt4 size = 8) {
    for (UInt4 i = 0; i < n; ++i) AppendRecord(out, 0, 0, 0, size);
}

// The toy decoders, and read access to the lists the tool keeps.
class ToyT0Tools : public T0TreatToolsBase {
public:
    explicit ToyT0Tools(UInt4 bytes = 8) : T0TreatToolsBase(bytes) {}
    // The flags are tested bit by bit, so a record with flags 3 passes this check and the clock
    // check.
    bool checkHeaderT0(UChar* e) override { return (e[0] & ToyRecord::kT0) != 0; }
    bool checkHeaderClock(UChar* e) override { return (e[0] & ToyRecord::kClock) != 0; }
    UInt8 decodePulseIdEvent(UChar* e) override { return (UInt8(e[1]) << 16) | (UInt8(e[2]) << 8) | e[3]; }
    Double decodeInstClockEvent(UChar* e) override {
        // The bytes are widened to UInt4 before the shift, since a high byte moved by 24 would
        // otherwise reach the sign bit of an int. 00 00 05 DC is 1500 and gives 1.5 seconds. The
        // record must have at least 8 bytes.
        return ((UInt4(e[4]) << 24) | (UInt4(e[5]) << 16) | (UInt4(e[6]) << 8) | e[7]) / 1000.0;
    }

    const std::vector<UInt8>& PulseId() const { return _T0PulseId; }
    const std::vector<UInt8>& Index() const { return _T0Index; }
    const std::vector<Double>& Clock() const { return _T0Clock; }
    const std::vector<Double>& Sec() const { return _T0Sec; }
    const std::vector<Double>& ClockDiff() const { return _T0ClockDiff; }
    const std::vector<Double>& MeasPeriod() const { return _MeasPeriod; }
    const std::vector<std::pair<Double, Double> >& FileClockRange() const { return _FileClockRange; }
    const std::vector<Double>& KeptClock() const { return _KeptT0Clock; }
    UInt4 BytesOfOrgEvent() const { return _BytesOfOrgEvent; }
    // Sets the base's flag directly, so a test can choose the state without data that leads to it.
    void SetReliable(bool r) { _IsReliable = r; }

    // The index-record codecs, for the byte-level tests.
    Bytes EncodeK(UInt8 pid) {
        Bytes k(8), l(8);
        encodePidClockEvent(k.data(), l.data(), pid, 0.0);
        return k;
    }
    Bytes EncodeL(Double clock) {
        Bytes k(8), l(8);
        encodePidClockEvent(k.data(), l.data(), 0, clock);
        return l;
    }
    Bytes EncodeO(UInt8 index) {
        Bytes o(8);
        encodeT0InfoEvent(o.data(), index);
        return o;
    }
    // The extra time argument selects the other overload of encodeT0InfoEvent, the one for J
    // records; EncodeO uses the one without time.
    Bytes EncodeJ(UInt8 index, Double time) {
        Bytes j(8);
        encodeT0InfoEvent(j.data(), index, time);
        return j;
    }
    Bytes EncodeN(Double inc) {
        Bytes n(8);
        encodeClockIncEvent(n.data(), inc);
        return n;
    }
    // The record is taken by value, since the decoder gets a pointer from data() and a test may
    // pass a temporary. The same holds for the decoders below.
    UInt8 DecodeK(Bytes k) {
        UInt8 pid = 0;
        decodePidEvent(k.data(), &pid);
        return pid;
    }
    UInt8 DecodeO(Bytes o) {
        UInt8 index = 0;
        decodeT0InfoEvent(o.data(), &index);
        return index;
    }
    std::pair<UInt8, Double> DecodeJ(Bytes j) {
        UInt8 index = 0;
        Double time = 0.0;
        decodeT0InfoEvent(j.data(), &index, &time);
        return std::make_pair(index, time);
    }
    Double DecodeInc(Bytes n) {
        Double inc = 0.0;
        decodeClockIncEvent(n.data(), &inc);
        return inc;
    }
};

// Index-file records built from values, for hand-made index files.
struct IndexFileBuilder {
    ToyT0Tools codec;
    Bytes data;
    // Appends two records, K and then L, 16 bytes in all. The builder returns itself, so that
    // calls can be chained in file order.
    IndexFileBuilder& K(UInt8 pid, Double clock) {
        Bytes k(8), l(8);
        codec.EncodePidClockEvent(k.data(), l.data(), pid, clock);
        data.insert(data.end(), k.begin(), k.end());
        data.insert(data.end(), l.begin(), l.end());
        return *this;
    }
    // Leaves out the L record, which gives an index file whose pulse id has no clock after it.
    IndexFileBuilder& KOnly(UInt8 pid) { return Add(codec.EncodeK(pid)); }
    IndexFileBuilder& O(UInt8 index) { return Add(codec.EncodeO(index)); }
    IndexFileBuilder& J(UInt8 index, Double time) { return Add(codec.EncodeJ(index, time)); }
    IndexFileBuilder& N(Double inc) { return Add(codec.EncodeN(inc)); }
    IndexFileBuilder& M(UInt8 ticks) {
        Bytes m(8, 0);
        m[0] = 0x4D;
        // Fills bytes 7 down to 2, lowest first, so 258 ticks end in 01 02. Byte 1 stays zero and
        // bits above the 48th are lost.
        for (int k = 7; k >= 2; --k, ticks >>= 8) m[k] = static_cast<UChar>(ticks);
        return Add(m);
    }
    IndexFileBuilder& Add(const Bytes& r) {
        data.insert(data.end(), r.begin(), r.end());
        return *this;
    }
};

}  // namespace yxa_test

#endif
