/*
 * Moves one matrix record between its owned vectors and a binary stream, and dumps its projected
 * points as text. Both stream writers begin with _WriteHead; Save then writes the floats one
 * vector after another, while Savez has _compress1 lay them out in one block and pack it. Load
 * reads the version and takes the matching way back, through ReadFloats or through _ReadPacked and
 * _Unpack. The order of the nine stored vectors is therefore shared by four places and must change
 * in all of them together. The view-axis vectors are not stored, so the text dump needs a
 * projection first.
 */
#include "reduction/d4matrix/D4MatOne.hh"

#include "reduction/environment/VelkarisHeader.hh"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

// WriteValue, WriteFloats and the readers move raw memory with no byte swapping, so the file is
// little-endian only because the host is.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the matrix file is written in host order");

namespace {

const char* ZlibCodeName(int code) {
    switch (code) {
        case Z_VERSION_ERROR: return "VERSION_ERROR";
        case Z_BUF_ERROR: return "BUF_ERROR";
        case Z_MEM_ERROR: return "MEM_ERROR";
        case Z_DATA_ERROR: return "DATA_ERROR";
        case Z_STREAM_ERROR: return "STREAM_ERROR";
        case Z_NEED_DICT: return "NEED_DICT";
        default: return "";
    }
}

// Does not report failure. A stream that has failed ignores further writes, so callers test it
// once after a series of values.
template <typename T>
void WriteValue(std::ofstream& out, T v) {
    out.write(reinterpret_cast<const char*>(&v), sizeof(T));
}

// Exactly `count` values: the vector's own, then zeros; never past its end.
void WriteFloats(std::ofstream& out, const std::vector<Float>& v, UInt4 count) {
    const size_t have = std::min<size_t>(v.size(), count);
    if (have > 0) out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(have * sizeof(Float)));
    static const Float zeros[1024] = {};
    // The zeros go out in blocks of at most 1024: 2500 missing values take 1024, 1024 and 452.
    // Testing the stream ends the loop early when a write fails, instead of counting down a large
    // remainder for nothing.
    for (size_t left = count - have; left > 0 && out;) {
        const size_t k = std::min<size_t>(left, 1024);
        out.write(reinterpret_cast<const char*>(zeros), static_cast<std::streamsize>(k * sizeof(Float)));
        left -= k;
    }
}

// Copies at most `count` values of v to dst; the rest of dst stays as it is.
void CopyFloats(Float* dst, const std::vector<Float>& v, UInt4 count) {
    const size_t have = std::min<size_t>(v.size(), count);
    if (have > 0) std::memcpy(dst, v.data(), have * sizeof(Float));
}

// Takes sizeof(T) off `left` only after a successful read, so `left` stays the true number of
// bytes that later length fields are checked against.
template <typename T>
bool ReadValue(std::ifstream& in, T& v, UInt8& left) {
    if (left < sizeof(T)) return false;
    in.read(reinterpret_cast<char*>(&v), sizeof(T));
    if (!in) return false;
    left -= sizeof(T);
    return true;
}

// Resizes v before reading, so its old contents are gone even when the read fails. The count must
// already be checked against the bytes left, as Load does, or a false count would decide the
// allocation.
bool ReadFloats(std::ifstream& in, std::vector<Float>& v, UInt4 count) {
    D4MatOne::_SizeLarge(v, count);
    if (count == 0) return true;
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(UInt8(count) * sizeof(Float)));
    return static_cast<bool>(in);
}

// Bytes between the read position and the end of the stream.
bool BytesLeft(std::ifstream& in, UInt8& left) {
    // tellg gives -1 on a failed stream. The read position is put back after the end has been
    // measured, because Load goes on reading from there.
    const std::streampos cur = in.tellg();
    if (cur < 0) return false;
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(cur);
    if (end < cur || !in) return false;
    left = static_cast<UInt8>(end - cur);
    return true;
}

}  // namespace

