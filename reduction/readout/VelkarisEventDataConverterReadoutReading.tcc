// Pulse-id tables and event reading of VelkarisEventDataConverterReadoutTemplate;
// included by its header.
#include "reduction/conversion/VelkarisRunFiles.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/types.h>
#include <cstdint>
#include <system_error>
#include <thread>

namespace velkaris_readout_detail {

// Frames per block of ReadEventData.
const UInt4 kFramesPerBlock = 1500;

// The module's event files, closed with the object on every path.
class OpenFiles {
public:
    ~OpenFiles() {
        for (size_t i = 0; i < fp.size(); ++i)
            if (fp[i] != NULL) std::fclose(fp[i]);
    }
    std::vector<std::FILE*> fp;
};

// Memory for the blocks of a module, kept by the converter from module to
// module (a block is 60 MB): reused, it is not taken from the system and
// written afresh for every module.
class BlockBuffer {
public:
    BlockBuffer() : _bytes(0) {}
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    // At least `bytes` bytes; null when there is no memory for them.
    UChar* Reserve(size_t bytes) {
        if (bytes <= _bytes) return _p.get();
        _p.reset();
        _bytes = 0;
        UChar* p = new (std::nothrow) UChar[bytes];
        if (p == NULL) return NULL;
        _p.reset(p);
        _bytes = bytes;
        return p;
    }

private:
    std::unique_ptr<UChar[]> _p;
    size_t _bytes;
};

// The two blocks of ReadEventData: one counted while the next is read.
struct BlockBuffers {
    BlockBuffer block[2];
};

// What reading one block found; its messages are said by the caller, in
// the order the blocks are counted.
struct BlockRead {
    UChar* data = NULL;
    UInt8 n = 0;        // records of the block's frames
    UInt8 filled = 0;   // records read
    bool shortRead = false;
    bool goesBack = false;  // the T0 table goes back: nothing read
    bool noMemory = false;
    std::vector<std::string> warnings;
};

// First frame of every block, closed by the number of frames: 0, 1500, ...
// up to the last block's start, then N.
inline std::vector<UInt4> ReadingPointers(UInt4 frames) {
    std::vector<UInt4> p;
    if (frames == 0) {
        p.push_back(0);
        return p;
    }
    for (UInt4 a = 0; a < frames; a += kFramesPerBlock) p.push_back(a);
    p.push_back(frames);
    return p;
}

}  // namespace velkaris_readout_detail

VELKARIS_RO_TEMPLATE
VELKARIS_RO::VelkarisEventDataConverterReadoutTemplate()
    : VelkarisEventDataConverterTemplate<Decoder, CasesDecoder>(), _TTR(NULL), _ReadoutStringTools(NULL) {
    _ReadoutMessageTag = "VelkarisEventDataConverterReadoutTemplate::";
    _TTR = new T0TreatToolsReadout();
    _ReadoutStringTools = new StringTools();
}

VELKARIS_RO_TEMPLATE
VELKARIS_RO::~VelkarisEventDataConverterReadoutTemplate() {
    delete _TTR;
    _TTR = NULL;
    delete _ReadoutStringTools;
    _ReadoutStringTools = NULL;
}

