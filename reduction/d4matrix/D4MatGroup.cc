/*
 * Keeps a group of owned D4MatOne records with one header and a crystal parameter text, and moves
 * them to and from a single binary file or out to a text dump. Save writes signature, version,
 * date, the two texts and a record count, then lets each record write itself. Load reads the same
 * order back, checking lengths against the bytes left in the file before the records take over the
 * stream. The field order in both must therefore change together.
 */
#include "reduction/d4matrix/D4MatGroup.hh"

#include "reduction/environment/VelkarisHeader.hh"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

namespace {

const std::string kBroken = "ERROR to load binary data (the data file is invalid or broken)";

// Writes the bytes as they lie in memory, so the file depends on the byte order and type sizes of
// the machine.
template <typename T>
void WriteValue(std::ofstream& out, T v) {
    out.write(reinterpret_cast<const char*>(&v), sizeof(T));
}

// `left` is the number of unread bytes in the file; it shrinks only after a successful read.
template <typename T>
bool ReadValue(std::ifstream& in, T& v, UInt8& left) {
    if (left < sizeof(T)) return false;
    in.read(reinterpret_cast<char*>(&v), sizeof(T));
    if (!in) return false;
    left -= sizeof(T);
    return true;
}

// A stored text of `size` bytes; the part before its first NUL.
bool ReadText(std::ifstream& in, UInt4 size, UInt8& left, std::string& text) {
    // Checked before the buffer is made, so a corrupt length cannot demand up to 4 GB of memory.
    if (size > left) return false;
    std::string raw(size, '\0');
    if (size > 0) in.read(&raw[0], size);
    if (!in) return false;
    left -= size;
    text.assign(raw.c_str());
    return true;
}

// The stored length includes the closing NUL: "abc" is written as 4 and four bytes, an empty text
// as 1 and one byte.
void WriteText(std::ofstream& out, const std::string& text) {
    WriteValue<UInt4>(out, static_cast<UInt4>(text.size() + 1));
    out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));
}

// The smallest record: version, header length, a NUL, pixel and point counts.
const UInt8 kMinRecordBytes = 17;

}  // namespace

D4MatGroup::D4MatGroup() : _HH(new HeaderBase()) { _initialize(); }

// The header is copied, so the caller keeps ownership of hh; a null pointer gives an empty header.
D4MatGroup::D4MatGroup(HeaderBase* hh) : _HH(hh != nullptr ? new HeaderBase(*hh) : new HeaderBase()) {
    _initialize();
}

D4MatGroup::~D4MatGroup() {
    _ClearRecords();
    delete data;
    delete _HH;
}

// Allocates `data` without freeing an earlier vector, so it may run just once per object.
void D4MatGroup::_initialize() {
    data = new std::vector<D4MatOne*>();
    _XtalParam.clear();
    _savedDate = DateText();
}

// Pointers obtained from PutPointer dangle after this call.
void D4MatGroup::_ClearRecords() {
    for (D4MatOne* r : *data) delete r;
    data->clear();
}

std::string D4MatGroup::DateText() {
    std::time_t now = std::time(nullptr);
    std::tm t;
    localtime_r(&now, &t);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%04d/%02d/%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return std::string(buf, 19);
}

D4MatOne* D4MatGroup::PutPointer(UInt4 i) { return i < data->size() ? (*data)[i] : nullptr; }

