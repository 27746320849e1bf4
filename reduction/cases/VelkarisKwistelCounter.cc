/*
 * Turns trigger records into a running count or a start clock, and that into a case number. The
 * setters fix the counting type, the triggers, the linear conversion and the condition list;
 * CountEvent then updates the count for one record, converts it, folds it into the cyclic region
 * and looks up the case. Clock counters differ: a trigger record only sets the start, and SetClock
 * derives the case from the elapsed time. Count, start clock, previous signal and last case
 * persist between calls, so records have to arrive in order and one counter cannot be shared by
 * threads.
 */
#include "reduction/cases/VelkarisKwistelCounter.hh"

#include "reduction/cases/VelkarisCaseLimits.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace {
// Means "no answer", as opposed to case 0, which is a real answer for a value outside the
// conditions. It is never stored in _LastCase.
const UInt4 kNoCase = VELKARISMASKVALUEUINT4;

// floor((v - lo) / step) + 1 as a case number; 0 where that is no number.
UInt4 SliceNumber(Double v, Double lo, Double step) {
    // With lo 0 and step 10, a value of 25 gives floor(2.5) + 1 = 3, and a value equal to lo gives
    // 1.
    const Double d = std::floor((v - lo) / step) + 1.0;
    // The negated test also catches NaN, which fails every comparison. Casting such a value, or
    // one outside the range of UInt4, would be undefined.
    if (!(d >= 0.0 && d < 4294967295.0)) return 0;
    return static_cast<UInt4>(d);
}

std::string Fixed(Double v) {
    // The first call only measures the length, without the terminator; the buffer gets one byte
    // more for it, and the returned string leaves it out.
    const int n = std::snprintf(NULL, 0, "%f", v);
    if (n <= 0) return std::string();
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::snprintf(buf.data(), buf.size(), "%f", v);
    return std::string(buf.data(), static_cast<size_t>(n));
}
}  // namespace

// ConditionRange starts inverted so that the first accepted condition sets both limits. ConvVal
// starts at 0, so until SetConvVal is called the converted value is OrgVal whatever the count.
VelkarisKwistelCounter::VelkarisKwistelCounter()
    : _StrTools(new StringTools()),
      _PrevSignal(999),
      _LastCase(0),
      _SidAR(999),
      _SidAD(999),
      _SidBR(999),
      _SidBD(999),
      Type(-1),
      ABphases(-1, -1),
      Counts(0.0),
      ConvVal(0.0),
      OrgVal(0.0),
      Unit("Counts"),
      StartClock(0.0),
      hasFirstTrigerAsTimeStart(false),
      ConditionType(-1),
      ConditionRange(1.0e100, -1.0e100),
      ignoreKickerInConditionRange(true),
      CyclicRegion(0.0, 0.0),
      hasCyclicRegion(false),
      priorityOnVirtualKicker("signal") {}

// The copy gets its own StringTools, since each destructor deletes the one it holds.
VelkarisKwistelCounter::VelkarisKwistelCounter(const VelkarisKwistelCounter& other) : _StrTools(new StringTools()) {
    _CopyFrom(other);
}

VelkarisKwistelCounter& VelkarisKwistelCounter::operator=(const VelkarisKwistelCounter& other) {
    // Without this test a self-assignment would free the condition list before copying from it.
    if (this != &other) {
        _ClearConditionList();
        _CopyFrom(other);
    }
    return *this;
}

VelkarisKwistelCounter::~VelkarisKwistelCounter() {
    _ClearConditionList();
    delete _StrTools;
}

// Copies the running state as well as the settings, so a copy goes on from the same count and
// clock.
void VelkarisKwistelCounter::_CopyFrom(const VelkarisKwistelCounter& other) {
    _PrevSignal = other._PrevSignal;
    _LastCase = other._LastCase;
    _SidAR = other._SidAR;
    _SidAD = other._SidAD;
    _SidBR = other._SidBR;
    _SidBD = other._SidBD;
    Type = other.Type;
    Triggers = other.Triggers;
    ABphases = other.ABphases;
    Counts = other.Counts;
    ConvVal = other.ConvVal;
    OrgVal = other.OrgVal;
    Unit = other.Unit;
    StartClock = other.StartClock;
    hasFirstTrigerAsTimeStart = other.hasFirstTrigerAsTimeStart;
    ConditionType = other.ConditionType;
    // Overwrites the pointers without deleting them, so the list must already be empty or cleared.
    // NULL slots are kept because the position in the list is the case id.
    ConditionList.assign(other.ConditionList.size(), NULL);
    for (size_t i = 0; i < other.ConditionList.size(); ++i) {
        if (other.ConditionList[i] != NULL) ConditionList[i] = new std::vector<Double>(*other.ConditionList[i]);
    }
    ConditionRange = other.ConditionRange;
    ignoreKickerInConditionRange = other.ignoreKickerInConditionRange;
    CyclicRegion = other.CyclicRegion;
    hasCyclicRegion = other.hasCyclicRegion;
    priorityOnVirtualKicker = other.priorityOnVirtualKicker;
}

