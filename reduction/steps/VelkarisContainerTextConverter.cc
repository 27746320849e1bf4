/*
 * Writes spectra, arrays and matrices to a text file and reads them back. The number of leading
 * hashes gives the level: one for a spectrum, two for an array, three for a matrix, each with its
 * own head lines, and the number rows follow the head of their spectrum. Saving descends from
 * matrix to array to spectrum. Loading gathers the lines of one block and passes them to the _Conv
 * method of that level. A block is known to end only when the first line of the next has been
 * read, so that line travels on in carried and must be used before the file is read again.
 */
#include "reduction/steps/VelkarisContainerTextConverter.hh"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Whole lines of any length, line feed kept; false at end of file.
bool ReadLine(FILE* fp, std::string& line) {
    line.clear();
    // An int, because a char could not tell EOF from a valid byte.
    int c;
    while ((c = std::getc(fp)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    // A last line without a line feed is still returned, and a blank line counts as a line because
    // it holds its line feed.
    return !line.empty();
}

// A prefix of one hash also fits lines with two or three, so callers have to rule out the deeper
// levels themselves.
inline bool Begins(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

inline bool HoldsHash(const std::string& s) { return s.find('#') != std::string::npos; }

std::string Chomp(const std::string& s) {
    std::string t = s;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    return t;
}

// "#" alone, "##" or "###": the start of the next block at any level.
inline bool IsOpening(const std::string& s) { return Chomp(s) == "#" || Begins(s, "##"); }

// The rest of a container block whose first line is block[0]. The line that
// ends it goes to carried when given, else it is dropped.
void ReadBlock(FILE* fp, std::vector<std::string>& block, std::string* carried) {
    // Head lines start with a hash too, so while the head lasts only an opening line can end the
    // block. Once a row without a hash has been seen, the next line starting with a hash ends it.
    // For "#", "#KEYS:x,y", "1,2", "#", the second lone hash is the end. The block must already
    // hold its first line.
    bool rows = !HoldsHash(block.front());
    std::string line;
    while (ReadLine(fp, line)) {
        if (!rows) {
            if (IsOpening(line)) {
                if (carried != NULL) *carried = line;
                return;
            }
            if (!HoldsHash(line)) rows = true;
            block.push_back(line);
        } else {
            if (Begins(line, "#")) {
                if (carried != NULL) *carried = line;
                return;
            }
            block.push_back(line);
        }
    }
}

// A child read for slot i replaces what the slot holds, or is appended.
template <class V, class C>
void PlaceChild(V* target, UInt4 slot, C* child) {
    // Old children are still present when the head gave no size or a size of 0, since only a
    // non-zero size empties the container. They are then replaced one by one in file order.
    if (slot < target->PutSize()) {
        target->ClearElement(slot);
        target->Set(slot, child);
    } else {
        target->AddPointer(child);
    }
}

std::string Format(Double v) {
    char buf[64];
    // %g keeps six significant digits: 1234567 is written as 1.23457e+06, so a value read back
    // agrees with the saved one to that precision.
    std::snprintf(buf, sizeof(buf), "%g", v);
    return buf;
}

}  // namespace

VelkarisContainerTextConverter::VelkarisContainerTextConverter() : _st(new StringTools()) { Initialize(); }

VelkarisContainerTextConverter::VelkarisContainerTextConverter(ElementContainer* ec) : _st(new StringTools()) {
    // Has to come before SetTarget, as it would clear the target again.
    Initialize();
    SetTarget(ec);
}

VelkarisContainerTextConverter::VelkarisContainerTextConverter(ElementContainerArray* eca) : _st(new StringTools()) {
    Initialize();
    SetTarget(eca);
}

VelkarisContainerTextConverter::VelkarisContainerTextConverter(ElementContainerMatrix* ecm) : _st(new StringTools()) {
    Initialize();
    SetTarget(ecm);
}

VelkarisContainerTextConverter::~VelkarisContainerTextConverter() { delete _st; }

void VelkarisContainerTextConverter::Initialize() {
    // The pointers are dropped, not freed; targets stay the caller's.
    _targetType = 0;
    _targetEC = NULL;
    _targetECA = NULL;
    _targetECM = NULL;
}

void VelkarisContainerTextConverter::SetTarget(ElementContainer* ec) {
    // The type decides which pointer Save uses, so the pointers of the other two levels may keep
    // earlier values.
    _targetType = 1;
    _targetEC = ec;
}

void VelkarisContainerTextConverter::SetTarget(ElementContainerArray* eca) {
    _targetType = 2;
    _targetECA = eca;
}

void VelkarisContainerTextConverter::SetTarget(ElementContainerMatrix* ecm) {
    _targetType = 3;
    _targetECM = ecm;
}

bool VelkarisContainerTextConverter::Save(std::string filename) {
    FILE* fp = std::fopen(filename.c_str(), "w");
    if (fp == NULL) return false;
    bool ok = true;
    if (_targetType == 1 && _targetEC != NULL) {
        _SaveEC(fp, _targetEC);
    } else if (_targetType == 2 && _targetECA != NULL) {
        _SaveECA(fp, _targetECA);
    } else if (_targetType == 3 && _targetECM != NULL) {
        _SaveECM(fp, _targetECM);
    } else {
        ok = false;
    }
    std::fclose(fp);
    return ok;
}

bool VelkarisContainerTextConverter::Save(std::string filename, ElementContainer* _EC) {
    // Null is refused ahead of fopen, because mode "w" empties an existing file as soon as it
    // opens it.
    if (_EC == NULL) return false;
    FILE* fp = std::fopen(filename.c_str(), "w");
    if (fp == NULL) return false;
    _SaveEC(fp, _EC);
    std::fclose(fp);
    return true;
}

bool VelkarisContainerTextConverter::Save(std::string filename, ElementContainerArray* _ECA) {
    if (_ECA == NULL) return false;
    FILE* fp = std::fopen(filename.c_str(), "w");
    if (fp == NULL) return false;
    _SaveECA(fp, _ECA);
    std::fclose(fp);
    return true;
}

bool VelkarisContainerTextConverter::Save(std::string filename, ElementContainerMatrix* _ECM) {
    if (_ECM == NULL) return false;
    FILE* fp = std::fopen(filename.c_str(), "w");
    if (fp == NULL) return false;
    _SaveECM(fp, _ECM);
    std::fclose(fp);
    return true;
}

void VelkarisContainerTextConverter::_SaveEC(FILE* fp, ElementContainer* ec) {
    // The x, y and error keys go first, so they become the leading columns; the other vectors
    // follow in the order of PutKeys.
    std::vector<std::string> wanted;
    wanted.push_back(ec->PutXKey());
    wanted.push_back(ec->PutYKey());
    wanted.push_back(ec->PutEKey());
    const std::vector<std::string> keys = ec->PutKeys();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] != wanted[0] && keys[i] != wanted[1] && keys[i] != wanted[2]) wanted.push_back(keys[i]);

    // A key naming no stored vector has no column to write.
    std::vector<std::string> names;
    std::vector<const std::vector<Double>*> cols;
    size_t rows = 0;
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (ec->CheckKey(wanted[i]) == 0) continue;
        const std::vector<Double>* v = ec->PutP(wanted[i]);
        if (v == NULL) continue;
        names.push_back(wanted[i]);
        cols.push_back(v);
        // The longest vector sets the number of rows, and shorter columns are padded with "-". A
        // histogram with 5 x values and 4 bins gives counts 5,4,4 and a fifth row of the form
        // "x,-,-".
        rows = std::max(rows, v->size());
    }

    std::string namesLine = "#KEYS:", countsLine = "#NUMS:";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            namesLine += ",";
            countsLine += ",";
        }
        namesLine += names[i];
        char buf[32];
        std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(static_cast<UInt4>(cols[i]->size())));
        countsLine += buf;
    }
    std::fprintf(fp, "#\n");
    // The dump has to fit on this one line, since the reader hands InputString only what follows
    // the tag on it.
    std::fprintf(fp, "#HEADERDUMP:%s\n", ec->PutHeaderPointer()->DumpToString().c_str());
    std::fprintf(fp, "%s\n%s\n", namesLine.c_str(), countsLine.c_str());
    std::fprintf(fp, "#SETKEYS:%s\n", ec->PutXYEKeys().c_str());
    std::string row;
    for (size_t r = 0; r < rows; ++r) {
        row.clear();
        for (size_t i = 0; i < cols.size(); ++i) {
            if (i > 0) row += ",";
            row += r < cols[i]->size() ? Format((*cols[i])[r]) : std::string("-");
        }
        row += "\n";
        std::fputs(row.c_str(), fp);
    }
}

