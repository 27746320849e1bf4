/*
 * Keeps values under string keys in six typed maps, with Keymap holding for each key the code of
 * the map it lies in. Add stores a value and then its code, the scalar getters switch on that
 * code, and Erase uses it to find the right map, so maps and Keymap must change together.
 * DumpToString writes all six maps as one text, and InputString reads such a text back through
 * Add, which makes the section order and the separators a contract between the two. The helpers
 * ahead of the class methods split and convert text and build the console tables.
 */
#include "core/HeaderBase.hh"

#include "core/KoltaHeader.hh"
#include "core/ReadTextFile.hh"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string_view>

namespace {

// These codes are stored in Keymap and also index TypeNames and the kinds table in Search, so a
// new or moved code needs the same change there and in the switches.
enum Code { kNone = 0, kInt4 = 1, kDouble = 2, kString = 3, kInt4Vector = 4, kDoubleVector = 5, kStringVector = 6 };

// kField parts the fields of the text line. kKeySep is a backslash and a comma, so that keys and
// strings may hold plain commas.
const char* const kField = "#,#";
const char* const kKeySep = "\\,";

// Formats one number; 1024 bytes hold any Int4 and any Double in "%f" form.
template <typename V>
std::string Fmt(const char* fmt, V v) {
    char buf[1024];
    // The format must fit the type V, since snprintf takes the value unchecked.
    std::snprintf(buf, sizeof(buf), fmt, v);
    return buf;
}

// Non-empty pieces of s between occurrences of the whole delimiter, left to
// right without overlap, as views into s: one pass, no copies, so a long line
// splits in linear time. An empty delimiter leaves the text whole.
std::vector<std::string_view> SplitAt(std::string_view s, std::string_view key) {
    std::vector<std::string_view> out;
    if (key.empty()) {
        if (!s.empty()) out.push_back(s);
        return out;
    }
    size_t start = 0;
    while (start < s.size()) {
        size_t p = s.find(key, start);
        if (p == std::string_view::npos) p = s.size();
        // Empty pieces are dropped, so "a,,b" split at a comma gives two pieces, and a writer must
        // put some text into a field that would be empty.
        if (p > start) out.push_back(s.substr(start, p - start));
        // When no delimiter is left, p is s.size() and start lands past the end, which ends the
        // loop.
        start = p + key.size();
    }
    return out;
}

// Keys and string values are joined with the key separator; lines written by
// older tools joined them with a plain comma.
std::vector<std::string_view> SplitKeys(std::string_view field, size_t n) {
    std::vector<std::string_view> v = SplitAt(field, kKeySep);
    // The count decides which separator the writer used: for n = 2, "a,b" holds no key separator
    // and gives one piece, so it is split again at the comma. The result can still differ from n,
    // and the callers check that.
    if (v.size() != n) v = SplitAt(field, ",");
    return v;
}

// atoi without its undefined overflow: out-of-range text saturates.
Int4 TextToInt4(const std::string& s) {
    // strtoll stops at the long long limits and gives 0 for text without a number, so the tests
    // below see a defined value; 3000000000 becomes 2147483647.
    long long v = std::strtoll(s.c_str(), NULL, 10);
    if (v > std::numeric_limits<Int4>::max()) return std::numeric_limits<Int4>::max();
    if (v < std::numeric_limits<Int4>::min()) return std::numeric_limits<Int4>::min();
    return static_cast<Int4>(v);
}

Double TextToDouble(const std::string& s) { return std::strtod(s.c_str(), NULL); }

// A view need not end in a null character, which strtoll relies on, hence the copy into a string.
Int4 TextToInt4(std::string_view s) { return TextToInt4(std::string(s)); }

std::vector<Int4> Int4Pieces(std::string_view field) {
    std::vector<Int4> out;
    // A blank or non-numeric piece still gives an entry, 0, whereas DoublePieces leaves blank ones
    // out.
    for (std::string_view p : SplitAt(field, ",")) out.push_back(TextToInt4(p));
    return out;
}

// Pieces made only of blanks are skipped, as the Double readers of the line do.
std::vector<Double> DoublePieces(std::string_view field) {
    std::vector<Double> out;
    for (std::string_view p : SplitAt(field, ",")) {
        if (p.find_first_not_of(' ') == std::string_view::npos) continue;
        out.push_back(TextToDouble(std::string(p)));
    }
    return out;
}

// A Double beyond Int4 saturates; NaN gives 0.
Int4 TruncateToInt4(Double v) {
    if (std::isnan(v)) return 0;
    // The limits are tested before the cast because casting a Double outside the Int4 range is
    // undefined. Inside the range the fraction is dropped, so -2.7 gives -2.
    if (v >= 2147483647.0) return std::numeric_limits<Int4>::max();
    if (v <= -2147483648.0) return std::numeric_limits<Int4>::min();
    return static_cast<Int4>(v);
}

void ReportNotContained(const char* name, const std::string& key) {
    std::cout << name << std::endl;
    std::cout << "\"" << key << "\"" << " is not contained " << "in this storage. Returns zero." << std::endl;
}

void ReportConversion(const char* name, const char* type) {
    std::cout << name << std::endl;
    std::cout << "Failed in converting the variable " << "from std::string to " << type << "." << std::endl;
    std::cout << "Anyway, returns zero." << std::endl;
}

void ReportNoVector(const char* name, const std::string& key) {
    std::cout << name << std::endl;
    std::cout << "Cannot find your key ! [" << key << "]" << std::endl;
    std::cout << "Returns an empty std::vector." << std::endl;
}

void ReportListRefused(const char* name, const char* type) {
    std::cout << name << std::endl;
    std::cout << "The Python List cannot be converted from Python-List to " << type << "."
              << "Please check each content of the List-object." << std::endl;
}

// Zero from a text that does not start with the digit 0 is taken as a failed
// conversion.
bool SuspiciousZero(const std::string& text) { return text.empty() || text[0] != '0'; }

// ---- console tables ----

// The Dump form writes numbers as the stream does by default; the list form
// uses printf formats.
std::string DumpNumber(Int4 v) { return Fmt("%d", v); }
// The stream default is six significant digits, so 1234567.0 shows as 1.23457e+06, where the list
// form shows 1234567.000000.
std::string DumpNumber(Double v) {
    std::ostringstream o;
    o << v;
    return o.str();
}
std::string ListNumber(Int4 v) { return Fmt("%d", v); }
std::string ListNumber(Double v) { return Fmt("%f", v); }
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

template <typename V, typename F>
std::string ElementList(const std::vector<V>& v, F show) {
    if (v.empty()) return "[ None ]";
    // Up to 22 elements are shown in full; from 23 on only the first 21 appear, followed by dots.
    const size_t kAll = 22, kShown = 21;
    size_t n = v.size() > kAll ? kShown : v.size();
    std::string out = v.size() > kAll ? "[" : "[ ";
    for (size_t i = 0; i < n; ++i) {
        if (i > 0) out += ",";
        out += show(v[i]);
    }
    out += v.size() > kAll ? " ......]" : " ]";
    return out;
}

template <typename V, typename F>
void ScalarRows(const Map<V>& m, F show, std::vector<std::string>& lines, bool listForm) {
    for (UInt4 i = 0; i < m.Size(); ++i) {
        std::string idx = listForm ? Fmt("%u", i) : std::to_string(i);
        lines.push_back(idx + "\t" + m.PutKey(i) + "\t" + show(m.Put(i)));
    }
}

template <typename V, typename F>
void VectorRows(const Map<std::vector<V> >& m, F show, std::vector<std::string>& lines, bool listForm) {
    for (UInt4 i = 0; i < m.Size(); ++i) {
        std::vector<V> v = m.Put(i);
        UInt4 n = static_cast<UInt4>(v.size());
        std::string idx = listForm ? Fmt("%u", i) : std::to_string(i);
        std::string size = listForm ? Fmt("%u", n) : std::to_string(n);
        lines.push_back(idx + "\t" + m.PutKey(i) + "\t" + size + "\t" + ElementList(v, show));
    }
}

// ---- text line ----

template <typename V, typename F>
void ScalarSection(const Map<V>& m, F show, const std::string& sep, std::string& out) {
    UInt4 n = m.Size();
    if (n == 0) {
        // An empty map still fills three fields, because the reader looks for scalar section sec
        // at field 3 * sec.
        out += std::string("0") + kField + "None" + kField + "None" + kField;
        return;
    }
    // Int4 entries a = 1 and b = 2 come out as 2#,#a\,b#,#1,2#,# with the count first.
    out += Fmt("%d", static_cast<Int4>(n)) + kField;
    for (UInt4 i = 0; i < n; ++i) out += (i ? kKeySep : "") + m.PutKey(i);
    out += kField;
    // Keys and values are written in two passes over the same index order, as the reader pairs the
    // j-th key with the j-th value.
    for (UInt4 i = 0; i < n; ++i) out += (i ? sep : std::string()) + show(m.Put(i));
    out += kField;
}

template <typename V, typename F>
void VectorSection(const Map<std::vector<V> >& m, F show, const std::string& sep, std::string& out) {
    UInt4 n = m.Size();
    out += Fmt("%d", static_cast<Int4>(n)) + kField;
    // Unlike a scalar section, an empty vector section is a single field, the 0, and the reader
    // steps on by one.
    if (n == 0) return;
    for (UInt4 i = 0; i < n; ++i) out += (i ? kKeySep : "") + m.PutKey(i);
    out += kField;
    for (UInt4 i = 0; i < n; ++i) {
        std::vector<V> v = m.Put(i);
        if (v.empty()) {
            // The word None holds the place of the values, since the splitter would drop an empty
            // field and shift all later ones.
            out += std::string("0") + kField + "None" + kField;
            continue;
        }
        out += Fmt("%d", static_cast<Int4>(v.size())) + kField;
        for (size_t j = 0; j < v.size(); ++j) out += (j ? sep : std::string()) + show(v[j]);
        out += kField;
    }
}

std::string LineInt4(Int4 v) { return Fmt("%d", v); }
// Values are rounded to nine decimals in the text, so 1e-10 is written as 0.000000000.
std::string LineDouble(Double v) { return Fmt("%.9f", v); }
std::string LineString(const std::string& s) { return s; }

void ReportBrokenLine(const char* section) {
    std::cout << "HeaderBase::InputString(std::string)" << std::endl;
    std::cout << "The " << section << " section does not match its count; the rest of the line is not read."
              << std::endl;
}

}  // namespace