// Counts the non-null records first, because the loop below skips null entries and Load reads
// exactly N records. The group header does not note whether withComp was set.
bool D4MatGroup::Save(std::string filepath, bool withComp) {
    const std::string head = _HH->DumpToString();
    UInt4 N = 0;
    for (D4MatOne* r : *data)
        if (r != nullptr) ++N;
    std::ofstream out(filepath.c_str(), std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;

    out.write(D4MAT2BINARYSIGNATURE.c_str(), D4MAT2BINARYSIGNATURESIZE);
    WriteValue<UInt4>(out, D4MAT2BINARYVERSION);
    _savedDate = DateText();
    char date[D4MAT2BINARYDATESIZE] = {};
    // At most size - 1 bytes are copied into the zeroed field, so the date keeps a closing NUL.
    std::memcpy(date, _savedDate.c_str(), std::min<size_t>(_savedDate.size(), D4MAT2BINARYDATESIZE - 1));
    out.write(date, D4MAT2BINARYDATESIZE);
    WriteText(out, _XtalParam);
    WriteText(out, head);
    WriteValue<UInt4>(out, N);

    bool ok = static_cast<bool>(out);
    for (D4MatOne* r : *data) {
        if (!ok) break;
        if (r == nullptr) continue;
        ok = withComp ? r->Savez(out) : r->Save(out);
    }
    out.close();
    // Closing flushes the buffer, so a full disk may show up only here.
    return ok && !out.fail();
}

// The old records go first, so a failed load leaves the group empty or with the records read
// before the broken one.
bool D4MatGroup::Load(std::string filepath) {
    _ClearRecords();
    std::ifstream in(filepath.c_str(), std::ios::binary);
    if (!in.is_open()) return false;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0 || !in) return false;
    UInt8 left = static_cast<UInt8>(end);

    std::string sig;
    if (!ReadText(in, D4MAT2BINARYSIGNATURESIZE, left, sig) || sig != D4MAT2BINARYSIGNATURE) {
        VelkarisError("This is not D4Mat2 Binary Data");
        return false;
    }
    UInt4 version = 0;
    if (!ReadValue(in, version, left) || version != D4MAT2BINARYVERSION) {
        VelkarisError(kBroken, true);
        return false;
    }
    std::string date;
    if (!ReadText(in, D4MAT2BINARYDATESIZE, left, date)) {
        VelkarisError(kBroken, true);
        return false;
    }
    VelkarisMessage("This data was saved at " + date);
    _savedDate = date;

    UInt4 X = 0, H = 0, N = 0;
    std::string xml, head;
    // The texts stay in locals until all checks pass. The product is taken in 64 bits so a huge N
    // cannot wrap; N = 10 needs at least 170 bytes left.
    if (!ReadValue(in, X, left) || !ReadText(in, X, left, xml) || !ReadValue(in, H, left) ||
        !ReadText(in, H, left, head) || !ReadValue(in, N, left) || UInt8(N) * kMinRecordBytes > left) {
        VelkarisError(kBroken, true);
        return false;
    }
    _XtalParam = xml;
    _HH->InputString(head);

    bool ok = true;
    for (UInt4 j = 1; j <= N; ++j) {
        VelkarisMessage("Loading " + std::to_string(j) + "/" + std::to_string(N));
        D4MatOne* r = new D4MatOne();
        if (!r->Load(in)) {
            // Not yet in `data`, so nothing else would free it.
            delete r;
            VelkarisError("Failed to load data : file may be broken.", true);
            ok = false;
            break;
        }
        data->push_back(r);
    }
    in.close();
    return ok;
}

bool D4MatGroup::DumpSqeAsText(std::string filepath) {
    FILE* fp = std::fopen(filepath.c_str(), "w");
    if (fp == nullptr) {
        VelkarisError("ERROR to open the given file path : " + filepath);
        return false;
    }
    D4MatOne* first = nullptr;
    for (D4MatOne* r : *data) {
        if (r != nullptr) {
            first = r;
            break;
        }
    }
    // A group without records has nothing projected to dump.
    if (first == nullptr || first->Vx->size() != first->Intensity->size()) {
        VelkarisError("ERROR : Projection calculation does not done.");
        std::fclose(fp);
        return false;
    }
    for (D4MatOne* r : *data) {
        if (r == nullptr) continue;
        if (!r->DumpSqeAsText(fp)) {
            VelkarisError("ERROR : Failed to dump");
            std::fclose(fp);
            return false;
        }
    }
    // fclose writes out buffered text, so its result reports late write errors.
    return std::fclose(fp) == 0;
}