void D4MatOne::_SizeLarge(std::vector<Float>& v, size_t n, Float value) { v.assign(n, value); }

D4MatOne::D4MatOne() { _Initialize(); }

// Deep copy: _Initialize first gives this record its own header and vectors, which the assignments
// then fill. The packed buffer is left out, so _uncompress1 on the copy returns false until the
// copy has been packed itself.
D4MatOne::D4MatOne(const D4MatOne& other) {
    _Initialize();
    *_HH = *other._HH;
    NumOfPixels = other.NumOfPixels;
    *Energy = *other.Energy;
    *Intensity = *other.Intensity;
    *Error = *other.Error;
    *Vx = *other.Vx;
    *Vy = *other.Vy;
    *Vz = *other.Vz;
    *Vw = *other.Vw;
    *PolarAngles = *other.PolarAngles;
    *PolarAnglesW = *other.PolarAnglesW;
    *AzimAngles = *other.AzimAngles;
    *AzimAnglesW = *other.AzimAnglesW;
    *L2 = *other.L2;
    *EFs = *other.EFs;
}

D4MatOne::~D4MatOne() {
    delete _HH;
    for (std::vector<Float>* v : {Energy, Intensity, Error, Vx, Vy, Vz, Vw, PolarAngles, PolarAnglesW, AzimAngles,
                                  AzimAnglesW, L2, EFs})
        delete v;
    _FreePacked();
}

// Overwrites the owning pointers without freeing them, so it belongs in a constructor, before the
// record owns anything.
void D4MatOne::_Initialize() {
    _HH = new HeaderBase();
    NumOfPixels = 0;
    Energy = new std::vector<Float>();
    Intensity = new std::vector<Float>();
    Error = new std::vector<Float>();
    Vx = new std::vector<Float>();
    Vy = new std::vector<Float>();
    Vz = new std::vector<Float>();
    Vw = new std::vector<Float>();
    PolarAngles = new std::vector<Float>();
    PolarAnglesW = new std::vector<Float>();
    AzimAngles = new std::vector<Float>();
    AzimAnglesW = new std::vector<Float>();
    L2 = new std::vector<Float>();
    EFs = new std::vector<Float>();
    _packed = nullptr;
    _packedSize = 0;
}

void D4MatOne::_FreePacked() {
    delete[] _packed;
    _packed = nullptr;
    _packedSize = 0;
}

// Sets n zeros in the three point vectors and NumOfPixels zeros in the six pixel vectors, dropping
// what they held. NumOfPixels must be set beforehand; the view-axis vectors keep their size.
void D4MatOne::_Allocate(UInt4 n) {
    for (std::vector<Float>* v : {Energy, Intensity, Error}) _SizeLarge(*v, n);
    for (std::vector<Float>* v : {PolarAngles, PolarAnglesW, AzimAngles, AzimAnglesW, L2, EFs})
        _SizeLarge(*v, NumOfPixels);
}

