// Files for the NXSPE reader. The first byte chooses the kind: odd, the rest
// of the input is the file itself; even, the rest is a recipe for a well-formed
// HDF5 file with the NXSPE names but any number types, ranks and sizes, so the
// reader meets what a valid file can hold rather than only what HDF5 refuses.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/steps/NxspeFileIO.hh"

#include <napi.h>

namespace {

const char* const kGroups[] = {"data", "NXSPE_info", "instrument", "fermi", "sample"};
const char* const kClasses[] = {"NXdata", "NXcollection", "NXinstrument", "NXfermi_chopper", "NXsample"};
const char* const kNames[] = {"azimuthal", "azimuthal_width", "polar", "polar_width", "distance", "energy",
                              "data", "error", "fixed_energy", "ki_over_kf_scaling", "psi", "name", "definition"};
const int kTypes[] = {NX_FLOAT64, NX_FLOAT32, NX_INT32, NX_INT64, NX_UINT8, NX_CHAR};

struct Recipe {
    const uint8_t* p;
    size_t n, i;
    uint8_t Byte() { return i < n ? p[i++] : 0; }
    bool More() const { return i < n; }
};

void Build(const std::string& path, Recipe& r) {
    NXhandle h;
    if (NXopen(path.c_str(), NXACC_CREATE5, &h) != NX_OK) return;
    NXmakegroup(h, "Entry1", "NXentry");
    NXopengroup(h, "Entry1", "NXentry");
    const char* def = (r.Byte() & 1) ? "NXSPE" : "NXOTHER";
    int64_t dl[1] = {static_cast<int64_t>(std::strlen(def))};
    NXmakedata64(h, "definition", NX_CHAR, 1, dl);
    NXopendata(h, "definition");
    NXputdata(h, const_cast<char*>(def));
    NXclosedata(h);
    int open = -1;
    while (r.More()) {
        const uint8_t op = r.Byte();
        if (op % 4 == 0) {
            if (open >= 0) NXclosegroup(h);
            open = r.Byte() % 5;
            NXmakegroup(h, kGroups[open], kClasses[open]);
            if (NXopengroup(h, kGroups[open], kClasses[open]) != NX_OK) open = -1;
            continue;
        }
        const char* name = kNames[r.Byte() % (sizeof(kNames) / sizeof(kNames[0]))];
        const int type = kTypes[r.Byte() % (sizeof(kTypes) / sizeof(kTypes[0]))];
        const int rank = 1 + r.Byte() % 3;
        int64_t dims[3] = {1 + r.Byte() % 9, 1 + r.Byte() % 9, 1 + r.Byte() % 3};
        size_t count = 1;
        for (int k = 0; k < rank; ++k) count *= static_cast<size_t>(dims[k]);
        std::vector<uint8_t> bytes(count * 8);
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = r.Byte();
        if (NXmakedata64(h, name, type, rank, dims) != NX_OK) continue;
        if (NXopendata(h, name) != NX_OK) continue;
        NXputdata(h, bytes.data());
        NXclosedata(h);
    }
    if (open >= 0) NXclosegroup(h);
    NXclosegroup(h);
    NXclose(&h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // A recipe: NXSPE definition, a data group with a 3 x 2 table pair, lists
    // of three, an energy axis of three, and an info group.
    std::string recipe(1, '\0');
    recipe += '\1';
    recipe += std::string("\0\0", 2);
    const unsigned char sets[][6] = {{1, 6, 0, 1, 2, 1}, {1, 7, 0, 1, 2, 1}, {1, 0, 0, 0, 2, 0}, {1, 2, 0, 0, 2, 0},
                                     {1, 4, 0, 0, 2, 0}, {1, 5, 0, 0, 2, 0}, {1, 1, 0, 0, 2, 0}, {1, 3, 0, 0, 2, 0}};
    for (const auto& s : sets) {
        recipe.append(reinterpret_cast<const char*>(s), 6);
        recipe += std::string(1, '\1');
        recipe += std::string(s[3] == 1 ? 48 : 24, '\x3f');
    }
    reduction_fuzz::Seed(*argc, *argv, reduction_fuzz::Seeds{{"seed-recipe", recipe}, {"seed-raw", "\1\x89HDF\r\n"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string path = reduction_fuzz::WorkDir() + "/input.nxspe";
    if (data[0] & 1) {
        reduction_fuzz::WriteFile(path, data + 1, size - 1);
    } else {
        std::remove(path.c_str());
        Recipe r = {data + 1, size - 1, 0};
        Build(path, r);
    }
    ElementContainerMatrix m;
    NxspeFileIO io;
    io.Read(&m, path, 2);
    return 0;
}
