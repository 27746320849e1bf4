// Arbitrary bytes as the equipment parameter text of the backscattering
// module's stand-in library ("key = value" lines, one "UpperDetectorPhi"
// row per unit), read and then asked for every value.
#include "TulvEquipmentManagerKWO.hh"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TulvEquipmentManagerKWO e;
    e.ReadParameterText(std::string(reinterpret_cast<const char*>(data), size));
    volatile Double sum = e.GetL1() + e.GetUpperRadius() + e.GetLowerDetectorWindowUpper() + e.GetW92();
    for (int i = -1; i < 4; ++i)
        for (int j = -1; j < 4; ++j) sum = sum + e.GetUpperDetectorPhi(i, j);
    (void)sum;
    return 0;
}
