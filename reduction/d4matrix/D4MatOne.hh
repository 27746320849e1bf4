// One record of the in-memory four-dimensional matrix: every data point of one
// imported measurement (one run, or one angle of a rotation scan) with its
// energy transfer, intensity and error, the geometry of every pixel, the
// view-axis coordinates once projected, and a header of its own. Points run
// pixel by pixel, each pixel holding the same number of points.
//
// Ownership: the record owns its header, its thirteen vectors (which live as
// long as the record) and its packed buffer. It is written and read as one
// record of the signed binary matrix file: version 1 raw floats, version 2 the
// same floats packed by zlib. All stored values are little-endian.
#ifndef VELKARIS_D4MATONE_HH
#define VELKARIS_D4MATONE_HH

#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

class D4MatOne {
public:
    static const std::string D4MAT2LABEL;
    static const std::string D4MAT2NUMOFPIXELS;
    static const std::string D4MAT2ANGLE;

    // The largest payload (3n + 6p floats) that is packed or read: its byte
    // count must stay a 32-bit number.
    static const UInt8 MAXPAYLOADFLOATS = (UInt8(1) << 30) - 1;

    D4MatOne();
    D4MatOne(const D4MatOne& other);
    D4MatOne& operator=(const D4MatOne&) = delete;
    ~D4MatOne();

    HeaderBase* _HH;
    UInt4 NumOfPixels;
    std::vector<Float>* Energy;
    std::vector<Float>* Intensity;
    std::vector<Float>* Error;
    std::vector<Float>* Vx;
    std::vector<Float>* Vy;
    std::vector<Float>* Vz;
    std::vector<Float>* Vw;
    std::vector<Float>* PolarAngles;
    std::vector<Float>* PolarAnglesW;
    std::vector<Float>* AzimAngles;
    std::vector<Float>* AzimAnglesW;
    std::vector<Float>* L2;
    std::vector<Float>* EFs;

    void _Initialize();
    void _Allocate(UInt4 n);
    bool _compress1(UInt4 n);
    bool _uncompress1(UInt4 n);

    bool Save(std::string path);
    bool Save(std::ofstream& out);
    bool Savez(std::ofstream& out);
    bool Load(std::ifstream& in);
    bool DumpSqeAsText(FILE* fp);
    bool DumpSqeAsText(std::string path);
    HeaderBase* PutHeaderPointer() { return _HH; }

    // Sizes v to n copies of `value`.
    static void _SizeLarge(std::vector<Float>& v, size_t n, Float value = 0.0f);

private:
    void _FreePacked();
    bool _WriteHead(std::ofstream& out, UInt4 version);
    // Reads at most `max` packed bytes into a new packed buffer.
    bool _ReadPacked(std::ifstream& in, UInt8 size);
    bool _Unpack(UInt4 n, UInt4 p);

    unsigned char* _packed;
    UInt8 _packedSize;
};

#endif
