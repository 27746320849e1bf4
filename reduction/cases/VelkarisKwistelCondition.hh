// One trigger condition: which trigger file, signal and type a record must
// come from, and the reference values its contents must meet. Check answers
// 1 (met), -1 (not met) or 0 (does not apply). Conditions are built in one
// thread before sorting and then only read, by every worker at once.
#ifndef VELKARIS_VELKARISKWISTELCONDITION_HH
#define VELKARIS_VELKARISKWISTELCONDITION_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

class VelkarisKwistelCondition {
public:
    Int4 Index;    // trigger file; negative: any
    Int4 Trigger;  // signal id; 32 ("ANY") or negative: any
    Int4 Type;     // type id; negative: any
    std::string Title;
    std::string Attr;
    bool IsAnd;
    // DIO: 8 values (0 low, 1 high, 2 either); LADC1/2: pairs lo, hi (hi 0:
    // no upper bound); HADC: lo0, hi0, lo1, hi1.
    std::vector<UInt4> Contents;
    double IncrementalVal;

    VelkarisKwistelCondition();
    VelkarisKwistelCondition(const VelkarisKwistelCondition& other);
    VelkarisKwistelCondition& operator=(const VelkarisKwistelCondition& other) = default;
    ~VelkarisKwistelCondition();

    Int4 SetIndex(Int4 ind);
    Int4 SetTrig(std::string trig);
    Int4 SetType(std::string type);
    Int4 SetTitle(std::string title);
    Int4 SetAttr(std::string attr);
    Int4 SetCont(std::vector<UInt4> cont);
    Int4 SetAnd(bool is_and);

    // cond: the record's values after its ids, laid out by the record's type.
    Int4 Check(UInt4 index, UInt4 trig, UInt4 type, const std::vector<UInt4>* cond,
               const std::string& title = std::string()) const {
        const size_t n = cond == NULL ? 0 : cond->size();
        return Check(index, trig, type, n == 0 ? NULL : cond->data(), n, title);
    }
    // The same on a plain array of n values (the sorting loop's form).
    Int4 Check(UInt4 index, UInt4 trig, UInt4 type, const UInt4* cond, size_t n,
               const std::string& title = std::string()) const {
        if (Index >= 0 && static_cast<UInt4>(Index) != index) return 0;
        if (Trigger >= 0 && Trigger != 32 && static_cast<UInt4>(Trigger) != trig) return 0;
        if (Type >= 0 && static_cast<UInt4>(Type) != type) return 0;
        const Int4 r = CheckContents(type, cond, n);
        if (title.empty() || title == Title) return r;
        return 0;
    }

    void Dump();

private:
    // Values missing on either side count as not met, never read past.
    Int4 CheckContents(UInt4 type, const UInt4* cond, size_t n) const {
        if (Contents.empty()) return 1;
        switch (type) {
        case 1: {
            for (size_t k = 0; k < 8; ++k) {
                if (k >= Contents.size()) break;
                if (Contents[k] == 2) continue;
                if (k >= n || cond[k] != Contents[k]) return -1;
            }
            return 1;
        }
        case 2:
        case 3: {
            if (n < 1) return -1;
            const UInt4 v = cond[0];
            for (size_t p = 0; p + 1 < Contents.size(); p += 2) {
                if (Contents[p] <= v && (Contents[p + 1] == 0 || v <= Contents[p + 1])) return 1;
            }
            return -1;
        }
        case 4:
            if (Contents.size() < 4 || n < 2) return -1;
            return (Contents[0] <= cond[0] && cond[0] <= Contents[1] && Contents[2] <= cond[1] &&
                    cond[1] <= Contents[3])
                       ? 1
                       : -1;
        default:
            return 0;
        }
    }
};

#endif
