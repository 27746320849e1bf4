// Feeds files to the container readers of both NeXus layouts and of the
// direct HDF5 files. The first byte chooses the kind of file: odd, the rest
// of the input is the file itself (arbitrary bytes); even, the rest is a
// recipe that builds a well-formed HDF5 file through the NeXus writer, with
// the layouts' names but any types, shapes, counts and attributes, so the
// readers meet what a valid file can hold rather than only what HDF5 refuses.
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaDataIO.hh"
#include "core/NeXusFileIO.hh"
#include "core/ReadNeXusFile.hh"
#include "core/UInt4ContainerMatrix.hh"
#include "core/WriteNeXusFile.hh"

#include <napi.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Set once at start-up and reused for every input, so each run overwrites the same path instead of
// filling /tmp. The readers get nothing but this name, so the file has to be complete on disk
// before they start.
std::string g_file;

// A recipe byte picks an entry by its remainder, so order matters as well as content: with 42
// names, bytes 0 and 42 both give "Entry1". Inserting or reordering entries changes what stored
// recipes build.
const char* const kNames[] = {
    "Entry1", "Data1", "ElementContainerMatrixData", "ElementContainerArrayData", "ElementContainerData", "size",
    "Vector_in_NeutronVector0", "Vector_in_NeutronVector1", "Header_in_NeutronVector", "Header", "UnitHeader",
    "_Keymap", "XKey", "YKey", "EKey", "KeyList", "Xkey", "Ykey", "Ekey", "MapList",
    "HeaderBase_in_ElementContainer", "UnitHeader_in_ElementContainer", "HeaderBase_in_ElementContainerArray",
    "HeaderBase_in_ElementContainerMatrix", "ElementContainer0", "ElementContainer1", "ElementContainerArray0",
    "0", "1", "x", "y", "e", "UInt4Keys", "UInt4Values", "UInt4Values0", "DoubleKeys", "DoubleValues",
    "DoubleValues0", "HeaderBase_in_UInt4Container", "UInt4Container0", "version", "run"};
const size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