// Packs the nine stored vectors into _packed as one block. With n = 4 and p = 2 the block has 12 +
// 12 = 24 floats: Energy starts at 0, Intensity at 4, Error at 8, the pixel vectors at 12, and EFs
// fills 22 and 23. _Unpack relies on the same offsets.
bool D4MatOne::_compress1(UInt4 n) {
    const UInt4 p = NumOfPixels;
    const UInt8 c = 3 * UInt8(n) + 6 * UInt8(p);
    if (c > MAXPAYLOADFLOATS) {
        VelkarisError("ERROR on compress : the record holds 2^30 floats or more");
        return false;
    }
    // The buffer starts as zeros, and CopyFloats leaves the tail alone, so a vector shorter than
    // its share is padded with zeros and a longer one is cut.
    std::vector<Float> buf;
    _SizeLarge(buf, c);
    // This changes the record itself: afterwards EFs has an entry for every pixel, as it would
    // after a load.
    if (EFs->empty()) EFs->assign(p, 0.0f);
    Float* b = buf.data();
    CopyFloats(b, *Energy, n);
    CopyFloats(b + n, *Intensity, n);
    CopyFloats(b + 2 * UInt8(n), *Error, n);
    Float* px = b + 3 * UInt8(n);
    CopyFloats(px, *PolarAngles, p);
    CopyFloats(px + p, *PolarAnglesW, p);
    CopyFloats(px + 2 * UInt8(p), *AzimAngles, p);
    CopyFloats(px + 3 * UInt8(p), *AzimAnglesW, p);
    CopyFloats(px + 4 * UInt8(p), *L2, p);
    CopyFloats(px + 5 * UInt8(p), *EFs, p);

    const uLong srcLen = static_cast<uLong>(c * sizeof(Float));
    // The older sizing rule, or zlib's own bound where that is larger.
    uLongf capacity = static_cast<uLongf>(static_cast<double>(srcLen) * 1.001 + 12);
    capacity = std::max<uLongf>(capacity, compressBound(srcLen));
    // The previous packing is dropped before the new one is tried, so after a failure there is no
    // stale buffer for _uncompress1 to read.
    _FreePacked();
    _packed = new (std::nothrow) unsigned char[capacity];
    if (_packed == nullptr) {
        VelkarisError(std::string("ERROR on compress : ") + ZlibCodeName(Z_MEM_ERROR));
        return false;
    }
    // compress takes the room available in packedLen and puts the length really used there; that
    // shorter length is what gets stored.
    uLongf packedLen = capacity;
    const int ret = compress(_packed, &packedLen, reinterpret_cast<const Bytef*>(b), srcLen);
    if (ret != Z_OK) {
        _FreePacked();
        VelkarisError(std::string("ERROR on compress : ") + ZlibCodeName(ret));
        return false;
    }
    _packedSize = packedLen;
    return true;
}

// Needs the same n that was given to _compress1 and an unchanged NumOfPixels, since the packed
// bytes do not carry either count. The packed buffer is kept afterwards.
bool D4MatOne::_uncompress1(UInt4 n) {
    if (_packed == nullptr) return false;
    return _Unpack(n, NumOfPixels);
}

// Inflates into a temporary buffer and touches the vectors only once the length is right, so a bad
// stream leaves the old values in place. The pixel count comes as an argument because Load has not
// yet accepted the one from the file.
bool D4MatOne::_Unpack(UInt4 n, UInt4 p) {
    const UInt8 c = 3 * UInt8(n) + 6 * UInt8(p);
    if (c > MAXPAYLOADFLOATS) return false;
    std::vector<Float> buf;
    try {
        _SizeLarge(buf, c);
    } catch (const std::bad_alloc&) {
        VelkarisError(std::string("ERROR on uncompress : ") + ZlibCodeName(Z_MEM_ERROR));
        return false;
    }
    // outLen goes in as the room available and comes back as the bytes produced. A stream that is
    // too long fails with Z_BUF_ERROR, a short one is caught by the length comparison below.
    uLongf outLen = static_cast<uLongf>(c * sizeof(Float));
    const int ret = uncompress(reinterpret_cast<Bytef*>(buf.data()), &outLen, _packed, static_cast<uLong>(_packedSize));
    if (ret != Z_OK) {
        VelkarisError(std::string("ERROR on uncompress : ") + ZlibCodeName(ret));
        return false;
    }
    // A stream of another length belongs to another record.
    if (outLen != c * sizeof(Float)) {
        VelkarisError("ERROR on uncompress : the inflated record has a wrong length");
        return false;
    }
    // _Allocate sizes the pixel vectors from NumOfPixels, so p is lent to it for the call and the
    // old count put back. Load sets the new count itself after success.
    const UInt4 keep = NumOfPixels;
    NumOfPixels = p;
    _Allocate(n);
    NumOfPixels = keep;
    const Float* b = buf.data();
    auto take = [](std::vector<Float>* v, const Float* src, UInt4 k) {
        if (k > 0) std::memcpy(v->data(), src, UInt8(k) * sizeof(Float));
    };
    take(Energy, b, n);
    take(Intensity, b + n, n);
    take(Error, b + 2 * UInt8(n), n);
    const Float* px = b + 3 * UInt8(n);
    take(PolarAngles, px, p);
    take(PolarAnglesW, px + p, p);
    take(AzimAngles, px + 2 * UInt8(p), p);
    take(AzimAnglesW, px + 3 * UInt8(p), p);
    take(L2, px + 4 * UInt8(p), p);
    take(EFs, px + 5 * UInt8(p), p);
    return true;
}

