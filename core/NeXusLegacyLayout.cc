// Legacy (unversioned) container layout of NeXus files: the writer's
// WriteData1 / WriteDataP forms and the reader's ReadData1 forms. Every group
// is of class "NXdata" and carries no attribute; headers are header groups
// ("MapList", "KeyList" and one item per key) and are always written.
#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/ReadNeXusFile.hh"
#include "core/SplitString.hh"
#include "core/TwoDimElementContainer.hh"
#include "core/UInt4Container.hh"
#include "core/UInt4ContainerArray.hh"
#include "core/UInt4ContainerMatrix.hh"
#include "core/WriteNeXusFile.hh"

#include <iostream>
#include <type_traits>

namespace {

// {"a", "b"} becomes "a,b" and an empty vector becomes "NULL". A lone key "NULL" would give that
// same text, which is why _LegacyKeysFit refuses it.
std::string JoinKeys(const std::vector<std::string>& keys) {
    if (keys.empty()) return "NULL";
    std::string out = keys[0];
    for (size_t i = 1; i < keys.size(); ++i) out += "," + keys[i];
    return out;
}

}  // namespace

// ---- writer ------------------------------------------------------------------

UInt4 WriteNeXusFile::_Legacy(const std::string& Name, const HeaderBase& t) {
    // The UInt4 that each _Legacy form returns is the number of containers written without their
    // Double vectors. A header has none to lose, so this form returns 0, also when the group
    // cannot be opened and nothing is written.
    if (!_OpenGroup(Name.empty() ? std::string("HeaderBase") : Name, "NXdata")) return 0;
    // The order of the six maps is part of the format: ReadData1(HeaderBase&) picks the value type
    // from the position in "MapList" alone. With counts {1, 0, 2, 0, 0, 0} and keys a, b, c, a is
    // an Int4 and b and c are strings.
    std::vector<UInt4> counts;
    counts.push_back(t.Int4Map->Size());
    counts.push_back(t.DoubleMap->Size());
    counts.push_back(t.StringMap->Size());
    counts.push_back(t.Int4VectorMap->Size());
    counts.push_back(t.DoubleVectorMap->Size());
    counts.push_back(t.StringVectorMap->Size());
    WriteData("MapList", counts);
    // The keys must be listed map by map in the order of counts, since the reader cuts this one
    // list into six runs by those counts.
    std::vector<std::string> keys;
    for (UInt4 i = 0; i < counts[0]; ++i) keys.push_back(t.Int4Map->PutKey(i));
    for (UInt4 i = 0; i < counts[1]; ++i) keys.push_back(t.DoubleMap->PutKey(i));
    for (UInt4 i = 0; i < counts[2]; ++i) keys.push_back(t.StringMap->PutKey(i));
    for (UInt4 i = 0; i < counts[3]; ++i) keys.push_back(t.Int4VectorMap->PutKey(i));
    for (UInt4 i = 0; i < counts[4]; ++i) keys.push_back(t.DoubleVectorMap->PutKey(i));
    for (UInt4 i = 0; i < counts[5]; ++i) keys.push_back(t.StringVectorMap->PutKey(i));
    WriteData("KeyList", keys);
    for (UInt4 i = 0; i < counts[0]; ++i) WriteData(t.Int4Map->PutKey(i), t.Int4Map->Put(i));
    for (UInt4 i = 0; i < counts[1]; ++i) WriteData(t.DoubleMap->PutKey(i), t.DoubleMap->Put(i));
    for (UInt4 i = 0; i < counts[2]; ++i) WriteData(t.StringMap->PutKey(i), t.StringMap->Put(i));
    for (UInt4 i = 0; i < counts[3]; ++i) WriteData(t.Int4VectorMap->PutKey(i), t.Int4VectorMap->Put(i));
    for (UInt4 i = 0; i < counts[4]; ++i) WriteData(t.DoubleVectorMap->PutKey(i), t.DoubleVectorMap->Put(i));
    for (UInt4 i = 0; i < counts[5]; ++i) WriteData(t.StringVectorMap->PutKey(i), t.StringVectorMap->Put(i));
    _CloseGroupWithLink();
    return 0;
}