HeaderBase::HeaderBase() { _PointMaps(); }

// The map pointers are not copied but set anew by _PointMaps, as the other object's pointers lead
// into its own _tables.
HeaderBase::HeaderBase(const HeaderBase& other) : Keymap(other.Keymap), _tables(other._tables) { _PointMaps(); }

// The map pointers lead to members of the object, so there is nothing to delete.
HeaderBase::~HeaderBase() {}

// Only aims the pointers again; entries already stored stay.
void HeaderBase::MakeMaps() { _PointMaps(); }

void HeaderBase::_PointMaps() {
    Int4Map = &_tables.int4s;
    DoubleMap = &_tables.doubles;
    StringMap = &_tables.strings;
    Int4VectorMap = &_tables.int4Vectors;
    DoubleVectorMap = &_tables.doubleVectors;
    StringVectorMap = &_tables.stringVectors;
}

// Indexed by Code, so the order must follow the enum; the empty entry 0 stands for a key without a
// type.
const char* const HeaderBase::TypeNames[7] = {"",          "Int4", "Double", "std::string", "std::vector<Int4>",
                                              "std::vector<Double>", "std::vector<std::string>"};

HeaderBase HeaderBase::operator=(const HeaderBase& other) {
    // Values are copied through the pointers, which go on leading to this object's own tables.
    if (this != &other) {
        *Int4Map = *other.Int4Map;
        *DoubleMap = *other.DoubleMap;
        *StringMap = *other.StringMap;
        *Int4VectorMap = *other.Int4VectorMap;
        *DoubleVectorMap = *other.DoubleVectorMap;
        *StringVectorMap = *other.StringVectorMap;
        Keymap = other.Keymap;
    }
    return *this;
}