// The stored text length counts the closing zero byte: a header of 10 characters is written with
// length 11. The point count is the size of Energy, which also fixes how many Intensity and Error
// values follow.
bool D4MatOne::_WriteHead(std::ofstream& out, UInt4 version) {
    const std::string head = _HH->DumpToString();
    WriteValue<UInt4>(out, version);
    WriteValue<UInt4>(out, static_cast<UInt4>(head.size() + 1));
    out.write(head.c_str(), static_cast<std::streamsize>(head.size() + 1));
    WriteValue<UInt4>(out, NumOfPixels);
    WriteValue<UInt4>(out, static_cast<UInt4>(Energy->size()));
    return static_cast<bool>(out);
}

// Writes version 1. Energy sets the number of points, so a shorter Intensity or Error is filled up
// with zeros and a longer one is cut, just as in the packed form.
bool D4MatOne::Save(std::ofstream& out) {
    const UInt4 p = NumOfPixels;
    const UInt4 n = static_cast<UInt4>(Energy->size());
    if (EFs->empty()) EFs->assign(p, 0.0f);
    if (!_WriteHead(out, 1)) return false;
    WriteFloats(out, *Energy, n);
    WriteFloats(out, *Intensity, n);
    WriteFloats(out, *Error, n);
    for (const std::vector<Float>* v : {PolarAngles, PolarAnglesW, AzimAngles, AzimAnglesW, L2, EFs})
        WriteFloats(out, *v, p);
    return static_cast<bool>(out);
}

bool D4MatOne::Savez(std::ofstream& out) {
    // The limit is tested before the head goes out, so a record that is too large adds nothing to
    // the stream. Energy's size is also checked against 32 bits before it is narrowed for
    // _compress1.
    const UInt8 c = 3 * UInt8(Energy->size()) + 6 * UInt8(NumOfPixels);
    if (c > MAXPAYLOADFLOATS || Energy->size() > 0xFFFFFFFFu) {
        VelkarisError("ERROR on compress : the record holds 2^30 floats or more");
        return false;
    }
    if (!_WriteHead(out, 2)) return false;
    if (!_compress1(static_cast<UInt4>(Energy->size()))) return false;
    // The packed length precedes the bytes, since the reader cannot derive it from the point and
    // pixel counts. The buffer stays with the record until the next packing, a version 2 load or
    // the destructor.
    WriteValue<UInt8>(out, _packedSize);
    out.write(reinterpret_cast<const char*>(_packed), static_cast<std::streamsize>(_packedSize));
    return static_cast<bool>(out);
}

bool D4MatOne::Save(std::string path) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return false;
    bool ok = Save(out);
    // Closing flushes what is still buffered, so a full disk may show only here; the stream is
    // tested after it.
    out.close();
    return ok && !out.fail();
}

bool D4MatOne::_ReadPacked(std::ifstream& in, UInt8 size) {
    _FreePacked();
    // A size of zero still allocates one byte, so that a null pointer can only mean a failed
    // allocation. The caller has checked size against the bytes left and frees the buffer after a
    // failure.
    _packed = new (std::nothrow) unsigned char[size > 0 ? size : 1];
    if (_packed == nullptr) return false;
    _packedSize = size;
    in.read(reinterpret_cast<char*>(_packed), static_cast<std::streamsize>(size));
    return static_cast<bool>(in);
}