// Plays the reader's part on the joined key list and compares the result with the keys. On a
// difference it names the first key concerned, clears _good and returns false. Callers ask before
// they open their group, so a refused container leaves no half-written group behind.
bool WriteNeXusFile::_LegacyKeysFit(const std::vector<std::string>& keys) {
    // What the reader makes of "KeyList": the text without white space at
    // either end (as the NeXus API hands texts back), "NULL" for no vector,
    // else the non-empty pieces between commas.
    static const char* const white = " \t\n\v\f\r";
    // An empty vector passes: it is joined to "NULL" and comes back as no keys. Past the
    // comparison below, keys therefore has at least one element.
    const std::string joined = JoinKeys(keys);
    const size_t first = joined.find_first_not_of(white);
    const std::string text = first == std::string::npos ? std::string()
                                                         : joined.substr(first, joined.find_last_not_of(white) + 1 - first);
    SplitString splitter;
    const std::vector<std::string> back = text == "NULL" ? std::vector<std::string>() : splitter.Split(text, ",");
    if (back == keys) return true;
    // Finds the first key that comes back different. The bound bad + 1 keeps the index on a real
    // key even when the pieces read back outnumber the keys: {"a", "b,c"} comes back as a, b, c,
    // and bad stops at 1, naming "b,c". For {"x", ""} only x comes back, and bad stops at 1 on the
    // empty key.
    size_t bad = 0;
    while (bad + 1 < keys.size() && bad < back.size() && back[bad] == keys[bad]) ++bad;
    std::cout << "WriteNeXusFile::WriteData1(): the vector key \"" << keys[bad]
              << "\" would not be read back: the legacy layout keeps no comma in a key, no empty key, no white space"
                 " at either end of its key list and no lone key NULL."
              << std::endl;
    _good = false;
    return false;
}

UInt4 WriteNeXusFile::_Legacy(const std::string& Name, ElementContainer& t) {
    const std::vector<std::string> keys = t.PutKeys();
    // Both checks come before _OpenGroup, so that returning here needs no closing and writes
    // nothing.
    if (!_LegacyKeysFit(keys) || !_KeysKeepTheirEnds({t.PutXKey(), t.PutYKey(), t.PutEKey()})) return 0;
    if (!_OpenGroup(Name.empty() ? std::string("ElementContainer") : Name, "NXdata")) return 0;
    WriteData("size", static_cast<UInt4>(keys.size()));
    WriteData("KeyList", JoinKeys(keys));
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::vector<Double>* values = t.PutP(keys[i]);
        if (values != NULL) WriteData(keys[i], *values);
    }
    WriteData("Xkey", t.PutXKey());
    WriteData("Ykey", t.PutYKey());
    WriteData("Ekey", t.PutEKey());
    // Both headers become child groups of this one. The unit header is looked up by vector key on
    // reading, which gives each vector its unit back.
    _Legacy("HeaderBase_in_ElementContainer", *t.PutHeaderPointer());
    _Legacy("UnitHeader_in_ElementContainer", *t.PutUnitHeaderPointer());
    _CloseGroupWithLink();
    return 0;
}

// Same layout as an ElementContainer but without X, Y and E keys and without a unit header. The
// result is 1 when the container also holds Double vectors, which are not written here, and 0
// otherwise or when nothing was written.
UInt4 WriteNeXusFile::_Legacy(const std::string& Name, UInt4Container& t) {
    std::vector<std::string> keys;
    for (UInt4 i = 0; i < t.PutTableSize(); ++i) keys.push_back(t.PutName(i));
    if (!_LegacyKeysFit(keys)) return 0;
    if (!_OpenGroup(Name.empty() ? std::string("UInt4Container") : Name, "NXdata")) return 0;
    WriteData("size", static_cast<UInt4>(keys.size()));
    WriteData("KeyList", JoinKeys(keys));
    for (UInt4 i = 0; i < keys.size(); ++i) {
        const std::vector<UInt4>* values = t(i);
        if (values != NULL) WriteData(keys[i], *values);
    }
    _Legacy("HeaderBase_in_UInt4Container", *t.PutHeaderPointer());
    _CloseGroupWithLink();
    return t.PutTableSizeDouble() > 0 ? 1 : 0;
}

