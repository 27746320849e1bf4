/*
 * Extends the base reader with filter and counter sections, and reports how many cases they
 * produce together. ImportCaseInfo takes the time slicing alone if there is one; otherwise it
 * fills a table of filter groups indexed by case number, and after that a list of counters in
 * document order. That order matters, because some counter conditions are sized by the filter
 * table. The counting methods combine both tables, and the dump methods print them. The reader
 * owns every group and counter it stores.
 */
#include "reduction/cases/VelkarisCaseInfoReaderKwistel.hh"

#include "reduction/cases/VelkarisCaseLimits.hh"

#include <cctype>
#include <iostream>
#include <sstream>

// The base constructor has already run its own Initialize. This one sets up the members added
// here, whose pointers must be NULL beforehand because it deletes them.
VelkarisCaseInfoReaderKwistel::VelkarisCaseInfoReaderKwistel()
    : CaseInfoReaderBase(), _KwistelTools(NULL), _Dictionary(NULL), _KwistelInfo(NULL), _KwistelCounter(NULL) {
    Initialize();
}

// The base constructor loads the document. Initialize of this class does not touch the parser, so
// the import with an empty name works on what was just loaded. The return value of the import is
// dropped.
VelkarisCaseInfoReaderKwistel::VelkarisCaseInfoReaderKwistel(std::string filename)
    : CaseInfoReaderBase(filename), _KwistelTools(NULL), _Dictionary(NULL), _KwistelInfo(NULL), _KwistelCounter(NULL) {
    Initialize();
    ImportCaseInfo("");
}

// The two tables are freed by separate calls, as one mode does not cover both. The base destructor
// frees the parser and the windows.
VelkarisCaseInfoReaderKwistel::~VelkarisCaseInfoReaderKwistel() {
    delete _KwistelTools;
    delete _Dictionary;
    _ClearInfo(1);
    _ClearInfo(2);
}

// Resets the members of this class only: the loaded document, the status and the time windows of
// the base stay as they are.
void VelkarisCaseInfoReaderKwistel::Initialize() {
    delete _KwistelTools;
    delete _Dictionary;
    _ClearInfo(1);
    _ClearInfo(2);
    _KwistelTools = new StringTools();
    _XmlKey = "CaseInfo";
    _KwistelMessageTag = "VelkarisCaseInfoReaderKwistel >> ";
    _Dictionary = new VelkarisKwistelDictionary();
    _CaseAmbiguity = 0;
    _CaseAmbiguity_params.clear();
    _InitialCase = 0;
}

// Mode 1 or 0 frees the filter table, mode 2 the counters. Each pointer is set back to NULL, so
// clearing twice does no harm.
void VelkarisCaseInfoReaderKwistel::_ClearInfo(UInt4 mode) {
    if (mode == 0 || mode == 1) {
        if (_KwistelInfo != NULL) {
            for (size_t i = 0; i < _KwistelInfo->size(); ++i) {
                std::vector<VelkarisKwistelCondGroup*>* groups = (*_KwistelInfo)[i];
                // Case numbers may have gaps, and a gap is a null slot.
                if (groups == NULL) continue;
                for (size_t j = 0; j < groups->size(); ++j) delete (*groups)[j];
                delete groups;
            }
            delete _KwistelInfo;
            _KwistelInfo = NULL;
        }
    } else if (mode == 2) {
        if (_KwistelCounter != NULL) {
            for (size_t i = 0; i < _KwistelCounter->size(); ++i) delete (*_KwistelCounter)[i];
            delete _KwistelCounter;
            _KwistelCounter = NULL;
        }
    }
}

// Without a document the answer is empty text, which callers treat like a missing value.
std::string VelkarisCaseInfoReaderKwistel::_Text(const std::string& path, const std::string& attr) {
    if (_parser == NULL) return std::string();
    return _parser->PutContent(_XmlKey, path, attr);
}