// A forward-only cursor over the input, which it does not own. Past the end Byte() gives 0 without
// moving on, so an operation cut short still gets all its operands and needs no length checks.
class Recipe {
public:
    Recipe(const uint8_t* data, size_t size) : data_(data), size_(size), pos_(0) {}
    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Big endian, first byte highest: bytes 0, 0, 1, 2 give 258. If only 1 and 2 are left, the
    // zeros fill the low end and the result is 0x01020000.
    UInt4 Word() {
        UInt4 v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
        return v;
    }
    std::string Name() { return kNames[Byte() % kNameCount]; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
};

// Runs the recipe as a small program: one byte selects an operation, the next ones are its
// operands. The writer is local, so it is destroyed on return, before any reader opens the file.
void Build(Recipe& r) {
    WriteNeXusFile w(g_file, "fuzz", r.Byte() & 1);
    int depth = 0;
    // Each step uses up at least one byte, so the loop ends by itself; the limit of 200 also
    // bounds the size of the file for long inputs.
    for (int step = 0; step < 200 && r.More(); ++step) {
        const uint8_t op = r.Byte() % 12;
        switch (op) {
            case 0:
            case 1: {
                // At the depth limit the operation is dropped before its name is read, so the byte
                // that would have been the name becomes the next operation.
                if (depth >= 6) break;
                std::string name = r.Name();
                w.MakeOpenGroup(name, name == "Entry1" ? "NXentry" : "NXdata");
                ++depth;
                break;
            }
            case 2:
                // depth counts the groups opened and not yet closed, so a close at the top level
                // is ignored rather than passed to the writer.
                if (depth > 0) {
                    w.CloseGroup();
                    --depth;
                }
                break;
            case 3: w.WriteData(r.Name(), r.Word()); break;
            case 4: w.WriteData(r.Name(), static_cast<Int4>(r.Word())); break;
            case 5: {
                std::string name = r.Name();
                // Zero to seven copies of one value, so an empty vector is also tried.
                std::vector<Double> v(r.Byte() % 8, static_cast<Double>(r.Byte()));
                w.WriteData(name, v);
                break;
            }
            case 6: {
                std::string name = r.Name();
                std::string text;
                // Up to 23 arbitrary characters, zero bytes included, so the text need not be
                // printable and may hold a NUL in the middle.
                for (uint8_t n = r.Byte() % 24; n > 0; --n) text += static_cast<char>(r.Byte());
                w.WriteData(name, text);
                break;
            }
            case 7: {
                std::string name = r.Name();
                std::vector<std::string> list(r.Byte() % 4);
                for (size_t i = 0; i < list.size(); ++i) list[i] = r.Name();
                w.WriteData(name, list);
                break;
            }
            case 8: {
                const uint8_t kind = r.Byte() % 4;
                // The same attribute name is written as an integer, a real, an integer list of
                // zero to two entries, or a string, so readers meet a version of a type or length
                // they may not expect.
                if (kind == 0) w.AppendAttribute("version", static_cast<Int4>(r.Byte() % 4));
                if (kind == 1) w.AppendAttribute("version", static_cast<Double>(2));
                if (kind == 2) w.AppendAttribute("version", std::vector<Int4>(r.Byte() % 3, 2));
                if (kind == 3) w.AppendAttribute("version", std::string("2"));
                break;
            }
            case 9: {
                std::string name = r.Name();
                std::vector<UInt4> v(r.Byte() % 8, r.Word());
                w.WriteData(name, v);
                break;
            }
            case 10: {
                std::string name = r.Name();
                Double table[6] = {1, 2, 3, 4, 5, 6};
                w.WriteData(name, table, 2, 3);
                break;
            }
            // Only operation 11 gets here. It writes negative numbers under names that elsewhere
            // carry sizes or keys.
            default: w.WriteData(r.Name(), std::vector<Int4>(r.Byte() % 8, -1)); break;
        }
    }
    while (depth-- > 0) w.CloseGroup();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Only stdout is silenced; stderr stays open, which is where libFuzzer and the sanitizers
    // report.
    if (std::freopen("/dev/null", "w", stdout) == NULL) std::abort();
    NXMDisableErrorReporting();
    // The process id keeps fuzzing jobs that run side by side from overwriting each other's file.
    g_file = "/tmp/fuzz_nexus_read-" + std::to_string(getpid()) + ".nxs";
    std::atexit([] { std::remove(g_file.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Removes the previous input's file first, so that what the readers see depends on this input
    // alone.
    std::remove(g_file.c_str());
    if (data[0] & 1) {
        FILE* f = std::fopen(g_file.c_str(), "wb");
        if (f == NULL) std::abort();
        // An input of just the odd first byte skips the write and leaves an empty file, which is a
        // case worth reading too.
        if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1) std::abort();
        std::fclose(f);
    } else {
        Recipe recipe(data + 1, size - 1);
        Build(recipe);
    }

    NeXusFileIO io;
    // The P readers hand back a pointer that the caller deletes; a null result is harmless to
    // delete.
    delete io.ReadElementContainerMatrixP(g_file);
    delete io.ReadElementContainerArrayP(g_file);
    delete io.ReadElementContainerP(g_file);
    {
        // The inner block destroys this reader and all its results before KoltaDataIO goes to the
        // same file.
        ReadNeXusFile r(g_file);
        // Every read is tried on every name, whatever was stored there, so type mismatches are
        // part of the test. A recipe can make "x" either a group or a plain data set.
        for (const char* name : {"ElementContainerMatrixData", "Vector_in_NeutronVector0", "x"}) {
            UInt4ContainerMatrix m = r.ReadUInt4ContainerMatrix(name);
            UInt4Container u = r.ReadUInt4Container(name);
            HeaderBase h = r.ReadHeaderBase(name);
            HeaderBase h1 = r.ReadHeaderBase1(name);
            ElementContainer e = r.ReadElementContainer1(name);
        }
    }
    KoltaDataIO hdf;
    delete hdf.ReadElementContainerMatrix(g_file);
    delete hdf.ReadElementContainer(g_file);
    hdf.PutDataType(g_file);
    return 0;
}