// Shared body of the array and matrix forms: a "size" item, one child group per index named
// childWord plus the index ("ElementContainer0", "ElementContainer1"), then the header. The
// child's type selects the _Legacy overload, so a matrix reaches its arrays, and each array comes
// back through here for its containers. The dropped counts add up on the way: two arrays with one
// and two affected containers give 3.
template <class V>
UInt4 WriteNeXusFile::_LegacyVector(const std::string& Name, V& t, const char* defaultName, const char* childWord,
                                    const char* headerName) {
    if (!_OpenGroup(Name.empty() ? std::string(defaultName) : Name, "NXdata")) return 0;
    UInt4 dropped = 0;
    const UInt4 n = t.PutSize();
    WriteData("size", n);
    // An empty slot still gets its group: the reader counts on every index.
    for (UInt4 i = 0; i < n; ++i) {
        // The child type is taken from what PutPointer returns, so one body serves both levels.
        // blank is a named variable because _Legacy takes a non-const reference, and with both
        // branches of the choice being lvalues, an existing child is passed without a copy.
        typename std::remove_pointer<decltype(t.PutPointer(i))>::type blank;
        dropped += _Legacy(childWord + std::to_string(i), t.PutPointer(i) != NULL ? *t.PutPointer(i) : blank);
    }
    _Legacy(headerName, *t.PutHeaderPointer());
    _CloseGroupWithLink();
    return dropped;
}

UInt4 WriteNeXusFile::_Legacy(const std::string& Name, ElementContainerArray& t) {
    return _LegacyVector(Name, t, "ElementContainerArray", "ElementContainer", "HeaderBase_in_ElementContainerArray");
}

// The child word here must equal the one in ReadData1(ElementContainerMatrix&), as the reader
// builds the group names from it. The same holds for the header name and for the other three
// pairs.
UInt4 WriteNeXusFile::_Legacy(const std::string& Name, ElementContainerMatrix& t) {
    return _LegacyVector(Name, t, "ElementContainerMatrix", "ElementContainerArray",
                         "HeaderBase_in_ElementContainerMatrix");
}

UInt4 WriteNeXusFile::_Legacy(const std::string& Name, UInt4ContainerArray& t) {
    return _LegacyVector(Name, t, "UInt4ContainerArray", "UInt4Container", "HeaderBase_in_UInt4ContainerArray");
}

UInt4 WriteNeXusFile::_Legacy(const std::string& Name, UInt4ContainerMatrix& t) {
    return _LegacyVector(Name, t, "UInt4ContainerMatrix", "UInt4ContainerArray", "HeaderBase_in_UInt4ContainerMatrix");
}

// The spectra are stored flat, in packed order; the dimension vector gives
// the rows back on reading.
UInt4 WriteNeXusFile::_Legacy(const std::string& Name, TwoDimElementContainer& t) {
    // There is no "size" item in this layout: the number of spectra is the sum of
    // "DimensionVector". With {2, 3} the groups run from "ElementContainer_0" to
    // "ElementContainer_4", with an underscore that the children of an array do not have.
    if (!_OpenGroup(Name.empty() ? std::string("TwoDimElementContainer") : Name, "NXdata")) return 0;
    _Legacy("HeaderBase_in_TwoDimElementContainer", *t.PutHeaderPointer());
    WriteData("DimensionVector", t.PutDimension());
    std::vector<ElementContainer> packed = t.PutPackedContainer();
    for (size_t i = 0; i < packed.size(); ++i) _Legacy("ElementContainer_" + std::to_string(i), packed[i]);
    _CloseGroupWithLink();
    return 0;
}

void WriteNeXusFile::_WarnDroppedDoubles(UInt4 count) {
    if (count == 0) return;
    std::cout << "WriteNeXusFile::WriteData1(): Warning: the legacy layout cannot hold the Double vectors of a "
                 "UInt4Container; "
              << count << " container(s) were written without them." << std::endl;
}