bool VelkarisCaseInfoReaderKwistel::_Has(const std::string& path) {
    return _parser != NULL && _parser->hasPath(_XmlKey, path);
}

// Returns 0 when the import ran to its end and -1 when it had to stop. Entries that are merely
// skipped are logged and still give 0. After a -1, the filters and counters stored up to that
// point remain.
Int4 VelkarisCaseInfoReaderKwistel::ImportCaseInfo(std::string filename) {
    const std::string& tag = _KwistelMessageTag;
    if (filename.empty() && _parser == NULL) {
        VelkarisError(tag + " No set filename.");
        return -1;
    }
    // A new file has to be loaded here, because the base import reads a name only while no
    // document is loaded.
    if (!filename.empty() && !ReadFile(filename)) {
        VelkarisError(tag + " No set filename.");
        return -1;
    }
    // Time slicing excludes the other sections: the method returns before looking at ambiguity,
    // filters or counters.
    if (CaseInfoReaderBase::ImportCaseInfo("")) {
        VelkarisMessage(tag + " Found TimeSlicing. Using only this.");
        return 0;
    }
    StringTools* st = _KwistelTools;

    // Case ambiguity.
    if (_Has("caseInfo/caseAmbiguity")) {
        // Two notations are accepted: a value element with an optional tofrange list beside it, or
        // the number directly as the text of caseAmbiguity.
        if (_Has("caseInfo/caseAmbiguity/value")) {
            const std::string v = _Text("caseInfo/caseAmbiguity/value");
            if (!v.empty()) _CaseAmbiguity = st->StringToUInt4(v);
            if (_Has("caseInfo/caseAmbiguity/params/tofrange")) {
                const std::string p = _Text("caseInfo/caseAmbiguity/params/tofrange");
                if (!p.empty()) {
                    std::vector<std::string> items = st->SplitString(p, ",", true);
                    for (size_t i = 0; i < items.size(); ++i) _CaseAmbiguity_params.push_back(st->StringToDouble(items[i]));
                }
            }
        } else {
            const std::string v = _Text("caseInfo/caseAmbiguity");
            if (!v.empty()) _CaseAmbiguity = st->StringToUInt4(v);
        }
    }

    // Initial case.
    if (_Has("caseInfo/initialCase")) {
        const std::string v = _Text("caseInfo/initialCase");
        if (!v.empty()) _InitialCase = st->StringToUInt4(v);
    }

    // Filters.
    const std::string nFilters = _Text("caseInfo/filters", "n");
    // Without the n attribute the filter section is passed over and the current table is left
    // alone.
    if (!nFilters.empty()) {
        const UInt4 N = st->StringToUInt4(nFilters);
        _ClearInfo(1);
        _KwistelInfo = new std::vector<std::vector<VelkarisKwistelCondGroup*>*>();
        // A count above the limit still leaves an empty table. The loop condition below then lets
        // no filter through, and the import goes on to the counters.
        if (N > VELKARIS_MAX_CASE_ID) {
            VelkarisError(tag + " XML tag (filters) n=" + nFilters + " is too large.");
        }
        for (UInt4 i = 0; i < N && N <= VELKARIS_MAX_CASE_ID; ++i) {
            const std::string f = "caseInfo/filters/filter,i=" + st->UInt4ToString(i);
            // The element index i only finds the filter; the case attribute decides its slot.
            // Several filters may name the same case, and their groups then collect in one list.
            const std::string caseText = _Text(f, "case");
            const UInt4 c = st->StringToUInt4(caseText);
            if (c > VELKARIS_MAX_CASE_ID) {
                VelkarisError(tag + " case number is too large (" + f + ", case=" + caseText + ")");
                continue;
            }
            // The table grows to fit the number: if case 3 comes first, there are four slots and 0
            // to 2 stay null until a filter uses them.
            if (_KwistelInfo->size() < static_cast<size_t>(c) + 1) _KwistelInfo->resize(static_cast<size_t>(c) + 1, NULL);
            if ((*_KwistelInfo)[c] == NULL) (*_KwistelInfo)[c] = new std::vector<VelkarisKwistelCondGroup*>();
            // Belongs to this loop until it is appended at the end of the pass, so an early return
            // in between has to delete it.
            VelkarisKwistelCondGroup* group = new VelkarisKwistelCondGroup();

            const std::string s = f + "/signal";
            // A missing signal section is logged, but the filter is kept with whatever ranges it
            // has.
            if (!_Has(s)) {
                VelkarisError(tag + " False to find XML tag (" + s + ")");
            } else {
                const UInt4 m = st->StringToUInt4(_Text(s, "n"));
                for (UInt4 j = 0; j < m; ++j) {
                    const std::string t = s + "/kwistel,i=" + st->UInt4ToString(j);
                    // Fewer kwistel elements than n announces ends the whole import. An element
                    // without an index, or with contents that do not fit, costs only that one
                    // condition.
                    if (!_Has(t)) {
                        VelkarisError(tag + " False to find XML tag (" + t + ")");
                        delete group;
                        return -1;
                    }
                    if (_Text(t, "index").empty()) {
                        VelkarisError(tag + " XML tag (filter/kwistel) has no index ");
                        continue;
                    }
                    VelkarisKwistelCondition cond;
                    if (_makeKwistelCondition(t, cond) < 0) {
                        VelkarisError(tag + "Fails to import filter/signal/kwistel");
                        continue;
                    }
                    group->AppendTrigCond(cond);
                }
                // Done after the loop, when every accepted condition is in the group. Any text
                // other than AND, including none, clears the flag.
                if (_Text(s, "cnd") == "AND") {
                    group->MakeCondArrayAndList();
                    group->_TriggerCondArrayIsAnd = true;
                } else {
                    group->_TriggerCondArrayIsAnd = false;
                }
            }

            const std::string r = f + "/timeRange";
            if (!_Has(r)) {
                VelkarisError(tag + " False to find XML tag (" + r + ")");
            } else {
                const std::string type = _Text(r, "type");
                // Numbers per range: 14 for DATE and 2 for other types. With DATE, 28 values make
                // two ranges, while 15 reject the list as a whole.
                const size_t k = type == "DATE" ? 14 : 2;
                std::vector<std::string> items = st->SplitString(_Text(r), ",", true);
                if (items.size() % k != 0) {
                    VelkarisError(tag + "@@@ Invalid parameters in timeRange");
                } else {
                    for (size_t p = 0; p + k <= items.size(); p += k) {
                        std::vector<Double> values;
                        for (size_t q = 0; q < k; ++q) values.push_back(st->StringToDouble(items[p + q]));
                        group->AppendTimeRangeCond(type, values);
                    }
                }
            }

            const std::string tof = f + "/tofRange";
            // This section is optional, so its absence is not logged. An empty list or one with an
            // odd number of values adds no range.
            if (_Has(tof)) {
                std::vector<std::string> items = st->SplitString(_Text(tof), ",", true);
                if (!items.empty() && items.size() % 2 == 0) {
                    for (size_t p = 0; p < items.size(); p += 2)
                        group->AppendTofRangeCond(
                            std::make_pair(st->StringToDouble(items[p]), st->StringToDouble(items[p + 1])));
                }
            }
            (*_KwistelInfo)[c]->push_back(group);
        }
    }

    // Counters.
    const std::string nCounters = _Text("caseInfo/counters", "n");
    // Counters are optional too: a document with filters alone is complete, and the current
    // counter list is left as it is.
    if (nCounters.empty()) {
        VelkarisMessage(tag + " No XML tag (counters) ");
        return 0;
    }
    _ClearInfo(2);
    _KwistelCounter = new std::vector<VelkarisKwistelCounter*>();
    const UInt4 n = st->StringToUInt4(nCounters);
    for (UInt4 k = 0; k < n; ++k) {
        const std::string u = "caseInfo/counters/counter,i=" + st->UInt4ToString(k);
        VelkarisKwistelCounter* counter = new VelkarisKwistelCounter();
        // The type must be set before the signals are read, as it decides how they are added. A
        // refused type is logged, but the counter is still read and kept.
        if (counter->SetType(_Text(u, "type")) < 0)
            VelkarisError(tag + "ImportCaseInfo : WARNING :type is invalid in caseInfo/counters");

        const std::string s = u + "/signal";
        if (!_Has(s)) {
            VelkarisError(tag + " No XML tag (signal) ");
            // The counter is not in the list yet, so nothing else would free it.
            delete counter;
            return -1;
        }
        const UInt4 m = st->StringToUInt4(_Text(s, "n"));
        for (UInt4 j = 0; j < m; ++j) {
            const std::string t = s + "/kwistel,i=" + st->UInt4ToString(j);
            if (!_Has(t)) {
                VelkarisError(tag + " No XML tag (signal/kwistel) ");
                delete counter;
                return -1;
            }
            // A counter signal needs io but may omit index, which then becomes 0. Filter signals
            // are skipped when index is missing.
            if (_Text(t, "io").empty()) {
                VelkarisError(tag + " No XML tag (signal/kwistel,io)");
                continue;
            }
            VelkarisKwistelCondition cond;
            if (_makeKwistelCondition(t, cond) < 0) {
                VelkarisError(tag + "Fails to import signal/kwistel");
                continue;
            }
            // Type 0 takes its signals as an AB phase, and the other types take them as triggers.
            if (counter->Type == 0) counter->AddAsABphase(cond);
            else counter->AddTriggers(cond);
        }

        const std::string ig = u + "/ignoreKickerInCondRange";
        if (_Has(ig)) {
            // White space is removed first, so an N surrounded by blanks or line breaks still
            // counts as N. Anything else, even empty text, sets the flag to true; without the
            // element the counter keeps its own default.
            std::string text;
            for (char ch : _Text(ig)) {
                if (!std::isspace(static_cast<unsigned char>(ch))) text.push_back(ch);
            }
            counter->ignoreKickerInConditionRange = !(text == "N" || text == "n");
        }
        if (_Has(u + "/conversionVal")) counter->SetConvVal(_Text(u + "/conversionVal"));
        // The unit and the priority are attributes of originVal, so they are looked at only when
        // that element exists. A missing priority is left alone; a refused one gives a warning and
        // the counter is kept.
        if (_Has(u + "/originVal")) {
            counter->SetOrgVal(_Text(u + "/originVal"), _Text(u + "/originVal", "unit"));
            const std::string priority = _Text(u + "/originVal", "priority");
            if (!priority.empty() && counter->SetVirtualKickerPriority(priority) < 0)
                VelkarisWarning(tag + ":: Attribute <counter/originVal, signal> value is invalid.");
        }
        const std::string conds = u + "/conditions";
        if (_Has(conds)) {
            const std::string type = _Text(conds, "type");
            if (!type.empty()) {
                counter->SetConditionType(type);
                // Type 1 gives each case number a list of its own. The attribute is put into the
                // path exactly as written, so case 01 is found under 01 although it is stored as
                // number 1.
                if (type == "1") {
                    std::vector<std::string> cases = _parser->PutAttValList(_XmlKey, conds + "/cond", "case");
                    for (size_t i = 0; i < cases.size(); ++i)
                        counter->SetConditionList(st->StringToUInt4(cases[i]), _Text(conds + "/cond,case=" + cases[i]));
                } else if (type == "2") {
                    // Type 2 has one list for all slots. The size of the filter table is passed,
                    // gaps and slot 0 included, so a highest filter case of 3 gives 4; without
                    // filters it is 1.
                    const UInt4 slots = _KwistelInfo == NULL ? 1u : static_cast<UInt4>(_KwistelInfo->size());
                    counter->SetConditionList(slots, _Text(conds + "/cond"));
                }
            }
        }
        const std::string cyc = u + "/cyclicRegion";
        if (_Has(cyc)) {
            const std::string b = _Text(cyc, "begin"), e = _Text(cyc, "end");
            // A region needs both ends; with one missing, none is set.
            if (!b.empty() && !e.empty()) counter->SetCyclicRegion(b, e);
        }
        // From here the list owns the counter, and _ClearInfo(2) frees it.
        _KwistelCounter->push_back(counter);
    }
    return 0;
}

