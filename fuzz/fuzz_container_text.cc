// Arbitrary bytes as a container text file, read by all three readers: the
// first byte picks which readers run on filled or empty targets; whatever was
// read is written back and read again.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/steps/VelkarisContainerTextConverter.hh"

// Reads one text file as a container, then as an array and, if 4 is set in the first byte, as a
// matrix, saving each result. The same converter and output file serve all steps, so a later save
// replaces the one before. The array may start with two copies of the container, and the matrix
// with the array.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // NUMS gives the column lengths 3,2,2,1; a dash fills the place where a shorter column has
    // ended.
    const std::string spectrum =
        "#\n#HEADERDUMP:\n#HEADER:double:Ei:45.5\n#HEADER:int4:Runs:1,2,3\n#KEYS:X,Y,E,A\n#NUMS:3,2,2,1\n"
        "#SETKEYS:X,Y,E\n0,5,1,7\n1,6,1,-\n2,-,-,-\n";
    // A first byte of 7 has 2 and 4 set but not 8: a filled array, then an empty matrix.
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{
                             {"seed-spectrum", std::string(1, '\0') + spectrum},
                             {"seed-matrix", std::string(1, '\7') + "###\n###HEADER:string:S:a,b\n###SIZE:2\n##\n"
                                                 "##SIZE:1\n" + spectrum + "##\n##SIZE:0\n##\n##SIZE:2\n#\n" +
                                                 spectrum},
                         });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string path = reduction_fuzz::WorkDir() + "/containers.txt";
    const std::string again = reduction_fuzz::WorkDir() + "/containers-again.txt";
    reduction_fuzz::WriteFile(path, data + 1, size - 1);
    VelkarisContainerTextConverter conv;

    ElementContainer ec;
    conv.Load(path, &ec);
    conv.Save(again, &ec);

    ElementContainerArray eca;
    if (data[0] & 2) {
        eca.Add(ec);
        eca.Add(ec);
    }
    conv.Load(path, &eca);
    conv.Save(again, &eca);

    if (data[0] & 4) {
        ElementContainerMatrix ecm;
        if (data[0] & 8) ecm.Add(eca);
        conv.Load(path, &ecm);
        conv.SetTarget(&ecm);
        conv.Save(again);
        // A fresh target, read from the matrix text saved just above.
        ElementContainerMatrix back;
        conv.Load(again, &back);
    }
    return 0;
}