void HeaderBase::clear() {
    Int4Map->Clear();
    DoubleMap->Clear();
    StringMap->Clear();
    Int4VectorMap->Clear();
    DoubleVectorMap->Clear();
    StringVectorMap->Clear();
    // If codes stayed behind, _MayAdd would refuse keys whose values are gone.
    Keymap.clear();
}

Bool HeaderBase::_MayAdd(const std::string& Key) {
    Int4 code = _Code(Key);
    // A code below 1 means the key is free. A key holds one value of one type, so a value of
    // another type under the same key blocks the add as well.
    if (code < 1) return true;
    std::cout << "\"" << Key << "\"" << " has been registered for " << TypeNames[static_cast<size_t>(code)]
              << " in this HeaderBase," << std::endl;
    std::cout << "you should choose another key." << std::endl;
    return false;
}

// The value is stored before its code is set, so an exception while storing leaves no code without
// a value. A refused key changes nothing. The other overloads differ only in map and code, and
// these two must match, or the getters and Erase would look in the wrong map.
void HeaderBase::Add(std::string Key, Int4 value) {
    if (!_MayAdd(Key)) return;
    Int4Map->_Add(Key, value);
    _Code(Key) = kInt4;
}

void HeaderBase::Add(std::string Key, Double value) {
    if (!_MayAdd(Key)) return;
    DoubleMap->_Add(Key, value);
    _Code(Key) = kDouble;
}

