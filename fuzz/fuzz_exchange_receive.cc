// Arbitrary bytes from the wire into the exchanger's receive path: the first
// byte picks the type asked for, the rest is the stream; several messages in
// a row are read until one fails.
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/UInt4ContainerMatrix.hh"
#include "exchange/SerialNeutronExchanger.hh"

#include "fuzz/CorpusFolders.hh"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads at most four messages of one type, each into a fresh object so that nothing is left over
// from the one before. It stops at the first failure, because the stream may then stand in the
// middle of a message.
template <class T>
void ReadAll(std::istream& in) {
    for (int i = 0; i < 4; ++i) {
        T v;
        if (!ReceiveMessage(in, v)) return;
    }
}

// The remainder maps all 256 byte values onto the 15 types, so 15 picks UInt4 again and 14 falls
// to the default. The numbering has to agree with the switch in WriteSeed, or a seed would be read
// as another type than it was written.
void Pick(unsigned selector, std::istream& in) {
    switch (selector % 15) {
        case 0: ReadAll<UInt4>(in); break;
        case 1: ReadAll<Int4>(in); break;
        case 2: ReadAll<Double>(in); break;
        case 3: ReadAll<std::string>(in); break;
        case 4: ReadAll<std::vector<UInt4> >(in); break;
        case 5: ReadAll<std::vector<Int4> >(in); break;
        case 6: ReadAll<std::vector<Double> >(in); break;
        case 7: ReadAll<std::vector<std::string> >(in); break;
        case 8: ReadAll<HeaderBase>(in); break;
        case 9: ReadAll<ElementContainer>(in); break;
        case 10: ReadAll<ElementContainerArray>(in); break;
        case 11: ReadAll<ElementContainerMatrix>(in); break;
        case 12: ReadAll<UInt4Container>(in); break;
        case 13: ReadAll<UInt4ContainerArray>(in); break;
        default: ReadAll<UInt4ContainerMatrix>(in); break;
    }
}

// A small histogram: three x edges bound two bins, so y and e have one value fewer than x. SetKeys
// then names which columns play those three roles.
ElementContainer SeedSpectrum() {
    ElementContainer ec;
    ec.Add("x", std::vector<Double>{0, 1, 2});
    ec.Add("y", std::vector<Double>{1, 2});
    ec.Add("e", std::vector<Double>{1, 1});
    ec.SetKeys("x", "y", "e");
    ec.PutHeaderPointer()->Add("run", 5);
    return ec;
}

// Writes one corpus file that LLVMFuzzerTestOneInput can take apart again: the selector byte, then
// the message. The containers are nested around the same small contents, so the array and matrix
// seeds differ from the single one by their outer layers.
void WriteSeed(const std::string& dir, unsigned selector) {
    std::ostringstream os;
    os.put(static_cast<char>(selector));
    ElementContainerArray a;
    a.Add(SeedSpectrum());
    ElementContainerMatrix m;
    m.Add(a);
    UInt4Container u;
    u.Add("tof", std::vector<UInt4>{1, 2});
    UInt4ContainerArray ua;
    ua.Add(u);
    UInt4ContainerMatrix um;
    um.Add(ua);
    switch (selector) {
        // Two messages, so that the loop in ReadAll gets a second good round from this seed; the
        // other seeds hold one. The type of the argument decides what is sent, hence the casts: a
        // bare 7 would be an int and not a UInt4.
        case 0: TransmitMessage(os, UInt4(7)); TransmitMessage(os, UInt4(8)); break;
        case 1: TransmitMessage(os, Int4(-5)); break;
        case 2: TransmitMessage(os, 2.5); break;
        case 3: TransmitMessage(os, std::string("text")); break;
        case 4: TransmitMessage(os, std::vector<UInt4>{1, 2}); break;
        case 5: TransmitMessage(os, std::vector<Int4>{-1}); break;
        case 6: TransmitMessage(os, std::vector<Double>{1.5, 2}); break;
        // The empty second string covers an element of length zero.
        case 7: TransmitMessage(os, std::vector<std::string>{"a", ""}); break;
        case 8: TransmitMessage(os, *a.PutHeaderPointer()); break;
        case 9: TransmitMessage(os, SeedSpectrum()); break;
        case 10: TransmitMessage(os, a); break;
        case 11: TransmitMessage(os, m); break;
        case 12: TransmitMessage(os, u); break;
        case 13: TransmitMessage(os, ua); break;
        default: TransmitMessage(os, um); break;
    }
    // The temporary stream is closed at the end of this statement, which flushes the seed to disk.
    // Binary mode keeps the bytes as they were sent.
    std::ofstream(dir + "/seed-" + std::to_string(selector), std::ios::binary) << os.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kolta_fuzz::ForEachEmptyCorpus(*argc, *argv, [](const std::string& folder) {
        // This bound must equal the divisor in Pick; a type added there needs a seed case and a
        // higher bound here.
        for (unsigned s = 0; s < 15; ++s) WriteSeed(folder, s);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The explicit length keeps NUL bytes in the stream. An input of one byte gives an empty
    // stream, so the first read meets the end at once.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Pick(data[0], in);
    return 0;
}
