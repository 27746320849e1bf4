// Arbitrary bytes into the text archive readers of every container type.
#include "fuzz/ArchiveFuzzing.hh"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    kolta_fuzz::Seed<WriteSerializationFile<boost::archive::text_oarchive> >(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return kolta_fuzz::Run<ReadSerializationFile<boost::archive::text_iarchive> >(data, size);
}