void HeaderBase::Add(std::string Key, std::string value) {
    if (!_MayAdd(Key)) return;
    StringMap->_Add(Key, value);
    _Code(Key) = kString;
}

void HeaderBase::Add(std::string Key, std::vector<Int4> value) {
    if (!_MayAdd(Key)) return;
    Int4VectorMap->_Add(Key, value);
    _Code(Key) = kInt4Vector;
}

void HeaderBase::Add(std::string Key, std::vector<Double> value) {
    if (!_MayAdd(Key)) return;
    DoubleVectorMap->_Add(Key, value);
    _Code(Key) = kDoubleVector;
}

void HeaderBase::Add(std::string Key, std::vector<std::string> value) {
    if (!_MayAdd(Key)) return;
    StringVectorMap->_Add(Key, value);
    _Code(Key) = kStringVector;
}

void HeaderBase::AddInt4List(std::string Key, PyObject* List) {
    std::vector<Int4> v = __gCppToPython.ListToInt4Vector(List);
    // An empty result is taken as a failed conversion and nothing is stored, whereas Add itself
    // accepts an empty vector. The Double and string forms follow the same rule.
    if (v.empty()) {
        ReportListRefused("HeaderBase::AddInt4List( std::string Key, PyObject *List )", "std::vector<Int4>");
        return;
    }
    Add(Key, v);
}

void HeaderBase::AddDoubleList(std::string Key, PyObject* List) {
    std::vector<Double> v = __gCppToPython.ListToDoubleVector(List);
    if (v.empty()) {
        ReportListRefused("HeaderBase::AddDoubleList( std::string Key, PyObject *List )", "std::vector<Double>");
        return;
    }
    Add(Key, v);
}

void HeaderBase::AddStringList(std::string Key, PyObject* List) {
    std::vector<std::string> v = __gCppToPython.ListToStringVector(List);
    if (v.empty()) {
        ReportListRefused("HeaderBase::AddStringList( std::string Key, PyObject *List )", "std::vector<std::string>");
        return;
    }
    Add(Key, v);
}

// Erase comes first because Add refuses a registered key. The type may change this way: a key held
// as Double moves from DoubleMap to Int4Map. For a key not yet present Erase prints its message,
// and the value is added all the same.
void HeaderBase::OverWrite(std::string Key, Int4 value) {
    Erase(Key);
    Add(Key, value);
}

void HeaderBase::OverWrite(std::string Key, Double value) {
    Erase(Key);
    Add(Key, value);
}

void HeaderBase::OverWrite(std::string Key, std::string value) {
    Erase(Key);
    Add(Key, value);
}

void HeaderBase::OverWrite(std::string Key, std::vector<Int4> value) {
    Erase(Key);
    Add(Key, value);
}

void HeaderBase::OverWrite(std::string Key, std::vector<Double> value) {
    Erase(Key);
    Add(Key, value);
}

void HeaderBase::OverWrite(std::string Key, std::vector<std::string> value) {
    Erase(Key);
    Add(Key, value);
}

void HeaderBase::Erase(std::string Key) {
    switch (_Code(Key)) {
    case kInt4: Int4Map->Remove(Key); break;
    case kDouble: DoubleMap->Remove(Key); break;
    case kString: StringMap->Remove(Key); break;
    case kInt4Vector: Int4VectorMap->Remove(Key); break;
    case kDoubleVector: DoubleVectorMap->Remove(Key); break;
    case kStringVector: StringVectorMap->Remove(Key); break;
    default:
        std::cout << "\"" << Key << "\"" << " cannot be found in the Maps," << std::endl;
        std::cout << "you should choose correct keys." << std::endl;
        break;
    }
    // This runs for an unknown key too, so that no entry without a value stays behind. It has to
    // follow the switch, which needs the code to pick the map.
    Keymap.erase(Key);
}