// Fills cond from one kwistel element and returns 0, or -1 when io or the contents do not fit.
// After a -1 cond may be partly filled, so the callers drop it.
Int4 VelkarisCaseInfoReaderKwistel::_makeKwistelCondition(std::string path, VelkarisKwistelCondition& cond) {
    StringTools* st = _KwistelTools;
    if (cond.SetTrig(_Text(path, "io")) < 0) {
        VelkarisError(_KwistelMessageTag + " <kwistel> attribute io is invalid.");
        return -1;
    }
    const std::string index = _Text(path, "index");
    cond.SetIndex(index.empty() ? 0 : static_cast<Int4>(st->StringToUInt4(index)));
    const std::string type = _Text(path, "type");
    // An element without a type is read as DIO. The type has to be set before the contents,
    // because cond.Type decides how many values are expected.
    cond.SetType(type.empty() ? std::string("DIO") : type);
    cond.SetTitle(_Text(path, "title"));
    cond.SetAttr(_Text(path, "attr"));

    std::vector<std::string> items = st->SplitString(_Text(path), ",", true);
    for (size_t i = 0; i < items.size(); ++i) {
        // A single item containing this word empties the list, and the element then counts as
        // having no contents.
        if (items[i].find("kwistel") != std::string::npos) {
            items.clear();
            break;
        }
    }
    // Fewer than two items is not an error: the condition is accepted with empty contents,
    // whatever its type.
    if (items.size() < 2) {
        cond.SetCont(std::vector<UInt4>());
        return 0;
    }
    std::vector<UInt4> cont;
    // Types 2 and 3 take exactly two numbers, type 4 four and type 1 eight. Other types are
    // refused once there are two or more items.
    if (cond.Type == 2 || cond.Type == 3) {
        if (items.size() != 2) {
            VelkarisError("ImportCaseInfo..  vs_cont.size !=2 (vs_cont.size()=" + st->UInt4ToString(
                                                                                      static_cast<UInt4>(items.size())));
            return -1;
        }
        for (size_t i = 0; i < 2; ++i) cont.push_back(st->StringToUInt4(items[i]));
    } else if (cond.Type == 4) {
        if (items.size() != 4) return -1;
        for (size_t i = 0; i < 4; ++i) cont.push_back(st->StringToUInt4(items[i]));
    } else if (cond.Type == 1) {
        if (items.size() != 8) return -1;
        for (size_t i = 0; i < 8; ++i) {
            // Each item becomes 0, 1 or 2, where 2 stands for neither digit: "1", "0", "x" give 1,
            // 0, 2. The search for 0 comes first, so "10" gives 0.
            if (items[i].find('0') != std::string::npos) cont.push_back(0);
            else if (items[i].find('1') != std::string::npos) cont.push_back(1);
            else cont.push_back(2);
        }
    } else {
        return -1;
    }
    cond.SetCont(cont);
    return 0;
}