void VelkarisContainerTextConverter::_SaveECA(FILE* fp, ElementContainerArray* eca) {
    std::fprintf(fp, "##\n");
    std::fprintf(fp, "##HEADERDUMP:%s\n", eca->PutHeaderPointer()->DumpToString().c_str());
    // The size counts null slots too, although they write no block. The reader takes it only as
    // zero or not zero, so the two need not agree.
    std::fprintf(fp, "##SIZE:%d\n", static_cast<int>(eca->PutSize()));
    for (UInt4 i = 0; i < eca->PutSize(); ++i) {
        ElementContainer* ec = eca->PutPointer(i);
        if (ec != NULL) _SaveEC(fp, ec);
    }
}

void VelkarisContainerTextConverter::_SaveECM(FILE* fp, ElementContainerMatrix* ecm) {
    std::fprintf(fp, "###\n");
    std::fprintf(fp, "###HEADERDUMP:%s\n", ecm->PutHeaderPointer()->DumpToString().c_str());
    std::fprintf(fp, "###SIZE:%d\n", static_cast<int>(ecm->PutSize()));
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca != NULL) _SaveECA(fp, eca);
    }
}

bool VelkarisContainerTextConverter::Load(std::string filename, ElementContainer* _EC) {
    if (_EC == NULL) return false;
    FILE* fp = std::fopen(filename.c_str(), "r");
    if (fp == NULL) return false;
    std::string line;
    while (ReadLine(fp, line)) {
        // Skips the heads of arrays and matrices and stops at the first spectrum, so a file of a
        // higher level gives its first spectrum. A file without one leaves _EC as it was, and the
        // result is still true.
        if (Begins(line, "##") || !Begins(line, "#")) continue;
        std::vector<std::string> block(1, line);
        ReadBlock(fp, block, NULL);
        _ConvEC(block, _EC);
        break;
    }
    std::fclose(fp);
    return true;
}