void VelkarisKwistelCounter::_ClearConditionList() {
    for (size_t i = 0; i < ConditionList.size(); ++i) delete ConditionList[i];
    ConditionList.clear();
}

Int4 VelkarisKwistelCounter::SetType(std::string type) {
    if (type == "ABP") Type = 0;
    else if (type == "NORMAL") Type = 1;
    else if (type == "ABC") Type = 2;
    else if (type == "KICKCOUNT") Type = 3;
    else Type = -1;
    return Type;
}

Int4 VelkarisKwistelCounter::AddTriggers(VelkarisKwistelCondition trig) {
    // The attribute is the amount a NORMAL counter adds per matching record. A step of 0 is
    // replaced by 1, so a trigger without an attribute counts singly.
    if (!trig.Attr.empty()) trig.IncrementalVal = _StrTools->StringToDouble(trig.Attr);
    if (trig.IncrementalVal == 0.0) trig.IncrementalVal = 1.0;
    Triggers.push_back(trig);
    return 0;
}

// Call once per phase. The first call only notes its signal; when both are known, the edge ids and
// the four edge conditions are built.
Int4 VelkarisKwistelCounter::AddAsABphase(VelkarisKwistelCondition trig) {
    if (trig.Trigger < 0) return -1;
    Int4 s = trig.Trigger;
    // Ids 16 to 23 are folded onto 0 to 7, so 18 and 2 name the same input.
    if (s >= 16 && s <= 23) s -= 16;
    if (trig.Attr == "A") ABphases.first = s;
    else if (trig.Attr == "B") ABphases.second = s;
    if (ABphases.first < 0 || ABphases.second < 0) return 0;

    const Int4 A = ABphases.first, B = ABphases.second;
    _SidAR = A;
    _SidAD = A + 16;
    _SidBR = B;
    _SidBD = B + 16;
    // The input states right after each edge of a forward turn.
    struct Edge {
        const char* attr;
        Int4 trigger;
        UInt4 atA, atB;
    } edges[] = {{"AR", A, 1, 0}, {"AD", A + 16, 0, 1}, {"BR", B, 1, 1}, {"BD", B + 16, 0, 0}};
    // Replaces whatever triggers were there. With A on 0 and B on 1, a forward turn runs AR, BR,
    // AD, BD through the states (1,0), (1,1), (0,1), (0,0). The other six inputs are 2, which
    // Check skips.
    Triggers.clear();
    for (const Edge& e : edges) {
        VelkarisKwistelCondition c;
        c.Attr = e.attr;
        c.Trigger = e.trigger;
        c.Type = 1;
        std::vector<UInt4> cont(8, 2);
        if (A >= 0 && A < 8) cont[static_cast<size_t>(A)] = e.atA;
        if (B >= 0 && B < 8) cont[static_cast<size_t>(B)] = e.atB;
        c.Contents = cont;
        Triggers.push_back(c);
    }
    return 0;
}

Int4 VelkarisKwistelCounter::SetConvVal(std::string convval) {
    ConvVal = _StrTools->StringToDouble(convval);
    return 0;
}

Int4 VelkarisKwistelCounter::SetOrgVal(std::string orgval, std::string unit_in) {
    OrgVal = _StrTools->StringToDouble(orgval);
    Unit = unit_in;
    return 0;
}

Int4 VelkarisKwistelCounter::SetVirtualKickerPriority(std::string val) {
    if (val == "case" || val == "signal") {
        priorityOnVirtualKicker = val;
        return 0;
    }
    VelkarisWarning("VelkarisKwistelCounter::SetVirtualKickerPriority::  val is invalid.(" + val + ")");
    return -1;
}

Int4 VelkarisKwistelCounter::SetConditionType(std::string val) {
    // Has to be set before SetConditionList, which uses it to decide how many values an entry
    // needs.
    ConditionType = _StrTools->StringToInt4(val);
    return ConditionType;
}