UInt4 HeaderBase::CheckKey(std::string Key) const { return PutKeyLocation(Key) > 0 ? 1 : 0; }

UInt4 HeaderBase::PutKeyLocation(std::string Key) const {
    // find leaves Keymap unchanged, as a const method must. An entry with a code below 1 counts as
    // absent, just as in _MayAdd; otherwise the result is the Code itself, such as 2 for a Double.
    std::map<std::string, Int4>::const_iterator it = Keymap.find(Key);
    if (it == Keymap.end() || it->second < 1) return 0;
    return static_cast<UInt4>(it->second);
}

void HeaderBase::Search(std::string Key) {
    static const char* const kinds[] = {" is not found in this storage.", " is Int4.", " is Double.", " is String.",
                                        " is Int4Vector.", " is DoubleVector.", " is StringVector."};
    Int4 code = _Code(Key);
    // Keeps the index into kinds within 0 to 6, whatever code was stored.
    if (code < 0 || code > kStringVector) code = kNone;
    std::cout << Key << kinds[code] << std::endl;
}

// Reads from whichever scalar map holds the key and converts to Int4. A key of a vector type falls
// to the default case and is reported like an unknown one.
Int4 HeaderBase::PutInt4(std::string Key) {
    static const char* const name = "HeaderBase::PutInt4(std::string)";
    switch (_Code(Key)) {
    case kInt4: return Int4Map->Find(Key);
    case kDouble: return TruncateToInt4(DoubleMap->Find(Key));
    case kString: {
        std::string text = StringMap->Find(Key);
        Int4 v = TextToInt4(text);
        // Parsing gives 0 for bad text too, so the first character decides: "0" passes quietly,
        // while "abc", an empty text and "-0" are reported. The value returned is 0 in either
        // case.
        if (v == 0 && SuspiciousZero(text)) ReportConversion(name, "Int4");
        return v;
    }
    default: ReportNotContained(name, Key); return 0;
    }
}

Double HeaderBase::PutDouble(std::string Key) {
    static const char* const name = "HeaderBase::PutDouble(std::string)";
    switch (_Code(Key)) {
    case kInt4: return static_cast<Double>(Int4Map->Find(Key));
    case kDouble: return DoubleMap->Find(Key);
    case kString: {
        std::string text = StringMap->Find(Key);
        // strtod also reads exponents, so the text "2.5e1" gives 25.
        Double v = TextToDouble(text);
        if (v == 0.0 && SuspiciousZero(text)) ReportConversion(name, "double");
        return v;
    }
    default: ReportNotContained(name, Key); return 0.0;
    }
}

std::string HeaderBase::PutString(std::string Key) {
    switch (_Code(Key)) {
    // Unlike in PutInt4 and PutDouble, an unknown key gives its empty result without a message.
    case kNone: return std::string();
    case kInt4: return Fmt("%d", Int4Map->Find(Key));
    case kDouble: {
        char buf[256];  // longer texts are cut at 255 characters
        std::snprintf(buf, sizeof(buf), "%.9f", DoubleMap->Find(Key));
        return buf;
    }
    default: return StringMap->Find(Key);  // a vector key: the string store reports it
    }
}

std::vector<Int4> HeaderBase::PutInt4Vector(std::string Key) const {
    // Asks the vector map itself, not Keymap, so a scalar key is reported as not found instead of
    // being turned into a vector of one element. The other two vector getters work alike.
    if (Int4VectorMap->_Check(Key) < 0) {
        ReportNoVector("HeaderBase::PutInt4Vector(std::string)", Key);
        return std::vector<Int4>();
    }
    return Int4VectorMap->Find(Key);
}

std::vector<Double> HeaderBase::PutDoubleVector(std::string Key) const {
    if (DoubleVectorMap->_Check(Key) < 0) {
        ReportNoVector("HeaderBase::PutDoubleVector(std::string)", Key);
        return std::vector<Double>();
    }
    return DoubleVectorMap->Find(Key);
}