void VelkarisContainerTextConverter::_ReadChildren(FILE* fp, ElementContainerArray* eca, std::string& carried) {
    UInt4 slot = 0;
    std::string line;
    while (true) {
        // A line left over from the previous block comes before a fresh read, otherwise the
        // opening line of a child would be lost.
        if (!carried.empty()) {
            line = carried;
            carried.clear();
        } else if (!ReadLine(fp, line)) {
            return;
        }
        if (Begins(line, "##")) {
            // An array opening belongs to the caller, so it is handed back unread. Returning with
            // carried empty means the end of the file.
            carried = line;
            return;
        }
        std::vector<std::string> block(1, line);
        ReadBlock(fp, block, &carried);
        ElementContainer* ec = new ElementContainer();
        _ConvEC(block, ec);
        // The array takes over the new spectrum. A block that _ConvEC could not use still fills
        // its slot, so positions follow the file.
        PlaceChild(eca, slot, ec);
        ++slot;
    }
}

bool VelkarisContainerTextConverter::Load(std::string filename, ElementContainerArray* _ECA) {
    if (_ECA == NULL) return false;
    FILE* fp = std::fopen(filename.c_str(), "r");
    if (fp == NULL) return false;
    std::string carried, line;
    while (true) {
        if (!carried.empty()) {
            line = carried;
            carried.clear();
        } else if (!ReadLine(fp, line)) {
            break;
        }
        if (!Begins(line, "##") || Begins(line, "###")) continue;
        std::vector<std::string> head(1, line);
        bool more = false;
        while (ReadLine(fp, line)) {
            // Head lines carry text after the two hashes, while a bare "##" opens another array
            // and ends this head.
            if (Begins(line, "##") && Chomp(line) != "##") {
                head.push_back(line);
            } else {
                // The line may be the first child or the opening of the next array. In the second
                // case _ReadChildren returns at once with carried untouched, and the outer loop
                // takes it as a new head.
                carried = line;
                more = true;
                break;
            }
        }
        // A head that reaches the end of the file (an array without
        // children) still carries the header and the size.
        _ConvECA(head, _ECA);
        if (!more) break;
        _ReadChildren(fp, _ECA, carried);
    }
    std::fclose(fp);
    return true;
}

