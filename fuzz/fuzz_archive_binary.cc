// Arbitrary bytes into the binary archive readers of every container type.
#include "fuzz/ArchiveFuzzing.hh"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kolta_fuzz::Seed<WriteSerializationFile<boost::archive::binary_oarchive> >(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kolta_fuzz::Run<ReadSerializationFile<boost::archive::binary_iarchive> >(data, size);
}