Int4 VelkarisKwistelCounter::SetConditionList(UInt4 caseId, std::string conts) {
    const std::string tag = "VelkarisKwistelCounter::SetConditionList > ";
    // Bounds the resize below, since the list grows to the largest case id.
    if (caseId > VELKARIS_MAX_CASE_ID) {
        VelkarisError(tag + "case id " + _StrTools->UInt4ToString(caseId) + " is too large.");
        return -1;
    }
    // Ids passed over get NULL slots: setting case 3 first leaves 0 to 2 empty, and the lookups
    // skip them. Setting an id again replaces its entry.
    if (ConditionList.size() < static_cast<size_t>(caseId) + 1) ConditionList.resize(static_cast<size_t>(caseId) + 1, NULL);
    delete ConditionList[caseId];
    ConditionList[caseId] = new std::vector<Double>(3, 0.0);
    std::vector<Double>& entry = *ConditionList[caseId];

    std::vector<std::string> items = _StrTools->SplitString(conts, ",", true);
    if (ConditionType != 1 && ConditionType != 2) return -1;
    // Type 1 takes a lower and an upper limit; type 2 takes these and a slice width.
    const size_t need = ConditionType == 1 ? 2 : 3;
    bool ok = items.size() >= need;
    for (size_t i = 0; ok && i < need; ++i) entry[i] = _StrTools->StringToDouble(items[i]);
    UInt4 slices = 0;
    if (ok && ConditionType == 2) ok = VelkarisCountOfSlices(entry[0], entry[1], entry[2], &slices);
    if (!ok) {
        // An entry that gives no sound range or slicing is not kept.
        VelkarisError(tag + "invalid condition (" + conts + ") for case " + _StrTools->UInt4ToString(caseId));
        delete ConditionList[caseId];
        ConditionList[caseId] = NULL;
        return -1;
    }
    // Spans all accepted entries: "0,10" and "10,30" give 0 to 30. Replacing an entry does not
    // narrow it. The kick counter compares its value with the upper limit.
    if (entry[0] < ConditionRange.first) ConditionRange.first = entry[0];
    if (entry[1] > ConditionRange.second) ConditionRange.second = entry[1];
    return 0;
}

Int4 VelkarisKwistelCounter::SetCyclicRegion(std::string begin, std::string end) {
    Double b = _StrTools->StringToDouble(begin);
    Double e = _StrTools->StringToDouble(end);
    // A reversed region shrinks to zero width, which turns folding off and returns -1.
    if (e < b) e = b;
    CyclicRegion = std::make_pair(b, e);
    hasCyclicRegion = (e != b);
    return hasCyclicRegion ? 0 : -1;
}

// Brings a value into the cyclic region, both ends included. For 0 to 360, 370 becomes 10, -10
// becomes 350, and 360 stays as it is.
Double VelkarisKwistelCounter::_Fold(Double v) const {
    if (!hasCyclicRegion) return v;
    const Double b = CyclicRegion.first, e = CyclicRegion.second, w = e - b;
    if (!(w > 0.0) || !std::isfinite(v) || !std::isfinite(w)) return v;
    // Far values jump most of the way at once; the steps then are those of
    // adding or taking away one width at a time.
    if (v < b) {
        const Double k = std::ceil((b - v) / w);
        if (k > 64.0) v += (k - 1.0) * w;
        for (int i = 0; v < b && i < 256; ++i) v += w;
    }
    if (v > e) {
        // For 0 to 360, 36010 gives k = 100: the jump takes away 99 widths and leaves 370, and one
        // loop step gives 10. The bound of 256 ends the loop even when the value is so large that
        // subtracting a width no longer changes it.
        const Double k = std::ceil((v - e) / w);
        if (k > 64.0) v -= (k - 1.0) * w;
        for (int i = 0; v > e && i < 256; ++i) v -= w;
    }
    return v;
}

UInt4 VelkarisKwistelCounter::SetClock(Double clock) {
    // Other counters, and a clock counter that has not seen its start trigger, just repeat their
    // last case.
    if (!(Type == 1 && Unit == "Clock" && hasFirstTrigerAsTimeStart)) return _LastCase;
    const Double t = _Fold(clock - StartClock);
    UInt4 result = kNoCase;
    if (ConditionType == 2 && !ConditionList.empty()) {
        // Each entry overwrites the result, so with several entries the last one decides.
        for (size_t i = 0; i < ConditionList.size(); ++i) {
            const std::vector<Double>* c = ConditionList[i];
            if (c == NULL || c->size() < 3) continue;
            if (t < (*c)[0] || t >= (*c)[1]) result = 0;
            else result = SliceNumber(t, (*c)[0], (*c)[2]);
        }
    } else if (ConditionType == 1 && !ConditionList.empty()) {
        result = 0;
        for (size_t i = 0; i < ConditionList.size(); ++i) {
            const std::vector<Double>* c = ConditionList[i];
            if (c == NULL || c->size() < 2) continue;
            // The lower limit is excluded and the upper included, so 10 belongs to 0-10 and not to
            // 10-20. Where ranges overlap, the last match wins.
            if ((*c)[0] < t && t <= (*c)[1]) result = static_cast<UInt4>(i);
        }
    } else {
        return kNoCase;
    }
    if (result != kNoCase) _LastCase = result;
    return result;
}