bool VelkarisContainerTextConverter::Load(std::string filename, ElementContainerMatrix* _ECM) {
    if (_ECM == NULL) return false;
    FILE* fp = std::fopen(filename.c_str(), "r");
    if (fp == NULL) return false;
    std::string carried, line;
    while (ReadLine(fp, line)) {
        if (Begins(line, "###")) {
            carried = line;
            break;
        }
    }
    // Without a matrix head nothing is converted, and _ECM stays as it was.
    if (carried.empty()) {
        std::fclose(fp);
        return true;
    }
    std::vector<std::string> head(1, carried);
    carried.clear();
    bool more = false;
    while (ReadLine(fp, line)) {
        if (Begins(line, "###")) {
            head.push_back(line);
        } else {
            carried = line;
            more = true;
            break;
        }
    }
    // Must run before the first PlaceChild, because a non-zero size empties the matrix.
    _ConvECM(head, _ECM);
    if (!more) {
        std::fclose(fp);
        return true;
    }

    UInt4 slot = 0;
    // The test of carried comes first and stops the || there, so no line is read while one is
    // waiting. The loop ends when nothing is carried and the file is at its end.
    while (!carried.empty() || ReadLine(fp, line)) {
        if (!carried.empty()) {
            line = carried;
            carried.clear();
        }
        ElementContainerArray* eca = new ElementContainerArray();
        std::vector<std::string> ahead(1, line);
        while (ReadLine(fp, line)) {
            // The next opening line starts the next array: an array without
            // children must not take in its neighbour's head.
            if (Begins(line, "##") && Chomp(line) != "##") {
                ahead.push_back(line);
            } else {
                carried = line;
                break;
            }
        }
        // The head is converted before the children are read, since a non-zero size empties the
        // array.
        _ConvECA(ahead, eca);
        if (!carried.empty()) _ReadChildren(fp, eca, carried);
        // The matrix takes over the array here, after its children are in place.
        PlaceChild(_ECM, slot, eca);
        ++slot;
    }
    std::fclose(fp);
    return true;
}

void VelkarisContainerTextConverter::_ConvEC(const std::vector<std::string>& lines, ElementContainer* ec) {
    if (ec == NULL) return;
    std::vector<std::string> names, keys;
    std::vector<UInt4> counts;
    HeaderBase* hh = ec->PutHeaderPointer();
    // A first pass collects the head lines, because the rows can be split and trimmed only once
    // names and counts are known. Each substr offset is the length of the tag it follows, for
    // instance 6 for "#KEYS:".
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (Begins(l, "#HEADERDUMP:")) {
            hh->InputString(Chomp(l.substr(12)));
        } else if (Begins(l, "#HEADER:")) {
            _ConvHead(l, hh);
        } else if (Begins(l, "#KEYS:")) {
            names = _st->SplitString(l.substr(6), ",", true);
        } else if (Begins(l, "#NUMS:")) {
            const std::vector<std::string> c = _st->SplitString(l.substr(6), ",", true);
            for (size_t k = 0; k < c.size(); ++k) counts.push_back(_st->StringToUInt4(c[k]));
        } else if (Begins(l, "#SETKEYS:")) {
            keys = _st->SplitString(l.substr(9), ",", true);
        }
    }
    // Every name needs its count; the lists are never indexed past.
    if (names.empty() || counts.size() < names.size()) return;

    std::vector<std::vector<Double> > values(names.size());
    size_t row = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (HoldsHash(lines[i])) continue;
        const std::vector<std::string> f = _st->SplitString(lines[i], ",", true);
        // A row with a different number of fields gives up the whole spectrum. No vector has been
        // added by then, so there is no partly loaded data, though the header has already been
        // filled.
        if (f.size() != names.size()) return;
        // The count of each column cuts off its padding. With counts 5,4,4 the fifth row, index 4,
        // adds a value to the first column alone, and its "-" fields are never converted.
        for (size_t k = 0; k < names.size(); ++k)
            if (row < counts[k]) values[k].push_back(_st->StringToDouble(f[k]));
        ++row;
    }
    // The text holds no units, so each loaded vector gets "None".
    for (size_t k = 0; k < names.size(); ++k) ec->Add(names[k], values[k], "None");
    // Fewer than three names cannot assign x, y and error, and the keys are then left alone.
    if (keys.size() >= 3) ec->SetKeys(keys[0], keys[1], keys[2]);
}