// Counts the case numbers in use, not the filters: two filters for case 1 and one for case 4 give
// 2.
UInt4 VelkarisCaseInfoReaderKwistel::_NumOfFilterCases() {
    UInt4 F = 0;
    if (_KwistelInfo != NULL) {
        for (size_t i = 0; i < _KwistelInfo->size(); ++i)
            if ((*_KwistelInfo)[i] != NULL) ++F;
    }
    return F;
}

// Adds up the cases of all counters. The sum is kept in a wider type than the single counts, and
// the callers compare it with the limit before narrowing it.
UInt8 VelkarisCaseInfoReaderKwistel::_NumOfCounterCases() {
    UInt8 C = 0;
    if (_KwistelCounter == NULL) return 0;
    for (size_t k = 0; k < _KwistelCounter->size(); ++k) {
        const VelkarisKwistelCounter* c = (*_KwistelCounter)[k];
        if (c->ConditionType == 1) {
            C += c->ConditionList.size();
        } else if (c->ConditionType == 2) {
            for (size_t i = 0; i < c->ConditionList.size(); ++i) {
                // An entry holds begin, end and step. Null entries and those with fewer than three
                // numbers add nothing.
                const std::vector<Double>* e = c->ConditionList[i];
                if (e == NULL || e->size() < 3) continue;
                UInt4 n = 0;
                if (VelkarisCountOfSlices((*e)[0], (*e)[1], (*e)[2], &n)) C += n;
                else C += static_cast<UInt8>(VELKARIS_MAX_CASE_ID) + 1;
            }
        }
    }
    return C;
}