std::vector<std::string> HeaderBase::PutStringVector(std::string Key) const {
    if (StringVectorMap->_Check(Key) < 0) {
        ReportNoVector("HeaderBase::PutStringVector(std::string)", Key);
        return std::vector<std::string>();
    }
    return StringVectorMap->Find(Key);
}

namespace {

// The six tables; listForm selects the number formats of the list form and
// leaves out the empty line after each table.
std::vector<std::string> TableLines(const Map<Int4>& i4, const Map<Double>& d, const Map<std::string>& s,
                                    const Map<std::vector<Int4> >& i4v, const Map<std::vector<Double> >& dv,
                                    const Map<std::vector<std::string> >& sv, bool listForm) {
    std::vector<std::string> lines;
    const char* scalarColumns = "Index\tKey\tValue";
    const char* vectorColumns = "Index\tKey\tSize\tValue";
    auto end = [&] {
        if (!listForm) lines.push_back("");
    };
    auto i4show = [&](Int4 v) { return listForm ? ListNumber(v) : DumpNumber(v); };
    auto dshow = [&](Double v) { return listForm ? ListNumber(v) : DumpNumber(v); };
    auto sshow = [](const std::string& v) { return v; };

    lines.push_back("***Int4Map***");
    lines.push_back(scalarColumns);
    ScalarRows(i4, i4show, lines, listForm);
    end();
    lines.push_back("***DoubleMap***");
    lines.push_back(scalarColumns);
    ScalarRows(d, dshow, lines, listForm);
    end();
    lines.push_back("***StringMap***");
    lines.push_back(scalarColumns);
    ScalarRows(s, sshow, lines, listForm);
    end();
    lines.push_back("***Int4VectorMap***");
    lines.push_back(vectorColumns);
    VectorRows(i4v, i4show, lines, listForm);
    end();
    lines.push_back("***DoubleVectorMap***");
    lines.push_back(vectorColumns);
    VectorRows(dv, dshow, lines, listForm);
    end();
    lines.push_back("***StringVectorMap***");
    lines.push_back(vectorColumns);
    // Strings inside a vector are quoted so that a comma within one can be told from the commas
    // between elements; the single strings of StringMap stand bare.
    VectorRows(sv, Quoted, lines, listForm);
    end();
    return lines;
}

}  // namespace

void HeaderBase::Dump() const {
    for (const std::string& line : TableLines(*Int4Map, *DoubleMap, *StringMap, *Int4VectorMap, *DoubleVectorMap,
                                              *StringVectorMap, false)) {
        std::cout << line << std::endl;
    }
}

PyObject* HeaderBase::PyDump() const {
    return __gCppToPython.VectorStringToList(
        TableLines(*Int4Map, *DoubleMap, *StringMap, *Int4VectorMap, *DoubleVectorMap, *StringVectorMap, true));
}

std::string HeaderBase::DumpToString() const {
    // The order of the sections is the one InputString expects. Numbers are joined with a plain
    // comma, strings with the key separator because they may hold commas themselves.
    std::string out;
    ScalarSection(*Int4Map, LineInt4, ",", out);
    ScalarSection(*DoubleMap, LineDouble, ",", out);
    ScalarSection(*StringMap, LineString, kKeySep, out);
    VectorSection(*Int4VectorMap, LineInt4, ",", out);
    VectorSection(*DoubleVectorMap, LineDouble, ",", out);
    VectorSection(*StringVectorMap, LineString, kKeySep, out);
    return out;
}