// The children are written through the copy's own pointers: a second copy of
// each would write the same bytes.
void WriteNeXusFile::WriteData1(const std::string& Name, HeaderBase t) { _Legacy(Name, t); }
void WriteNeXusFile::WriteData1(const std::string& Name, ElementContainer t) { _Legacy(Name, t); }
void WriteNeXusFile::WriteData1(const std::string& Name, ElementContainerArray t) { _Legacy(Name, t); }
void WriteNeXusFile::WriteData1(const std::string& Name, ElementContainerMatrix t) { _Legacy(Name, t); }
void WriteNeXusFile::WriteData1(const std::string& Name, TwoDimElementContainer t) { _Legacy(Name, t); }
// Only the three UInt4 forms look at the returned count, because a UInt4Container is the only kind
// that adds to it.
void WriteNeXusFile::WriteData1(const std::string& Name, UInt4Container t) { _WarnDroppedDoubles(_Legacy(Name, t)); }
void WriteNeXusFile::WriteData1(const std::string& Name, UInt4ContainerArray t) {
    _WarnDroppedDoubles(_Legacy(Name, t));
}
void WriteNeXusFile::WriteData1(const std::string& Name, UInt4ContainerMatrix t) {
    _WarnDroppedDoubles(_Legacy(Name, t));
}

namespace {

void ReportNoContainer(const char* name) {
    std::cout << "WriteNeXusFile::WriteDataP(): no " << name << " given." << std::endl;
}

}  // namespace

// The pointer forms write the caller's own object without copying it first. A null pointer is
// reported on standard output and leaves both the file and _good as they were.
void WriteNeXusFile::WriteDataP(const std::string& Name, ElementContainer* t) {
    if (t == NULL) return ReportNoContainer("ElementContainer");
    _Legacy(Name, *t);
}

void WriteNeXusFile::WriteDataP(const std::string& Name, ElementContainerArray* t) {
    if (t == NULL) return ReportNoContainer("ElementContainerArray");
    _Legacy(Name, *t);
}

void WriteNeXusFile::WriteDataP(const std::string& Name, ElementContainerMatrix* t) {
    if (t == NULL) return ReportNoContainer("ElementContainerMatrix");
    _Legacy(Name, *t);
}

void WriteNeXusFile::WriteDataP(const std::string& Name, HeaderBase* t) {
    if (t == NULL) return ReportNoContainer("HeaderBase");
    _Legacy(Name, *t);
}

// ---- reader ------------------------------------------------------------------

namespace {

// The keys of a "KeyList" other than "NULL"; a count that differs from the
// stored size is reported by `reader` and the keys are read all the same.
std::vector<std::string> LegacyKeys(const std::string& keyList, UInt4 size, const char* reader) {
    SplitString splitter;
    // The caller has to deal with "NULL" before this call; here it would come out as one key of
    // that name.
    const std::vector<std::string> keys = splitter.Split(keyList, ",");
    if (keys.size() != size) {
        std::cerr << reader << std::endl;
        std::cerr << "The number of vectors are mismatched." << std::endl;
    }
    return keys;
}

}  // namespace

// Opens the group, lets the ReadData1 overload for C read from it as the current group, and closes
// it so that the next sibling is looked up in the parent again. When the group cannot be opened, t
// keeps what it held and there is nothing to close. Containers nest through this method: ReadData1
// of a matrix calls it for each array, and that array's ReadData1 for each container.
template <class C>
void ReadNeXusFile::_ReadLegacyGroup(const std::string& Name, C& t) {
    if (OpenGroup(Name, "NXdata") != NX_OK) return;
    ReadData1(t);
    NXclosegroup(_handle);
}

void ReadNeXusFile::ReadData1(HeaderBase& t) {
    std::vector<UInt4> counts;
    std::vector<std::string> keys;
    ReadData("MapList", counts);
    ReadData("KeyList", keys);
    // Exactly six counts are needed by the loops below. A short or absent "MapList" is filled up
    // with zeros and a longer one is cut.
    counts.resize(6, 0);
    UInt8 total = 0;
    for (UInt4 c : counts) total += c;
    if (total != keys.size()) {
        _Damaged("the header " + _Where(std::string()) + " counts " + std::to_string(total) + " keys but lists " +
                 std::to_string(keys.size()));
    }
    HeaderBase fresh;
    size_t k = 0;
    // k runs on through all six runs while i starts again in each. With counts {1, 0, 2, 0, 0, 0}
    // and keys a, b, c, run 0 takes a as Int4, run 1 takes nothing and run 2 takes b and c as
    // strings. Keys beyond the sum of the counts are left unread.
    for (UInt4 run = 0; run < 6; ++run) {
        // A count beyond the key list stops at its end.
        for (UInt4 i = 0; i < counts[run] && k < keys.size(); ++i, ++k) {
            const std::string& key = keys[k];
            switch (run) {
                case 0: {
                    Int4 v = 0;
                    ReadData(key, v);
                    fresh.Add(key, v);
                    break;
                }
                case 1: {
                    Double v = 0.0;
                    ReadData(key, v);
                    fresh.Add(key, v);
                    break;
                }
                case 2: fresh.Add(key, ReadDataString(key)); break;
                case 3: fresh.Add(key, ReadInt4Vector(key)); break;
                case 4: fresh.Add(key, ReadDoubleVector(key)); break;
                default: fresh.Add(key, ReadStringVector(key)); break;
            }
        }
    }
    // The header is built aside and assigned as a whole, so entries that t held before are not
    // mixed with those of the file.
    t = fresh;
}