// Time windows replace the other sections when there is a table of them. Otherwise every filter
// case is combined with every counter case: 3 filters and 4 counter cases give 12, and with no
// filter or just one the result is 4. isOnlyFilter leaves the counters out.
UInt4 VelkarisCaseInfoReaderKwistel::PutNumOfCases(bool isOnlyFilter) {
    const UInt8 F = _NumOfFilterCases();
    const UInt8 C = _NumOfCounterCases();
    UInt8 result;
    if (_TimeSlicing != NULL) {
        if (_TimeSlicing->size() < 2) return 0;
        // Counting starts at 1, as case 0 is not part of the total; null entries are cases without
        // a window.
        result = 0;
        for (size_t i = 1; i < _TimeSlicing->size(); ++i)
            if ((*_TimeSlicing)[i] != NULL) ++result;
    } else if (isOnlyFilter || C == 0) {
        result = F;
    } else {
        result = C * (F <= 1 ? 1 : F);
    }
    // The check comes before the cast, which could otherwise cut a large product down to a
    // plausible number. The caller receives 0 and the reason goes to the log.
    if (result > VELKARIS_MAX_CASE_ID) {
        VelkarisError(_KwistelMessageTag + " PutNumOfCases > too many cases (" + std::to_string(result) + ")");
        return 0;
    }
    return static_cast<UInt4>(result);
}