void HeaderBase::InputString(std::string s) {
    // The pieces are views into s, which as a by-value parameter lives until the method returns.
    std::vector<std::string_view> f = SplitAt(s, kField);
    // An empty object dumps to 12 fields, three for each of 3 scalar sections and one for each of
    // 3 vector sections. Anything shorter is ignored without a message.
    if (f.size() < 12) return;

    // Scalar sections always take three fields each.
    static const char* const scalarNames[] = {"Int4", "Double", "string"};
    for (size_t sec = 0; sec < 3; ++sec) {
        size_t c = sec * 3;
        Int4 n = TextToInt4(f[c]);
        // The start of a section is computed from sec, so the two None fields of an empty one need
        // no skipping.
        if (n == 0) continue;
        size_t count = static_cast<size_t>(n);
        // A negative n would make count huge, so it is kept away from SplitKeys and refused just
        // below, before count limits any loop.
        std::vector<std::string_view> keys = n > 0 ? SplitKeys(f[c + 1], count) : std::vector<std::string_view>();
        if (n < 0 || keys.size() != count) {
            ReportBrokenLine(scalarNames[sec]);
            return;
        }
        if (sec == 0) {
            // Counts are checked before the first Add, so a broken scalar section adds nothing,
            // while the sections read before it stay. Surplus values are ignored.
            std::vector<Int4> v = Int4Pieces(f[c + 2]);
            if (v.size() < count) {
                ReportBrokenLine(scalarNames[sec]);
                return;
            }
            // Add refuses keys already present, so a line is merged into what the object holds and
            // overwrites nothing.
            for (size_t j = 0; j < count; ++j) Add(std::string(keys[j]), v[j]);
        } else if (sec == 1) {
            std::vector<Double> v = DoublePieces(f[c + 2]);
            if (v.size() < count) {
                ReportBrokenLine(scalarNames[sec]);
                return;
            }
            for (size_t j = 0; j < count; ++j) Add(std::string(keys[j]), v[j]);
        } else {
            std::vector<std::string_view> v = SplitKeys(f[c + 2], count);
            if (v.size() < count) {
                ReportBrokenLine(scalarNames[sec]);
                return;
            }
            for (size_t j = 0; j < count; ++j) Add(std::string(keys[j]), std::string(v[j]));
        }
    }

    static const char* const vectorNames[] = {"Int4-vector", "Double-vector", "string-vector"};
    // Vector sections vary in length, so a running index takes the place of fixed offsets; it
    // starts behind the 3 * 3 scalar fields.
    size_t i = 9;
    for (size_t sec = 0; sec < 3; ++sec) {
        if (i >= f.size()) {
            ReportBrokenLine(vectorNames[sec]);
            return;
        }
        Int4 n = TextToInt4(f[i]);
        if (n == 0) {
            i += 1;
            continue;
        }
        size_t count = static_cast<size_t>(n);
        if (n < 0 || i + 1 >= f.size()) {
            ReportBrokenLine(vectorNames[sec]);
            return;
        }
        std::vector<std::string_view> keys = SplitKeys(f[i + 1], count);
        if (keys.size() != count) {
            ReportBrokenLine(vectorNames[sec]);
            return;
        }
        // Steps past the count and the keys. Each vector then takes two fields, its size and its
        // values, so a section with 2 keys spans 2 + 2 * 2 = 6 fields.
        i += 2;
        for (size_t j = 0; j < count; ++j, i += 2) {
            // Tested for each vector in turn, so those already added stay when the line ends
            // early.
            if (i + 1 >= f.size()) {
                ReportBrokenLine(vectorNames[sec]);
                return;
            }
            Int4 m = TextToInt4(f[i]);
            if (sec == 0) {
                // For numbers the size only tells empty from filled: without the test the
                // placeholder None would be parsed into one element of 0.
                Add(std::string(keys[j]), m == 0 ? std::vector<Int4>() : Int4Pieces(f[i + 1]));
            } else if (sec == 1) {
                Add(std::string(keys[j]), m == 0 ? std::vector<Double>() : DoublePieces(f[i + 1]));
            } else {
                std::vector<std::string_view> pieces;
                if (m != 0) {
                    pieces = SplitAt(f[i + 1], kKeySep);
                    // The size shows which separator was used: with m = 2, "x,y" gives one piece
                    // at the key separator and two at the comma.
                    if (m < 0 || pieces.size() != static_cast<size_t>(m)) pieces = SplitAt(f[i + 1], ",");
                }
                Add(std::string(keys[j]), std::vector<std::string>(pieces.begin(), pieces.end()));
            }
        }
    }
}

void HeaderBase::InputFile(std::string FileName) {
    // The text-file reader reports a file it cannot open and creates none;
    // it keeps a last line that lacks its newline, so a line written by
    // DumpToString without one reads back.
    ReadTextFile reader;
    reader.Read(FileName);
    std::string text;
    // Lines are joined again with newlines, as a stored string may contain one. The newline ahead
    // of the first line does no harm, because strtoll skips leading white space when it reads the
    // first count. If no line was read, the text stays empty and InputString returns at once.
    for (UInt4 k = 0; k < reader.PutSize(); ++k) text += "\n" + reader.Put(k);
    InputString(text);
}