void VelkarisContainerTextConverter::_ConvECA(const std::vector<std::string>& lines, ElementContainerArray* eca) {
    if (eca == NULL) return;
    UInt4 size = 0;
    HeaderBase* hh = eca->PutHeaderPointer();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (Begins(l, "##HEADERDUMP:")) {
            hh->InputString(Chomp(l.substr(13)));
        } else if (Begins(l, "##HEADER:")) {
            _ConvHead(l, hh);
        } else if (Begins(l, "##SIZE:")) {
            size = _st->StringToUInt4(l.substr(7));
        }
    }
    // The blocks that follow fill the array; no slots are made in advance, so
    // a size that no block backs leaves no empty slot and allocates nothing.
    if (size != 0) eca->erase();
}

void VelkarisContainerTextConverter::_ConvECM(const std::vector<std::string>& lines, ElementContainerMatrix* ecm) {
    if (ecm == NULL) return;
    UInt4 size = 0;
    HeaderBase* hh = ecm->PutHeaderPointer();
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (Begins(l, "###HEADERDUMP:")) {
            hh->InputString(Chomp(l.substr(14)));
        } else if (Begins(l, "###HEADER:")) {
            _ConvHead(l, hh);
        } else if (Begins(l, "###SIZE:")) {
            size = _st->StringToUInt4(l.substr(8));
        }
    }
    // A size of 0 or no size line keeps the old arrays, which PlaceChild then replaces in file
    // order.
    if (size != 0) ecm->erase();
}

void VelkarisContainerTextConverter::_ConvHead(std::string line, HeaderBase* hh) {
    if (hh == NULL) return;
    // Searching for the word instead of a fixed offset lets one parser serve the heads of the
    // three levels. What follows has the form type:key:values, so "#HEADER:double:Ei:45.5" stores
    // 45.5 under "Ei".
    const size_t at = line.find("HEADER:");
    if (at == std::string::npos) return;
    const std::string rest = line.substr(at + 7);
    if (rest.empty()) return;
    const size_t c1 = rest.find(':');
    if (c1 == std::string::npos) return;
    std::string type = rest.substr(0, c1);
    // Makes the type independent of case. The cast is needed because toupper is undefined for
    // negative char values.
    for (size_t i = 0; i < type.size(); ++i) type[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[i])));
    const size_t c2 = rest.find(':', c1 + 1);
    if (c2 == std::string::npos) return;
    const std::string key = rest.substr(c1 + 1, c2 - c1 - 1);
    // Only the first two colons separate fields, so a value may contain more: "STRING:t:12:30"
    // keeps "12:30". Commas split the values; one value is stored as a scalar, several as a
    // vector.
    const std::vector<std::string> v = _st->SplitString(rest.substr(c2 + 1), ",", true);
    if (v.empty()) return;
    // DOUBLE has to match in full, while the other two types need only contain their word, so INT4
    // and UINT4 are both read as Int4. A line of another type is dropped without a message.
    if (type == "DOUBLE") {
        if (v.size() == 1) {
            hh->Add(key, _st->StringToDouble(v[0]));
        } else {
            std::vector<Double> d;
            for (size_t i = 0; i < v.size(); ++i) d.push_back(_st->StringToDouble(v[i]));
            hh->Add(key, d);
        }
    } else if (type.find("INT") != std::string::npos) {
        if (v.size() == 1) {
            hh->Add(key, _st->StringToInt4(v[0]));
        } else {
            std::vector<Int4> d;
            for (size_t i = 0; i < v.size(); ++i) d.push_back(_st->StringToInt4(v[i]));
            hh->Add(key, d);
        }
    } else if (type.find("STRING") != std::string::npos) {
        if (v.size() == 1)
            hh->Add(key, v[0]);
        else
            hh->Add(key, v);
    }
}