HeaderBase ReadNeXusFile::ReadHeaderBase1(const std::string& Name) { return _ReadLegacyGroup<HeaderBase>(Name); }

void ReadNeXusFile::ReadData1(ElementContainer& t) {
    // Items are fetched by name, so the order here need not follow the order of writing. Vectors
    // are added to t without emptying it first, so a caller that wants only the file's content
    // passes a new container.
    t.InputHeader(ReadHeaderBase1("HeaderBase_in_ElementContainer"));
    HeaderBase units = ReadHeaderBase1("UnitHeader_in_ElementContainer");
    const std::string keyList = ReadDataString("KeyList");
    const std::string x = ReadDataString("Xkey");
    const std::string y = ReadDataString("Ykey");
    const std::string e = ReadDataString("Ekey");
    UInt4 n = 0;
    ReadData("size", n);
    // Without vectors there are no keys to set either; the header is already in t by now.
    if (keyList == "NULL") return;
    const std::vector<std::string> keys = LegacyKeys(keyList, n, "ReadNeXusFile::ReadElementContainer(std::string)");
    if (keys.size() != n) _Damaged("the spectrum " + _Where(std::string()) + " counts " + std::to_string(n) +
                                   " vectors but lists " + std::to_string(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        // A vector without an entry in the unit header is added with an empty unit.
        const std::string unit = units.CheckKey(keys[i]) ? units.PutString(keys[i]) : std::string();
        t.Add(keys[i], ReadDoubleVector(keys[i]), unit);
    }
    // The keys are set after the vectors they refer to have been added. One "None" among the three
    // is enough to leave them all unset, and this is not reported as damage; only a refusal by
    // SetKeys is.
    if (x != "None" && y != "None" && e != "None" && !t.SetKeys(x, y, e)) {
        _Damaged("the vectors of the spectrum " + _Where(std::string()) + " do not fit its keys " + x + ", " + y +
                 " and " + e);
    }
}

ElementContainer ReadNeXusFile::ReadElementContainer1(const std::string& Name) {
    return _ReadLegacyGroup<ElementContainer>(Name);
}

void ReadNeXusFile::ReadData1(UInt4Container& t) {
    t.InputHeader(ReadHeaderBase1("HeaderBase_in_UInt4Container"));
    const std::string keyList = ReadDataString("KeyList");
    UInt4 n = 0;
    ReadData("size", n);
    // As for a spectrum, the header is kept and no vector is added.
    if (keyList == "NULL") return;
    const std::vector<std::string> keys = LegacyKeys(keyList, n, "ReadNeXusFile::ReadUInt4Container(std::string)");
    if (keys.size() != n) _Damaged("the container " + _Where(std::string()) + " counts " + std::to_string(n) +
                                   " vectors but lists " + std::to_string(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) t.Add(keys[i], ReadUInt4Vector(keys[i]));
}

UInt4Container ReadNeXusFile::ReadUInt4Container1(const std::string& Name) {
    return _ReadLegacyGroup<UInt4Container>(Name);
}

// Children are read in place and handed over, which appends the same
// containers as reading a copy and adding it.
template <class V, class C>
void ReadNeXusFile::_ReadLegacyVector(V& t, const char* headerName, const char* childWord) {
    // Counterpart of _LegacyVector. C is the child type and selects the ReadData1 overload that
    // _ReadLegacyGroup calls for each child.
    UInt4 n = 0;
    ReadData("size", n);
    t.InputHeader(ReadHeaderBase1(headerName));
    // A child is an item of the group, so a larger count is not genuine and
    // would only make the reader allocate without bound.
    GetGroupInfo();
    // The bound is generous, since the items include "size" and the header group. A group with
    // three children has five items, so a stored size of 1000 is cut to 5, and indexes 3 and 4,
    // which have no group, give blank children.
    const UInt4 items = _current > 0 ? static_cast<UInt4>(_current) : 0;
    if (n > items) {
        _Damaged("the group " + _Where(std::string()) + " counts " + std::to_string(n) + " children but holds " +
                 std::to_string(items) + " items");
        n = items;
    }
    for (UInt4 i = 0; i < n; ++i) {
        // The child is added even when its group could not be opened, so that every later child
        // keeps its index. After AddPointer it belongs to t and must not be deleted here.
        C* child = new C();
        _ReadLegacyGroup(childWord + std::to_string(i), *child);
        t.AddPointer(child);
    }
}

void ReadNeXusFile::ReadData1(ElementContainerArray& t) {
    // The template arguments are spelled out because the child type appears in no parameter and
    // cannot be deduced.
    _ReadLegacyVector<ElementContainerArray, ElementContainer>(t, "HeaderBase_in_ElementContainerArray",
                                                                "ElementContainer");
}

void ReadNeXusFile::ReadData1(ElementContainerMatrix& t) {
    _ReadLegacyVector<ElementContainerMatrix, ElementContainerArray>(t, "HeaderBase_in_ElementContainerMatrix",
                                                                      "ElementContainerArray");
}

void ReadNeXusFile::ReadData1(UInt4ContainerArray& t) {
    _ReadLegacyVector<UInt4ContainerArray, UInt4Container>(t, "HeaderBase_in_UInt4ContainerArray", "UInt4Container");
}

void ReadNeXusFile::ReadData1(UInt4ContainerMatrix& t) {
    _ReadLegacyVector<UInt4ContainerMatrix, UInt4ContainerArray>(t, "HeaderBase_in_UInt4ContainerMatrix",
                                                                  "UInt4ContainerArray");
}

ElementContainerArray ReadNeXusFile::ReadElementContainerArray1(const std::string& Name) {
    return _ReadLegacyGroup<ElementContainerArray>(Name);
}

UInt4ContainerArray ReadNeXusFile::ReadUInt4ContainerArray1(const std::string& Name) {
    return _ReadLegacyGroup<UInt4ContainerArray>(Name);
}

TwoDimElementContainer ReadNeXusFile::ReadTwoDimElementContainer(const std::string& Name) {
    // This method opens its group itself instead of going through _ReadLegacyGroup, so every
    // return after this line has to close it first.
    if (OpenGroup(Name, "NXdata") != NX_OK) return TwoDimElementContainer();
    HeaderBase header = ReadHeaderBase1("HeaderBase_in_TwoDimElementContainer");
    const std::vector<UInt4> dimension = ReadUInt4Vector("DimensionVector");
    UInt8 total = 0;
    for (size_t i = 0; i < dimension.size(); ++i) total += dimension[i];
    // Each spectrum is an item of the group; a larger count is not genuine and
    // would only make the container allocate without bound.
    GetGroupInfo();
    const UInt8 items = _current > 0 ? static_cast<UInt8>(_current) : 0;
    // Unlike the array reader, which cuts its count, this one gives up and returns an empty
    // container, since the rows are fixed by the dimension vector. With {2, 3} the writer's group
    // holds at least seven items: five spectra, the header and the vector itself.
    if (total > items) {
        std::cout << "ReadNeXusFile::ReadTwoDimElementContainer(): the dimension vector of " << Name << " asks for "
                  << total << " spectra, but the group holds " << items << " items." << std::endl;
        _Damaged("the group " + _Where(std::string()) + " holds fewer spectra than its dimension vector");
        NXclosegroup(_handle);
        return TwoDimElementContainer();
    }
    TwoDimElementContainer t(dimension);
    t.InputHeader(header);
    std::vector<ElementContainer> packed;
    packed.reserve(static_cast<size_t>(total));
    // The spectra are read in index order and one is pushed for each index, so packed has exactly
    // as many elements as the dimension vector asks for. The group names carry no row, so a
    // changed order would put spectra in the wrong place.
    for (UInt8 i = 0; i < total; ++i) packed.push_back(ReadElementContainer1("ElementContainer_" + std::to_string(i)));
    t.InputPackedContainer(packed);
    NXclosegroup(_handle);
    return t;
}
