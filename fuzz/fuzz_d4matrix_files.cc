// Arbitrary bytes as the on-disk matrix's outside files: the first byte picks
// a parameter file (opened beside two block files of a small grid), a text
// event list or a binary event list (each added to a small matrix, taken away
// again, and the matrix cut).
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/d4matrix/VelkarisD4Matrix.hh"

namespace {

// Each axis is low, high, step, so -0.5 to 1.5 by 1 is two cells. Block 0 has 2 x 1 x 1 x 2 = 4
// cells. Block 1 carries on along ax4 from 1.5 with one plane of 2 cells. The block files written
// at start-up are sized to match, so grid and sizes must change together.
const std::string kParam =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D4Matrix><numOfFileBlocks>2</numOfFileBlocks><blocks>"
    "<block i=\"0\"><filename>f_00000.bin</filename><ax1>-0.500000,1.500000,1.000000</ax1>"
    "<ax2>-0.500000,0.500000,1.000000</ax2><ax3>-0.500000,0.500000,1.000000</ax3>"
    "<ax4>-0.500000,1.500000,1.000000</ax4></block>"
    "<block i=\"1\"><filename>f_00002.bin</filename><ax1>-0.500000,1.500000,1.000000</ax1>"
    "<ax2>-0.500000,0.500000,1.000000</ax2><ax3>-0.500000,0.500000,1.000000</ax3>"
    "<ax4>1.500000,2.500000,1.000000</ax4></block></blocks>"
    "<axisTitle><ax1>a</ax1><ax2>b</ax2><ax3>c</ax3><ax4>d</ax4></axisTitle>"
    "<axisUnit><ax1/><ax2/><ax3/><ax4/></axisUnit><numOfFileComponents>1</numOfFileComponents>"
    "<fileComponents><filepath i=\"0\">x.vbin</filepath></fileComponents></D4Matrix>\n";

// Two events of six floats each, laid out like the rows of the text seed and stored in the host's
// byte order: 48 bytes in all.
std::string Binary() {
    const float r[12] = {0.1f, 0.2f, 0.1f, 0.3f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.9f, 3.0f, -1.0f};
    return std::string(reinterpret_cast<const char*>(r), sizeof(r));
}

// Built on the first call and kept for the whole process, so the allocation is paid for once.
// Whatever an input does to this matrix is still there for the next one, and the caller therefore
// has to undo its changes.
VelkarisD4Matrix* SmallMatrix() {
    static VelkarisD4Matrix* m = nullptr;
    if (m == nullptr) {
        m = new VelkarisD4Matrix();
        m->SetMaxSizeOfBlock(0.0);
        m->AllocateNewMat({0, 1, 0.5}, {0, 1, 0.5}, {0, 1, 0.5}, {-1, 1, 0.5}, {"a", "b", "c", "d"},
                          {"", "", "", ""}, reduction_fuzz::WorkDir() + "/small", "m");
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-param", std::string(1, '\0') + kParam},
                                               {"seed-text", std::string(1, '\1') + "0.1,0.2,0.1,0.3,2,1\n1,0,0,1.9,3,1\n"},
                                               {"seed-binary", std::string(1, '\2') + Binary()}});
    const std::string dir = reduction_fuzz::WorkDir();
    mkdir((dir + "/small").c_str(), 0700);
    mkdir((dir + "/param").c_str(), 0700);
    // Blocks of the seed's grid: two planes of two cells, one plane.
    const std::string cells(2 * 2 * 12, '\0');
    // 48 bytes at 12 for each cell make the 4 cells of block 0; the first 24 of them make the 2
    // cells of block 1.
    reduction_fuzz::WriteFile(dir + "/param/f_00000.bin", cells);
    reduction_fuzz::WriteFile(dir + "/param/f_00002.bin", cells.substr(0, 24));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An input of exactly 1 MiB still passes; larger ones are dropped to bound the time spent on
    // one run.
    if (size == 0 || size > (1u << 20)) return 0;
    const std::string dir = reduction_fuzz::WorkDir();
    const std::string body = reduction_fuzz::Text(data + 1, size - 1);
    // Wider than each axis of the small matrix, whose widest runs from -1 to 1, so the cuts below
    // take in its whole grid.
    const std::vector<Double> all{-10, 10};
    const int mode = data[0] % 3;
    if (mode == 0) {
        reduction_fuzz::WriteFile(dir + "/param/p.xml", body);
        // A local matrix, unlike the shared one below, so the state of a parameter file ends with
        // its input.
        VelkarisD4Matrix m;
        if (m.OpenMat(dir + "/param", "p.xml")) {
            m.SliceMat(all, all, all, all, {"X", "Y", "T", "T"}, {});
            m.PickUpInten(0, 0, 0, 0);
            std::vector<Double> a, b, c, d, e, f;
            m.DumpD4MatIntoVect(all, all, all, all, {"X", "Y", "Z", "T"}, {}, true, &a, &b, &c, &d, &e, &f);
        }
        return 0;
    }
    VelkarisD4Matrix* m = SmallMatrix();
    const std::string path = dir + (mode == 1 ? "/list.txt" : "/list.vbin");
    reduction_fuzz::WriteFile(path, body);
    if (mode == 1) {
        m->AddToMatFromText(path);
        // Reads the very file that was just added, so the same events are taken out of the shared
        // matrix again. Nothing may rewrite the path between the two calls.
        m->SubtractFromMatByText(path);
    } else {
        m->AddToMatFromBin(path);
        m->SubtractFromMatByBin(path);
    }
    m->SliceMat1d(all, all, all, all, {"X", "T", "T", "T"}, {0, -1, 0.5, -1});
    // The component list would grow with every input otherwise.
    m->file_components.clear();
    return 0;
}