// Checks each length from the file against the bytes left before allocating for it. The header and
// NumOfPixels are set last, after the floats are in. Version 1 fills the vectors in place, so the
// record's values must not be used after a false return. View-axis vectors keep what they held
// before.
bool D4MatOne::Load(std::ifstream& in) {
    UInt8 left = 0;
    if (!BytesLeft(in, left)) return false;
    UInt4 version = 0;
    if (!ReadValue(in, version, left)) return false;
    if (version != 1 && version != 2) {
        VelkarisError("Failed to load binary data (version invalid)");
        return false;
    }
    UInt4 L = 0;
    if (!ReadValue(in, L, left) || L > left) return false;
    std::string text(L, '\0');
    if (L > 0) in.read(&text[0], L);
    if (!in) return false;
    left -= L;
    // Cuts the text at its first zero byte, which removes the closing zero that _WriteHead counts
    // in the length.
    text.resize(std::strlen(text.c_str()));

    UInt4 p = 0, n = 0;
    if (!ReadValue(in, p, left) || !ReadValue(in, n, left)) return false;
    // Widening comes before the multiplication: n = 2000000000 gives 6000000000, which would wrap
    // in 32 bits and slip under the limit.
    const UInt8 c = 3 * UInt8(n) + 6 * UInt8(p);
    if (c > MAXPAYLOADFLOATS) return false;
    const UInt8 payload = c * sizeof(Float);

    if (version == 2) {
        // Z is bounded by the bytes left, and it then bounds the payload: 100 packed bytes allow
        // at most 103264 inflated ones, so a tiny file cannot ask for gigabytes.
        UInt8 Z = 0;
        if (!ReadValue(in, Z, left) || Z > left) return false;
        // Deflate cannot pack more than about 1032:1; a larger claim is false.
        if (payload > 1032 * Z + 64) return false;
        if (!_ReadPacked(in, Z)) {
            _FreePacked();
            return false;
        }
        const bool ok = _Unpack(n, p);
        _FreePacked();
        if (!ok) return false;
        _HH->InputString(text);
        NumOfPixels = p;
        return true;
    }

    if (payload > left) return false;
    std::vector<Float>* point[] = {Energy, Intensity, Error};
    std::vector<Float>* pixel[] = {PolarAngles, PolarAnglesW, AzimAngles, AzimAnglesW, L2, EFs};
    for (std::vector<Float>* v : point)
        if (!ReadFloats(in, *v, n)) return false;
    for (std::vector<Float>* v : pixel)
        if (!ReadFloats(in, *v, p)) return false;
    _HH->InputString(text);
    NumOfPixels = p;
    return true;
}

// Fails when the view-axis vectors do not match the points, as before a projection. Vw is neither
// checked nor written. A record without points passes and writes no lines.
bool D4MatOne::DumpSqeAsText(FILE* fp) {
    const size_t n = Intensity->size();
    // Every column is read at the points of Intensity.
    if (Vx->size() != n || Vy->size() != n || Vz->size() != n || Energy->size() != n || Error->size() != n) {
        VelkarisError("ERROR : Projection calculation does not done.");
        return false;
    }
    if (fp == nullptr) return false;
    for (size_t i = 0; i < n; ++i) {
        std::fprintf(fp, "%g, %g, %g, %g, %g, %g\n", (*Vx)[i], (*Vy)[i], (*Vz)[i], (*Energy)[i], (*Intensity)[i],
                     (*Error)[i]);
    }
    return std::ferror(fp) == 0;
}

// Opens for appending, so several records can be dumped one after another into the same file, and
// a repeated dump adds to the old text.
bool D4MatOne::DumpSqeAsText(std::string path) {
    FILE* fp = std::fopen(path.c_str(), "a");
    if (fp == nullptr) {
        VelkarisError("ERROR to open the given file path : " + path);
        return false;
    }
    const bool ok = DumpSqeAsText(fp);
    // fclose stands first so that the file is closed even when the dump failed; its own result
    // matters because it flushes the last lines.
    return std::fclose(fp) == 0 && ok;
}