UInt4 VelkarisKwistelCounter::CountEvent(UInt4 index, UInt4 trig, UInt4 type, const std::vector<UInt4>* cond,
                                         double clock) {
    const size_t n = cond == NULL ? 0 : cond->size();
    return CountEvent(index, trig, type, n == 0 ? NULL : cond->data(), n, clock);
}

UInt4 VelkarisKwistelCounter::CountEvent(UInt4 index, UInt4 trig, UInt4 type, const UInt4* cond, size_t n,
                                         double clock) {
    // The first stage updates the count according to Type; cases that break out go on to the
    // conversion and lookup below. An unknown Type leaves the count alone but still gets a case
    // from it.
    switch (Type) {
    case 0: {
        const Int4 prev = static_cast<Int4>(_PrevSignal);
        const Int4 t = static_cast<Int4>(trig);
        // A second edge of the same phase is a bounce: the encoder did not move.
        if (((prev == _SidAR || prev == _SidAD) && t != _SidBR && t != _SidBD) ||
            ((prev == _SidBR || prev == _SidBD) && t != _SidAR && t != _SidAD))
            return _LastCase;
        // The direction comes from the input states: an edge that matches one of the forward
        // states counts up, any other counts down. A rising while B is already high, for example,
        // is a backward step.
        Double step = -1.0;
        for (size_t i = 0; i < Triggers.size(); ++i) {
            if (Triggers[i].Check(index, trig, type, cond, n) == 1) {
                step = 1.0;
                break;
            }
        }
        Counts += step;
        // Ignored edges return before this line, so the next edge is still compared with the last
        // one counted.
        _PrevSignal = trig;
        break;
    }
    case 1:
        if (Unit == "Clock") {
            // With "case" priority, a running case shields the clock from new start triggers: they
            // are looked at only when SetClock answers 0, that is before the first start or
            // outside the conditions.
            if (priorityOnVirtualKicker == "case") {
                const UInt4 r = SetClock(clock);
                if (r != 0) return r;
            }
            for (size_t i = 0; i < Triggers.size(); ++i) {
                if (Triggers[i].Check(index, trig, type, cond, n) == 1) {
                    // Each matching record restarts the clock and drops the old case.
                    StartClock = clock;
                    _LastCase = 0;
                    hasFirstTrigerAsTimeStart = true;
                }
            }
            // The record itself gets no case here; later calls of SetClock give it from the
            // elapsed time.
            return kNoCase;
        }
        // No break here: a record that meets several triggers adds the step of each.
        for (size_t i = 0; i < Triggers.size(); ++i) {
            if (Triggers[i].Check(index, trig, type, cond, n) == 1) Counts += Triggers[i].IncrementalVal;
        }
        break;
    case 2:
        for (size_t i = 0; i < Triggers.size(); ++i) {
            if (Triggers[i].Check(index, trig, type, cond, n) == 1) {
                // The count is replaced, not added to. The unsigned difference may wrap and the
                // signed cast restores the sign: 8388618 gives 10 and 8388605 gives -3.
                if (n >= 1) Counts = static_cast<Double>(static_cast<Int4>(cond[0] - 8388608u));
                break;
            }
        }
        break;
    case 3:
        for (size_t i = 0; i < Triggers.size(); ++i) {
            // The title splits the triggers into two roles: Check answers 0 when the titles
            // differ, even if the contents are met.
            const Int4 r = Triggers[i].Check(index, trig, type, cond, n, "Kicker");
            if (r == 1) {
                if (!hasFirstTrigerAsTimeStart) {
                    Counts = 0.0;
                    hasFirstTrigerAsTimeStart = true;
                } else if (!ignoreKickerInConditionRange) {
                    Counts = 0.0;
                } else {
                    // A kicker resets the count only once the value has passed the upper limit.
                    // With ConvVal 0.5, OrgVal 0 and a limit of 100, a kicker at 150 counts (75)
                    // is skipped, while one at 201 (100.5) resets. The value is not folded here.
                    const Double v = std::fma(ConvVal, Counts, OrgVal);
                    if (v > ConditionRange.second) {
                        Counts = 0.0;
                    } else {
                        VelkarisMessage("Skick Kicker in Condition range : val = " + Fixed(v));
                        VelkarisMessage("Skick Kicker in Condition range : ConditionRange Max = " +
                                        Fixed(ConditionRange.second));
                    }
                }
            } else if (!hasFirstTrigerAsTimeStart) {
                // Nothing is counted before the first kicker. An unmet trigger ends the call at
                // this point, so the kicker has to stand first in Triggers to be reached.
                return kNoCase;
            }
            if (Triggers[i].Check(index, trig, type, cond, n, "Counter") == 1) Counts += 1.0;
        }
        break;
    default:
        break;
    }

    // The value is ConvVal x Counts + OrgVal, rounded once: 0.5, 7 and 10 give 13.5.
    const Double v = _Fold(std::fma(ConvVal, Counts, OrgVal));
    UInt4 result = kNoCase;
    if (ConditionType == 1) {
        if (ConditionList.empty()) return kNoCase;
        for (size_t i = 0; i < ConditionList.size(); ++i) {
            const std::vector<Double>* c = ConditionList[i];
            if (c == NULL || c->size() < 2) continue;
            // Same half-open limits as in SetClock, but here the first match wins.
            if ((*c)[0] < v && v <= (*c)[1]) {
                result = static_cast<UInt4>(i);
                break;
            }
            // Case 0 needs at least one usable entry that did not match; with NULL slots alone the
            // answer stays kNoCase.
            result = 0;
        }
    } else if (ConditionType == 2) {
        if (ConditionList.empty()) return kNoCase;
        for (size_t i = 0; i < ConditionList.size(); ++i) {
            const std::vector<Double>* c = ConditionList[i];
            if (c == NULL || c->size() < 3) continue;
            // Slices include the lower limit and exclude the upper: for 0, 30, 10 a value of 20
            // gives case 3 and 30 gives 0. The case is the slice number, not the position in the
            // list.
            if (v < (*c)[0] || v >= (*c)[1]) {
                // Stored as well, so that an ignored edge afterwards repeats 0 and not the slice
                // left behind.
                _LastCase = 0;
                return 0;
            }
            result = SliceNumber(v, (*c)[0], (*c)[2]);
        }
    } else {
        return kNoCase;
    }
    if (result != kNoCase) _LastCase = result;
    return result;
}