VELKARIS_RO_TEMPLATE
void VELKARIS_RO::CheckPulseIdTables() {
    T0TreatToolsBase* tt = this->_CaseDecoder->PutT0TreatTools();
    const std::vector<UInt8> T = tt->PutT0Index();
    const std::vector<UInt8> P = tt->PutPulseId();
    if (_ReadoutGate_PulseId.empty()) {
        const std::vector<Double> C = tt->PutT0ClockDiff();
        _ReadoutGate_Clocks_diff = C;
        _ReadoutGate_PulseId = P;
        _Readout_T0Table = T;
        _Readout_PulseIdTable = P;
        VelkarisWarning(_ReadoutMessageTag +
                        "CheckPulseIdTables >> [solveni 160208] T0Clock_Diff.size(),PulseIdTable.size(),"
                        "T0Table.size(),PulseIdTable.size()=" +
                        _U(C.size()) + "," + _U(P.size()) + "," + _U(T.size()) + "," + _U(P.size()));
        return;
    }
    const std::vector<UInt8>& G = _ReadoutGate_PulseId;
    const std::vector<Double>& D = _ReadoutGate_Clocks_diff;
    // A clock table shorter than the gate ids: missing clocks count as 0.
    auto clockOf = [&D](size_t i) { return i < D.size() ? D[i] : 0.0; };
    std::vector<UInt8> T2, P2, G2;
    std::vector<Double> C2;
    auto append = [&](UInt8 t, UInt8 p, UInt8 g, Double c) {
        T2.push_back(t);
        P2.push_back(p);
        G2.push_back(g);
        C2.push_back(c);
    };
    // T and P are index-aligned; a shorter T ends the module's pulses.
    const size_t np = std::min(T.size(), P.size());
    size_t i = 0, j = 0;
    if (np != 0) {
        while (i < G.size() && j < np) {
            if (G[i] == P[j]) {
                append(T[j], P[j], G[i], clockOf(i));
                ++i;
                ++j;
                continue;
            }
            if (G[i] < P[j]) {
                // Gate pulses the module lacks: empty frames once frames exist.
                while (i < G.size() && G[i] < P[j]) {
                    if (!T2.empty()) append(T2.back(), P2.back() + 1, G[i], clockOf(i));
                    ++i;
                }
            } else {
                // Module pulses the gate lacks: their own frames with made-up gate values.
                while (j < np && P[j] < G[i]) {
                    if (!T2.empty()) append(T[j], P[j], G2.back() + 1, C2.back() + 0.04);
                    ++j;
                }
            }
        }
        // Module pulses used up with gate pulses left: empty frames.
        if (j >= np && i < G.size() && !T2.empty()) {
            for (size_t k = i; k < G.size(); ++k) append(T2.back(), P2.back() + 1, G[k], clockOf(k));
        }
    }
    _ReadoutGate_Clocks_diff.swap(C2);
    _ReadoutGate_PulseId.swap(G2);
    _Readout_T0Table.swap(T2);
    _Readout_PulseIdTable.swap(P2);
}

