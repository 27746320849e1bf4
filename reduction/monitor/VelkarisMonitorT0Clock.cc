#include "reduction/monitor/VelkarisMonitorT0Clock.hh"

#include <cstdio>
#include <sys/types.h>
#include <memory>

namespace {

const UChar kPid = 0x4B, kClock = 0x4C, kT0 = 0x4F, kOldT0 = 0x4A, kNanoInc = 0x4E, kTickInc = 0x4D;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != NULL) std::fclose(f);
    }
};
typedef std::unique_ptr<std::FILE, FileCloser> File;

void Settle(std::vector<VelkarisMonitorT0Clock::Entry>* entries, const std::pair<Double, Double>& state) {
    if (!entries->empty() && entries->back().clock < 0.0) entries->back().clock = state.first + state.second;
}

}  // namespace

bool VelkarisMonitorT0Clock::Walk(const std::vector<std::string>& files, UInt8 start,
                                  std::pair<Double, Double> state, std::vector<Entry>* entries) {
    UChar rec[8];
    UInt8 skip = start;
    for (size_t f = 0; f < files.size(); ++f) {
        File in(std::fopen(files[f].c_str(), "rb"));
        if (!in) return false;
        if (skip > 0) {
            if (fseeko(in.get(), 0, SEEK_END) != 0) return false;
            const UInt8 records = static_cast<UInt8>(ftello(in.get())) / 8;
            const UInt8 here = skip < records ? skip : records;
            if (fseeko(in.get(), static_cast<off_t>(here * 8), SEEK_SET) != 0) return false;
            skip -= here;
            if (skip > 0) continue;
        }
        while (std::fread(rec, 1, 8, in.get()) == 8) {
            if (rec[0] == kNanoInc || rec[0] == kTickInc) {
                Double inc = 0.0;
                decodeClockIncEvent(rec, &inc);
                state.second += inc;
                Settle(entries, state);
                continue;
            }
            // A T0 without its increment record keeps the clock it found.
            Settle(entries, state);
            if (rec[0] == kClock) {
                decodeT0ClockEvent(rec, &state.first);
                state.second = 0.0;
            } else if (rec[0] == kT0 || rec[0] == kOldT0) {
                Entry e = {state, -1.0};
                entries->push_back(e);
            }
        }
    }
    Settle(entries, state);
    return true;
}

bool VelkarisMonitorT0Clock::LastEventIndex(const std::string& file, UInt8* index) {
    File in(std::fopen(file.c_str(), "rb"));
    if (!in) return false;
    UChar rec[8];
    bool found = false;
    while (std::fread(rec, 1, 8, in.get()) == 8) {
        if (rec[0] == kT0) {
            decodeT0InfoEvent(rec, index);
            found = true;
        } else if (rec[0] == kOldT0) {
            Double offset = 0.0;
            decodeT0InfoEvent(rec, index, &offset);
            found = true;
        }
    }
    return found;
}
