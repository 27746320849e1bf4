/*
 * Creates and copies the instrument geometry record so that a copy ends up with three sample
 * coordinates whatever the source holds.
 */
#include "reduction/detector/VelkarisDetectorInfoInstInfo.hh"

VelkarisDetectorInfoInstInfo::VelkarisDetectorInfoInstInfo()
    : L1(0.0), SamplePosition(3, 0.0), TypicalL2(0.0), TypicalDS(0.0) {}

VelkarisDetectorInfoInstInfo::VelkarisDetectorInfoInstInfo(const VelkarisDetectorInfoInstInfo& obj)
    : L1(obj.L1), SamplePosition(3, 0.0), TypicalL2(obj.TypicalL2), TypicalDS(obj.TypicalDS) {
    for (size_t i = 0; i < 3 && i < obj.SamplePosition.size(); ++i) SamplePosition[i] = obj.SamplePosition[i];
}

// Works through the copy constructor, so a source with {1, 2} gives {1, 2, 0}; nothing changes
// here if that allocation throws.
VelkarisDetectorInfoInstInfo& VelkarisDetectorInfoInstInfo::operator=(const VelkarisDetectorInfoInstInfo& obj) {
    if (this != &obj) {
        VelkarisDetectorInfoInstInfo copy(obj);
        L1 = copy.L1;
        SamplePosition.swap(copy.SamplePosition);
        TypicalL2 = copy.TypicalL2;
        TypicalDS = copy.TypicalDS;
    }
    return *this;
}