// Returns the two factors separately: filter cases plus time windows first, counter cases second.
// Too many counter cases give an error and a second value of 0, while the first stays valid.
std::pair<UInt4, UInt4> VelkarisCaseInfoReaderKwistel::PutNumOfEachCases() {
    UInt8 first = _NumOfFilterCases();
    if (_TimeSlicing != NULL) {
        for (size_t i = 0; i < _TimeSlicing->size(); ++i)
            if ((*_TimeSlicing)[i] != NULL) ++first;
    }
    UInt8 second = _NumOfCounterCases();
    if (second > VELKARIS_MAX_CASE_ID) {
        VelkarisError(_KwistelMessageTag + " PutNumOfEachCases > too many counter cases (" + std::to_string(second) + ")");
        second = 0;
    }
    return std::make_pair(static_cast<UInt4>(first), static_cast<UInt4>(second));
}

// Prints the filter groups of one case and then the time windows. The windows do not depend on
// caseId and are listed in full, but a gap in the filter table ends the method before them.
void VelkarisCaseInfoReaderKwistel::DumpCases(UInt4 caseId) {
    const std::string& tag = _KwistelMessageTag;
    if (_KwistelInfo != NULL && caseId < _KwistelInfo->size()) {
        std::vector<VelkarisKwistelCondGroup*>* groups = (*_KwistelInfo)[caseId];
        if (groups == NULL) {
            VelkarisError(tag + " No KwistelInfo about CaseId=" + _KwistelTools->UInt4ToString(caseId));
            return;
        }
        // The text is gathered here and written in one piece. The groups are walked three times,
        // so that triggers, time ranges and TOF ranges each form a block of their own.
        std::ostringstream out;
        out << tag << "====== ConditionArray ======\n";
        for (size_t g = 0; g < groups->size(); ++g) {
            out << tag << "  ====== TriggerCondArray ========\n";
            const std::vector<VelkarisKwistelCondition>& conds = (*groups)[g]->_TriggerCondArray;
            for (size_t i = 0; i < conds.size(); ++i) {
                out << tag << "      Index=" << conds[i].Index << ", Trigger=" << conds[i].Trigger
                    << ", Type=" << conds[i].Type << ", Conts=";
                for (size_t j = 0; j < conds[i].Contents.size(); ++j) out << conds[i].Contents[j] << ",";
                out << "\n";
            }
        }
        out << tag << "DumpCases(" << caseId << ")\n";
        out << tag << "====== TimeArray ========\n";
        for (size_t g = 0; g < groups->size(); ++g) {
            const std::vector<std::vector<Double> >& ranges = (*groups)[g]->_TimeRangeCondArray;
            out << tag << "  === TimeCondArray ===" << ranges.size() << "\n";
            for (size_t i = 0; i < ranges.size(); ++i) {
                out << tag << "    ";
                for (size_t j = 0; j < ranges[i].size(); ++j) out << ranges[i][j] << ",";
                out << "\n";
            }
        }
        out << tag << "====== TofArray =====\n";
        for (size_t g = 0; g < groups->size(); ++g) {
            out << tag << "  ====== TofCondGroup ========\n";
            const std::vector<std::pair<Double, Double> >& tofs = (*groups)[g]->_TofRangeCondArray;
            for (size_t i = 0; i < tofs.size(); ++i)
                out << tag << "    TOF=" << tofs[i].first << "," << tofs[i].second << "\n";
        }
        std::cout << out.str() << std::flush;
    } else {
        VelkarisWarning(tag + " No KwistelInfo");
    }
    if (_TimeSlicing != NULL) {
        std::ostringstream out;
        out << tag << "====== TimeSlicing =====\n";
        // Starts at case 1 and passes over cases without a window, so the printed lines do not
        // show the case number by their position.
        for (size_t i = 1; i < _TimeSlicing->size(); ++i) {
            if ((*_TimeSlicing)[i] == NULL) continue;
            out << tag << "  Range [sec]=" << (*_TimeSlicing)[i]->first << "," << (*_TimeSlicing)[i]->second << "\n";
        }
        std::cout << out.str() << std::flush;
    }
}

// Leaves the printing to each group. A missing table and a number beyond its end share one
// message, while a gap inside the table has its own.
void VelkarisCaseInfoReaderKwistel::DumpCases2(UInt4 caseId) {
    if (_KwistelInfo == NULL || caseId >= _KwistelInfo->size()) {
        VelkarisError(_KwistelMessageTag + " No KwistelInfo");
        return;
    }
    std::vector<VelkarisKwistelCondGroup*>* groups = (*_KwistelInfo)[caseId];
    if (groups == NULL) {
        VelkarisError(_KwistelMessageTag + " No KwistelInfo about CaseId=" + _KwistelTools->UInt4ToString(caseId));
        return;
    }
    for (size_t g = 0; g < groups->size(); ++g) (*groups)[g]->Dump();
}

// Prints the counters in document order. A loaded but empty list prints nothing; the error is for
// a list that was never made.
void VelkarisCaseInfoReaderKwistel::DumpKwistelCounter() {
    if (_KwistelCounter == NULL) {
        VelkarisError(_KwistelMessageTag + "Not KwistelCounter is loaded.");
        return;
    }
    for (size_t i = 0; i < _KwistelCounter->size(); ++i) (*_KwistelCounter)[i]->Dump();
}