VELKARIS_RO_TEMPLATE
void VELKARIS_RO::ReadEventData(UInt4 daqId, UInt4 modNo) {
    using namespace velkaris_readout_detail;
    this->_Status = false;
    const std::string& tag = _ReadoutMessageTag;
    if (this->_DataFiles.Size() == 0) {
        VelkarisError(tag + "ReadEventData >> dataFilelist is empty");
        return;
    }
    const std::string key = VelkarisModuleKey(daqId, modNo);
    if (this->_DataFiles._Check(key) < 0) {
        VelkarisError(tag + "ReadEventData >> dataFileList has no such module:" + key);
        for (const std::string& f : VelkarisMissingModuleFiles(this->_instCode, this->_RunNumbers, key, ".edb", {}))
            VelkarisError(tag + "ReadEventData >> File not found. (" + f + ")");
        return;
    }
    if (this->_T0DataFiles._Check(key) < 0) {
        VelkarisError(tag + "ReadEventData >> t0dataFileList has no such module:" + key);
        for (const std::string& f : VelkarisMissingModuleFiles(this->_instCode, this->_RunNumbers, key, ".t0b", {}))
            VelkarisError(tag + "ReadEventData >> File not found. (" + f + ")");
        return;
    }
    std::vector<std::string> files = this->_DataFiles.Find(key);
    std::vector<std::string> t0files = this->_T0DataFiles.Find(key);
    std::sort(files.begin(), files.end());
    std::sort(t0files.begin(), t0files.end());
    // A run without this module's files adds none of its counts: a warning, the rest is read.
    for (const std::string& f : VelkarisMissingModuleFiles(this->_instCode, this->_RunNumbers, key, ".edb", files))
        VelkarisWarning(tag + "ReadEventData >> File not found. (" + f + ")");
    for (size_t i = 0; i < files.size(); ++i) VelkarisMessage(tag + "ReadEventData > EDB=" + files[i]);
    for (size_t i = 0; i < t0files.size(); ++i) VelkarisMessage(tag + "ReadEventData > T0B=" + t0files[i]);

    // Through the T0 tools themselves: the cases decoder's read reports no
    // failure, and a failed read leaves the previous module's index in place.
    T0TreatToolsBase* tt = this->_CaseDecoder->PutT0TreatTools();
    if (t0files.empty() || tt->readT0IndexEvent(t0files) != 0) {
        VelkarisError(tag + "ReadEventData >> fails to read T0Index");
        return;
    }
    tt->setNumOfClocksBeforeFirstT0(2);
    this->_CaseDecoder->CheckCaseTableWithT0Index();
    CheckPulseIdTables();

    if (_Readout_T0Table.empty()) {
        VelkarisError(tag + "ReadEventData >> T0EventData may be empty.");
        return;
    }
    const Int8 leading = static_cast<Int8>(_ReadoutGate_Clocks_diff.size()) - static_cast<Int8>(_Readout_T0Table.size());
    if (leading < 0) {
        VelkarisError("Exception:" + tag + "Invalid size between _Readout_T0Table and ClockTable");
        return;
    }
    const size_t L = static_cast<size_t>(leading);

    std::vector<std::vector<UInt4>*>* caseTable = this->_CaseDecoder->PutCaseTable();
    bool useCases = false;
    if (caseTable != NULL) {
        if (_Readout_T0Table.size() <= caseTable->size() + 1) {
            useCases = true;
            VelkarisMessage(tag + "ReadEventData >> isUseCases = true");
        } else {
            VelkarisMessage(tag + "ReadEventData >> Readout_T0Table.size(),CaseTable.size()=" +
                            _U(_Readout_T0Table.size()) + "," + _U(caseTable->size()));
        }
    }

    std::vector<UInt8> sizes;
    try {
        sizes = this->PutFilesSize(files);
    } catch (const std::exception& e) {
        VelkarisError(tag + "ReadEventData >> fails to open event data file :" + e.what());
        return;
    }
    OpenFiles ev;
    for (size_t i = 0; i < files.size(); ++i) {
        std::FILE* fp = std::fopen(files[i].c_str(), "rb");
        if (fp == NULL) {
            VelkarisError(tag + "ReadEventData >> fails to open event data file :" + files[i]);
            return;
        }
        ev.fp.push_back(fp);
    }
    const UInt8 es = this->_EventSize == 0 ? 1 : this->_EventSize;
    std::vector<UInt8> fileRecords(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) fileRecords[i] = sizes[i] / es;

    // The first record: event index T0Table[0] over all files.
    size_t cur = 0;
    UInt8 e = _Readout_T0Table[0];
    while (cur < files.size() && sizes[cur] < e * es) {
        e -= fileRecords[cur];
        ++cur;
    }
    if (cur >= files.size() || fseeko(ev.fp[cur], static_cast<off_t>(e * es), SEEK_SET) != 0) {
        VelkarisError(tag + "ReadEventData >>  Cannot read enough event data from files");
        return;
    }
    UInt8 off = e;

    const std::vector<UInt8>& T0 = _Readout_T0Table;
    const UInt4 frames = static_cast<UInt4>(T0.size() - 1);
    const std::vector<UInt4> rp = ReadingPointers(frames);
    // One T0 entry is no frame: no block to read, and the module is read.
    if (rp.size() < 2) {
        VelkarisReportLeftOutWarnings(this->_EventDecoder);
        this->_Status = true;
        return;
    }
    std::vector<UInt8> t0List(kFramesPerBlock + 1, 0);
    std::vector<Double> clockList(L + kFramesPerBlock + 1, 0.0);
    std::vector<std::vector<UInt4>*> caseList;
    if (useCases) caseList.assign(kFramesPerBlock + 1, NULL);

    if (!_Blocks) _Blocks.reset(new BlockBuffers());
    // Reads block k into buffer k % 2. Runs on the reader thread while the
    // team counts block k - 1: the positions cur and off are the reader's
    // alone until it is joined.
    auto readBlock = [&](size_t k) {
        BlockRead out;
        const UInt4 a = rp[k], b = rp[k + 1];
        if (T0[b] < T0[a]) {
            out.goesBack = true;
            return out;
        }
        const UInt8 n = T0[b] - T0[a];
        out.n = n;
        bool beyondEnd = false;
        std::vector<VelkarisReadPart> parts = VelkarisSplitChunk(fileRecords, cur, off, n, &beyondEnd);
        if (beyondEnd) {
            out.warnings.push_back(tag + "ReadEventData >> next_posi is over size : something wrong.\n" + tag +
                                   "ReadEventData >> k=" + _U(k) + ", _Readout_T0Table.size()=" + _U(T0.size()) +
                                   "\n" + tag + "ReadEventData >> ReadingPointer[k]=" + _U(a) +
                                   ", ReadingPointer[k+1]=" + _U(b));
            // The last part asks for the rest of the block, so that the read
            // comes up short and says so.
            UInt8 held = 0;
            for (size_t j = 0; j + 1 < parts.size(); ++j) held += parts[j].records;
            if (parts.empty()) {
                VelkarisReadPart p = {fileRecords.size() - 1, fileRecords.back(), 0};
                parts.push_back(p);
            }
            parts.back().records = n - held;
        }
        UChar* block = _Blocks->block[k % 2].Reserve(static_cast<size_t>(n * es + 1));
        if (block == NULL) {
            out.noMemory = true;
            return out;
        }
        out.data = block;
        UInt8 filled = 0;
        for (size_t j = 0; j < parts.size(); ++j) {
            const VelkarisReadPart& p = parts[j];
            std::FILE* fp = ev.fp[p.file];
            size_t got = 0;
            if (p.records > 0 && fseeko(fp, static_cast<off_t>(p.firstRecord * es), SEEK_SET) == 0)
                got = std::fread(block + filled * es, es, p.records, fp);
            filled += got;
            cur = p.file;
            off = p.firstRecord + got;
            if (got < p.records) {
                out.warnings.push_back(tag + "ReadEventData >> (Read left part) read_events[i]!=ii:" + _U(p.records) +
                                       "," + _U(got));
                out.warnings.push_back(tag + "ReadEventData >> WARNING : start_ind=" + _U(parts[0].file) +
                                       "i=" + _U(j) + ", file=" + files[p.file]);
                out.shortRead = true;
                break;
            }
        }
        // Never uninitialised memory, nor the previous block's records; and
        // zero records are not counted, as the frames are cut at the records
        // read (a zero WLSF32 record would decode as a neutron).
        std::memset(block + filled * es, 0, static_cast<size_t>((n - filled) * es));
        out.filled = filled;
        return out;
    };

    BlockRead now = readBlock(0);
    for (size_t k = 0; k + 1 < rp.size(); ++k) {
        const UInt4 a = rp[k], b = rp[k + 1];
        if (now.goesBack) {
            VelkarisError(tag + "ReadEventData >> T0 table goes back at frame " + _U(b) + ": reading stops");
            break;
        }
        if (now.noMemory) {
            VelkarisError(tag + "ReadEventData >> not enough memory for a block of " + _U(now.n) + " events");
            return;
        }
        for (size_t w = 0; w < now.warnings.size(); ++w) VelkarisWarning(now.warnings[w]);
        const UInt8 n = now.n, filled = now.filled;

        const UInt4 m = b - a;
        if (k + 2 == rp.size()) {
            t0List.assign(m + 1, 0);
            clockList.assign(L + m + 1, 0.0);
            if (useCases) caseList.assign(m + 1, NULL);
        }
        for (size_t l = 0; l < L; ++l) clockList[l] = _ReadoutGate_Clocks_diff[l];
        for (UInt4 f = 0; f < m; ++f) {
            t0List[f] = std::min(T0[a + f] - T0[a], filled);
            clockList[L + f] = _ReadoutGate_Clocks_diff[L + a + f];
            if (useCases) caseList[f] = (*caseTable)[a + f];
        }
        t0List[m] = std::min(n, filled);
        clockList[L + m] = 0.0;
        if (useCases) caseList[m] = NULL;

        // The next block is read while this one is counted (the serial read
        // was an eighth of a two-thread run).
        const bool more = !now.shortRead && k + 2 < rp.size();
        BlockRead next;
        std::thread reader;
        // Joined however this step is left (a thread still joinable when
        // destroyed ends the process).
        struct Joiner {
            std::thread& t;
            ~Joiner() {
                if (t.joinable()) t.join();
            }
        } joiner{reader};
        if (more) {
            try {
                reader = std::thread([&] {
                    try {
                        next = readBlock(k + 1);
                    } catch (...) {
                        next = BlockRead();
                        next.noMemory = true;
                    }
                });
            } catch (const std::system_error&) {
                // No thread to be had: read after counting instead.
            }
        }
        this->PreIncrement(daqId, modNo, now.data, t0List, clockList, &caseList);
        if (reader.joinable())
            reader.join();
        else if (more)
            next = readBlock(k + 1);
        if (!more) break;
        now = std::move(next);
    }
    VelkarisReportLeftOutWarnings(this->_EventDecoder);
    this->_Status = true;
}