UInt4 VelkarisKwistelCounter::CountEvent(std::vector<UInt4> index, std::vector<UInt4> trig, std::vector<UInt4> type,
                                         const std::vector<std::vector<UInt4>*>& cond) {
    UInt4 result = 0;
    // The shortest list sets how many records are counted. The result is that of the last one, or
    // 0 if there is none.
    const size_t n = std::min(std::min(index.size(), trig.size()), std::min(type.size(), cond.size()));
    for (size_t i = 0; i < n; ++i) result = CountEvent(index[i], trig[i], type[i], cond[i], 0.0);
    return result;
}

void VelkarisKwistelCounter::Dump() {
    {
        std::ostringstream out;
        out << "@@@  VelkarisKwistelCounter dump  @@@\n";
        out << "Type=" << Type << ": 0=Encoder A and B phases, 1=1DIO, 2=2DIOs..\n";
        out << "ABphase=<" << ABphases.first << "," << ABphases.second << ">\n";
        out << "Triggers info\n";
        std::cout << out.str() << std::flush;
    }
    for (size_t i = 0; i < Triggers.size(); ++i) {
        std::cout << "==== [Index=" << i << "]=====" << std::flush;
        Triggers[i].Dump();
    }
    std::ostringstream out;
    out << "ConversionVal=" << ConvVal << "\n";
    out << "Origin valu [unit]=" << OrgVal << "[" << Unit << "]\n";
    out << "ConditionType=" << ConditionType << "\n";
    out << "ConditionList: size=" << ConditionList.size() << "\n";
    if (ConditionList.empty()) {
        out << std::string(15, ' ') << "Empty\n";
    } else {
        for (size_t i = 0; i < ConditionList.size(); ++i) {
            // Empty slots print nothing, so a printed line's position need not be its case id.
            if (ConditionList[i] == NULL) continue;
            out << std::string(15, ' ');
            for (size_t j = 0; j < ConditionList[i]->size(); ++j) out << (*ConditionList[i])[j] << ",";
            out << "\n";
        }
    }
    std::cout << out.str() << std::flush;
}
