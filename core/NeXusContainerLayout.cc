// Version-2 container layout of NeXus files: the writer's and reader's
// container forms and the containers' own NXwrite / NXread, which fill and
// read the group the caller has open.
#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/NeXusHandleRegistry.hh"
#include "core/NeXusNames.hh"
#include "core/ReadNeXusFile.hh"
#include "core/UInt4Container.hh"
#include "core/UInt4ContainerArray.hh"
#include "core/UInt4ContainerMatrix.hh"
#include "core/WriteNeXusFile.hh"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>

namespace {

// Names a group gets when the caller passes none. The two names below are shared by WriteChildren
// and ReadChildren, so changing one makes children of files already written unreadable; child i is
// stored under kVectorChild followed by i, as in "Vector_in_NeutronVector0".
const char* const kDefaultGroup = "KoltaLibData";
const char* const kVectorHeader = "Header_in_NeutronVector";
const char* const kVectorChild = "Vector_in_NeutronVector";
const UInt4 kLayoutVersion = 2;

// The decimal index after prefix in name; false when anything else follows.
bool IndexAfter(const std::string& name, const std::string& prefix, UInt4& index) {
    // The bare prefix is refused here, so at least one digit must follow:
    // "Vector_in_NeutronVector12" gives 12, while "Vector_in_NeutronVector" and
    // "Vector_in_NeutronVector1a" give false. On false, index is left as the caller set it.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
    UInt8 value = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        value = value * 10 + static_cast<UInt8>(name[i] - '0');
        // Testing after each digit keeps value small enough that the next multiplication by ten
        // cannot wrap: 4294967295 is accepted, 4294967296 is refused.
        if (value > 0xffffffffULL) return false;
    }
    index = static_cast<UInt4>(value);
    return true;
}

template <class T>
void WriteChildren(WriteNeXusFile& w, const HeaderBase* header, const std::vector<T*>& children) {
    // An empty header leaves no group behind; ReadChildren therefore looks for it among the listed
    // entries instead of expecting it.
    if (header != NULL && !header->Empty()) w.WriteData(kVectorHeader, *header);
    w.WriteData("size", static_cast<UInt4>(children.size()));
    // An empty slot still gets its group, so that the count and the groups
    // agree and a reader can tell a lost child from one never filled.
    const T blank;
    // Each child goes back through the WriteData overload of its type, so nested containers are
    // written recursively, each in a group with its own version attribute.
    for (size_t i = 0; i < children.size(); ++i) {
        w.WriteData(kVectorChild + std::to_string(i), children[i] != NULL ? *children[i] : blank);
    }
}

}  // namespace

// ---- writer ------------------------------------------------------------------

template <class C>
void WriteNeXusFile::_WriteVersioned(const std::string& Name, const C& t) {
    // When the group cannot be opened nothing is written and nothing is closed, so the caller's
    // group stays the current one. Otherwise NXwrite fills whatever group is open, which is why it
    // takes no name.
    if (!_OpenGroup(Name.empty() ? std::string(kDefaultGroup) : Name, "NXdata")) return;
    // The reader picks its path by this attribute: without it, _ReadVersioned would take the group
    // for the legacy layout and hand it to ReadData1.
    AppendAttribute("version", static_cast<Int4>(kLayoutVersion));
    t.NXwrite(*this);
    _CloseGroupWithLink();
}

// The overloads differ in the container type alone; _WriteVersioned calls back the NXwrite of that
// type. A new container kind needs an overload here, a matching one in the reader, and its own
// NXwrite and NXread.
void WriteNeXusFile::WriteData(const std::string& Name, const HeaderBase& t) { _WriteVersioned(Name, t); }
void WriteNeXusFile::WriteData(const std::string& Name, const ElementContainer& t) { _WriteVersioned(Name, t); }
void WriteNeXusFile::WriteData(const std::string& Name, const ElementContainerArray& t) { _WriteVersioned(Name, t); }
void WriteNeXusFile::WriteData(const std::string& Name, const ElementContainerMatrix& t) { _WriteVersioned(Name, t); }
void WriteNeXusFile::WriteData(const std::string& Name, const UInt4Container& t) { _WriteVersioned(Name, t); }
void WriteNeXusFile::WriteData(const std::string& Name, const UInt4ContainerArray& t) { _WriteVersioned(Name, t); }
void WriteNeXusFile::WriteData(const std::string& Name, const UInt4ContainerMatrix& t) { _WriteVersioned(Name, t); }

void HeaderBase::NXwrite(WriteNeXusFile& w) const {
    // The table from key to kind code goes first because NXread needs it to know which of the six
    // maps an entry belongs to.
    w.WriteData("_Keymap", Keymap);
    for (std::map<std::string, Int4>::const_iterator it = Keymap.begin(); it != Keymap.end(); ++it) {
        const std::string& key = it->first;
        switch (it->second) {
            // Looking up by position avoids the message Find prints for a missing key. If the map
            // lacks the key, _Check gives -1, which the cast turns into 4294967295; Put finds that
            // beyond the list and returns a zero or empty value, so the key still gets an entry.
            case 1: w.WriteData(key, Int4Map->Put(static_cast<UInt4>(Int4Map->_Check(key)))); break;
            case 2: w.WriteData(key, DoubleMap->Put(static_cast<UInt4>(DoubleMap->_Check(key)))); break;
            case 3: w.WriteData(key, StringMap->Put(static_cast<UInt4>(StringMap->_Check(key)))); break;
            case 4: w.WriteData(key, Int4VectorMap->Put(static_cast<UInt4>(Int4VectorMap->_Check(key)))); break;
            case 5: w.WriteData(key, DoubleVectorMap->Put(static_cast<UInt4>(DoubleVectorMap->_Check(key)))); break;
            case 6: w.WriteData(key, StringVectorMap->Put(static_cast<UInt4>(StringVectorMap->_Check(key)))); break;
            // A code outside 1 to 6 stays in the stored key table but gets no entry of its own;
            // NXread passes over it in the same way.
            default: break;
        }
    }
}

void ElementContainer::NXwrite(WriteNeXusFile& w) const {
    // The three keys are tested before the first write, so a refusal leaves none of the
    // container's content in the group.
    if (!w._KeysKeepTheirEnds({XKey, YKey, EKey})) return;
    w.WriteData("XKey", XKey);
    w.WriteData("YKey", YKey);
    w.WriteData("EKey", EKey);
    if (!Header->Empty()) w.WriteData("Header", *Header);
    if (!UnitHeader->Empty()) w.WriteData("UnitHeader", *UnitHeader);
    // The vectors get a group of their own, so that a vector may be called "XKey" or "Header"
    // without clashing with the entries above, and so that NXread can take every name listed there
    // for a vector.
    if (!w._OpenGroup("ElementContainerData", "NXdata")) return;
    const std::vector<std::string> keys = ElementContainerData.PutKeyList();
    for (size_t i = 0; i < keys.size(); ++i) w.WriteData(keys[i], ElementContainerData.ref(keys[i]));
    w._CloseGroupWithLink();
}

// The four list containers share one layout: an optional header, the count, then one group per
// slot. KOLTA_NEXUS_READ_CHILDREN is its counterpart and must change together with it.
void ElementContainerArray::NXwrite(WriteNeXusFile& w) const { WriteChildren(w, Header, v); }
void ElementContainerMatrix::NXwrite(WriteNeXusFile& w) const { WriteChildren(w, Header, v); }
void UInt4ContainerArray::NXwrite(WriteNeXusFile& w) const { WriteChildren(w, Header, v); }
void UInt4ContainerMatrix::NXwrite(WriteNeXusFile& w) const { WriteChildren(w, Header, v); }

void UInt4Container::NXwrite(WriteNeXusFile& w) const {
    // Keys and vectors are stored as parallel lists: entry i of UInt4Keys names vector i of
    // UInt4Values, and likewise for the Double pair. NXread checks that their lengths agree.
    w.WriteData("UInt4Keys", UInt4Keys);
    w.WriteData("UInt4Values", UInt4Values);
    w.WriteData("DoubleKeys", DoubleKeys);
    w.WriteData("DoubleValues", DoubleValues);
    if (!Header->Empty()) w.WriteData("Header", *Header);
}

// ---- reader ------------------------------------------------------------------

std::vector<std::string> ReadNeXusFile::_EntryNames() {
    // Listed through HDF5, which hands names of any length over; the API
    // copies each into a buffer of the caller's without a bound.
    if (!_Live()) return std::vector<std::string>();
    // The answer depends on which group is open at the moment of the call, so callers must open or
    // close groups first and ask again after moving.
    return NeXusNames::Items(NeXusHandleRegistry::Hdf5FileOf(_handle), NeXusNames::CurrentGroup(_handle));
}

template <class C>
void ReadNeXusFile::_ReadVersioned(const std::string& Name, C& t) {
    // If the group does not open, t keeps what it held and no group is left to close.
    if (OpenGroup(Name, "NXdata") != NX_OK) return;
    bool legacy = false;
    UInt4 version = 0;
    try {
        // An Int4 thrown here is taken as the sign of a group without a version, which selects the
        // legacy reader below.
        version = GetAttribute2<UInt4>("version");
    } catch (Int4) {
        legacy = true;
    }
    // No version leads to ReadData1 and version 2 to the container's own NXread. Any other number,
    // such as 3, is recorded as damage and leaves t unread. All three branches then meet at the
    // single close below.
    if (legacy) {
        ReadData1(t);
    } else if (version == kLayoutVersion) {
        t.NXread(*this);
    } else {
        std::cerr << "ReadNeXusFile::ReadData(): unsupported version: " << version << std::endl;
        _Damaged("the group " + _Where(std::string()) + " is of version " + std::to_string(version) +
                 ", which this reader does not know");
    }
    NXclosegroup(_handle);
}

// Counterparts of the versioned WriteData overloads: each opens the named group, picks the layout
// and closes the group again.
void ReadNeXusFile::ReadData(const std::string& Name, HeaderBase& t) { _ReadVersioned(Name, t); }
void ReadNeXusFile::ReadData(const std::string& Name, ElementContainer& t) { _ReadVersioned(Name, t); }
void ReadNeXusFile::ReadData(const std::string& Name, ElementContainerArray& t) { _ReadVersioned(Name, t); }
void ReadNeXusFile::ReadData(const std::string& Name, ElementContainerMatrix& t) { _ReadVersioned(Name, t); }
void ReadNeXusFile::ReadData(const std::string& Name, UInt4Container& t) { _ReadVersioned(Name, t); }
void ReadNeXusFile::ReadData(const std::string& Name, UInt4ContainerArray& t) { _ReadVersioned(Name, t); }
void ReadNeXusFile::ReadData(const std::string& Name, UInt4ContainerMatrix& t) { _ReadVersioned(Name, t); }

// Unlike ReadData, these read from the group that is already open: they neither open one nor look
// at the version, so the caller must have settled both.
void ReadNeXusFile::ReadData2(HeaderBase& t) { t.NXread(*this); }
void ReadNeXusFile::ReadData2(ElementContainer& t) { t.NXread(*this); }
void ReadNeXusFile::ReadData2(ElementContainerArray& t) { t.NXread(*this); }
void ReadNeXusFile::ReadData2(ElementContainerMatrix& t) { t.NXread(*this); }
void ReadNeXusFile::ReadData2(UInt4Container& t) { t.NXread(*this); }
void ReadNeXusFile::ReadData2(UInt4ContainerArray& t) { t.NXread(*this); }
void ReadNeXusFile::ReadData2(UInt4ContainerMatrix& t) { t.NXread(*this); }

template <class M>
void ReadNeXusFile::_ReadMap(const std::string& Name, M& t) {
    // The map is made to match the group: entries in the file are read into their keys, then keys
    // the file lacks are dropped. With a and b in the map and b and c in the group, b is read
    // anew, c is added and a goes. A group that does not open leaves the map unchanged.
    if (OpenGroup(Name, "NXdata") != NX_OK) return;
    const std::vector<std::string> names = _EntryNames();
    std::set<std::string> seen;
    for (size_t i = 0; i < names.size(); ++i) {
        // Indexing creates a missing key with a zero or empty value, which the read then fills in
        // place.
        ReadData(names[i], t[names[i]]);
        seen.insert(names[i]);
    }
    for (typename M::iterator it = t.begin(); it != t.end();) {
        if (seen.count(it->first) == 0) {
            // erase returns the iterator after the removed element; advancing the erased one
            // instead would be undefined.
            it = t.erase(it);
        } else {
            ++it;
        }
    }
    NXclosegroup(_handle);
}

void ReadNeXusFile::ReadData(const std::string& Name, std::map<std::string, Int4>& t) { _ReadMap(Name, t); }

void ReadNeXusFile::ReadData(const std::string& Name, std::map<std::string, std::vector<Double> >& t) {
    _ReadMap(Name, t);
}

template <class P>
void ReadNeXusFile::_ReadPointerVector(const std::string& Name, std::vector<P*>& t) {
    if (OpenGroup(Name, "NXdata") != NX_OK) return;
    // The count starts from the present length, so that value stands if the read stores nothing.
    UInt4 n = static_cast<UInt4>(t.size());
    ReadData("size", n);
    // Every vector is an item of the group, so a larger count cannot be
    // genuine; it would only make the reader allocate without bound.
    GetGroupInfo();
    // A count from the API that is zero or negative becomes 0 before the unsigned comparison; a
    // negative one would otherwise turn into a huge limit. The limit is a ceiling and not an exact
    // match, as "size" is itself an item: three vectors make four items.
    const UInt4 items = _current > 0 ? static_cast<UInt4>(_current) : 0;
    if (n > items) {
        _Damaged("the group " + _Where(std::string()) + " counts " + std::to_string(n) + " vectors but holds " +
                 std::to_string(items) + " items");
        // Reading goes on with the reduced count; the damage recorded above is what tells the
        // caller that the result is incomplete.
        n = items;
    }
    // The list owns its vectors, so surplus ones must be deleted before resize drops their
    // pointers. Going from five to three deletes slots 3 and 4.
    for (size_t i = n; i < t.size(); ++i) delete t[i];
    const size_t old = t.size();
    // New slots start as NULL and get a vector in the loop; old ones keep theirs and are read
    // over. From two to four, slots 2 and 3 are allocated.
    t.resize(n, NULL);
    for (size_t i = 0; i < t.size(); ++i) {
        if (i >= old || t[i] == NULL) t[i] = new P();
        // The items repeat the name of their group: "UInt4Values" holds "UInt4Values0",
        // "UInt4Values1" and so on.
        ReadData(Name + std::to_string(i), *t[i]);
    }
    NXclosegroup(_handle);
}

void ReadNeXusFile::ReadData(const std::string& Name, std::vector<std::vector<UInt4>*>& t) {
    _ReadPointerVector(Name, t);
}

void ReadNeXusFile::ReadData(const std::string& Name, std::vector<std::vector<Double>*>& t) {
    _ReadPointerVector(Name, t);
}

HeaderBase ReadNeXusFile::ReadHeaderBase(const std::string& Name) {
    // The by-value readers start from a default container, so a group that cannot be opened gives
    // that default back.
    HeaderBase t;
    ReadData(Name, t);
    return t;
}

ElementContainer ReadNeXusFile::ReadElementContainer(const std::string& Name) {
    ElementContainer t;
    ReadData(Name, t);
    return t;
}

ElementContainerArray ReadNeXusFile::ReadElementContainerArray(const std::string& Name) {
    ElementContainerArray t;
    ReadData(Name, t);
    return t;
}

ElementContainerMatrix ReadNeXusFile::ReadElementContainerMatrix(const std::string& Name) {
    ElementContainerMatrix t;
    ReadData(Name, t);
    return t;
}

UInt4Container ReadNeXusFile::ReadUInt4Container(const std::string& Name) {
    UInt4Container t;
    ReadData(Name, t);
    return t;
}

UInt4ContainerArray ReadNeXusFile::ReadUInt4ContainerArray(const std::string& Name) {
    UInt4ContainerArray t;
    ReadData(Name, t);
    return t;
}

UInt4ContainerMatrix ReadNeXusFile::ReadUInt4ContainerMatrix(const std::string& Name) {
    UInt4ContainerMatrix t;
    ReadData(Name, t);
    return t;
}

ElementContainer* ReadNeXusFile::ReadElementContainerP(const std::string& Name) {
    // The P forms hand over a new container that the caller must delete. The pointer is not NULL
    // even when the group could not be opened: it then points to a default container.
    ElementContainer* t = new ElementContainer();
    ReadData(Name, *t);
    return t;
}

ElementContainerArray* ReadNeXusFile::ReadElementContainerArrayP(const std::string& Name) {
    ElementContainerArray* t = new ElementContainerArray();
    ReadData(Name, *t);
    return t;
}

ElementContainerMatrix* ReadNeXusFile::ReadElementContainerMatrixP(const std::string& Name) {
    ElementContainerMatrix* t = new ElementContainerMatrix();
    ReadData(Name, *t);
    return t;
}

namespace {

// Drops from store every key whose kind in keymap is not code, so that a
// header read over an older one keeps no entry the key table does not name.
template <class T>
void KeepKind(Map<T>& store, const std::map<std::string, Int4>& keymap, Int4 code) {
    // Walking from the back matters because Remove moves later entries down by one; those in
    // front, still to be visited, keep their positions. The counter is the position plus one, so
    // the unsigned value stops at 0 without wrapping, and an empty store skips the loop.
    for (UInt4 i = store.Size(); i > 0; --i) {
        std::map<std::string, Int4>::const_iterator it = keymap.find(store.PutKey(i - 1));
        // A key that changed kind goes too: if the new table gives "a" code 1, an older "a" in the
        // map for code 2 is removed.
        if (it == keymap.end() || it->second != code) store.Remove(i - 1);
    }
}

}  // namespace

void HeaderBase::NXread(ReadNeXusFile& r) {
    // The order is fixed: the key table first, then the pruning that relies on it, then the
    // values. The codes 1 to 6 must name the same maps here as in NXwrite.
    r.ReadData("_Keymap", Keymap);
    KeepKind(*Int4Map, Keymap, 1);
    KeepKind(*DoubleMap, Keymap, 2);
    KeepKind(*StringMap, Keymap, 3);
    KeepKind(*Int4VectorMap, Keymap, 4);
    KeepKind(*DoubleVectorMap, Keymap, 5);
    KeepKind(*StringVectorMap, Keymap, 6);
    for (std::map<std::string, Int4>::const_iterator it = Keymap.begin(); it != Keymap.end(); ++it) {
        const std::string& key = it->first;
        switch (it->second) {
            // Indexing a Map appends a missing key and returns its slot to read into. Keymap is
            // walked in sorted order, so new keys are appended in that order and not in the order
            // they were first added; keys that survived the pruning keep their places.
            case 1: r.ReadData(key, (*Int4Map)[key]); break;
            case 2: r.ReadData(key, (*DoubleMap)[key]); break;
            case 3: r.ReadData(key, (*StringMap)[key]); break;
            case 4: r.ReadData(key, (*Int4VectorMap)[key]); break;
            case 5: r.ReadData(key, (*DoubleVectorMap)[key]); break;
            case 6: r.ReadData(key, (*StringVectorMap)[key]); break;
            default: break;
        }
    }
}

void ElementContainer::NXread(ReadNeXusFile& r) {
    r.ReadData("XKey", XKey);
    r.ReadData("YKey", YKey);
    r.ReadData("EKey", EKey);
    if (r.OpenGroup("ElementContainerData", "NXdata") == NX_OK) {
        // These names are those of the vectors, since the nested group is open now; the list taken
        // after CloseGroup is that of the container itself.
        const std::vector<std::string> names = r._EntryNames();
        std::set<std::string> seen(names.begin(), names.end());
        for (const std::string& key : PutKeys()) {
            // Vectors left from earlier content that the file does not name are dropped, so that
            // old and new data do not mix in one container.
            if (seen.count(key) == 0) ElementContainerData.Erase(key);
        }
        for (size_t i = 0; i < names.size(); ++i) {
            // A new name first gets an empty vector, so that ref has one to hand to the read; a
            // vector already present is read over.
            if (!ElementContainerData.CheckKey(names[i])) ElementContainerData.Append(names[i], std::vector<Double>());
            r.ReadData(names[i], ElementContainerData.ref(names[i]));
        }
        // Without this close, the listing below would show the vectors, and the two headers would
        // not be found.
        r.CloseGroup();
    }
    const std::vector<std::string> entries = r._EntryNames();
    for (size_t i = 0; i < entries.size(); ++i) {
        // NXwrite leaves out empty headers, so their absence is normal and they are read only when
        // listed.
        if (entries[i] == "Header") {
            r.ReadData(entries[i], *Header);
        } else if (entries[i] == "UnitHeader") {
            r.ReadData(entries[i], *UnitHeader);
        }
    }
    // The keys are set without the checks of SetKeys, but the kind must follow
    // them: a histogram's X holds one value more than its Y.
    const UInt4 nx = ElementContainerData.Size(XKey);
    const UInt4 ny = ElementContainerData.Size(YKey);
    // The flag is false only when both vectors exist and are equally long: X and Y of 10 values
    // each give false, 11 and 10 give true, and so does a missing vector.
    HistFlag = !(ElementContainerData.CheckKey(XKey) && ElementContainerData.CheckKey(YKey) && nx == ny);
    // Keys that name no vector, or vectors that cannot be one spectrum, are a
    // file that contradicts itself: what it was written from held neither.
    if (XKey == "None" && YKey == "None" && EKey == "None") return;
    for (const std::string* key : {&XKey, &YKey, &EKey}) {
        if (!ElementContainerData.CheckKey(*key)) {
            r._Damaged("the vector " + r._Where("ElementContainerData/" + *key) + " is missing");
            // One missing vector ends the check: the sizes compared below mean something only when
            // all three exist.
            return;
        }
    }
    const UInt4 ne = ElementContainerData.Size(EKey);
    // Y and E must be equally long and X either as long or one longer. Sizes 11, 10, 10 and 10,
    // 10, 10 pass; 12, 10, 10 or 10, 10, 9 are recorded as damage, though the vectors stay as
    // read.
    if (ny != ne || (nx != ny && nx != ny + 1)) {
        r._Damaged("the vectors of " + r._Where("ElementContainerData") + " do not make one spectrum: " + XKey +
                   " holds " + std::to_string(nx) + " values, " + YKey + " " + std::to_string(ny) + " and " + EKey +
                   " " + std::to_string(ne));
    }
}

namespace {

// Resizes the children to the stored count and reads every child group
// "Vector_in_NeutronVector<i>" with i below it; other entries are passed over.
// Returns the number of children found among the entries.
template <class T>
UInt4 ReadChildren(ReadNeXusFile& r, HeaderBase* header, std::vector<T*>& v, UInt4 n,
                   const std::vector<std::string>& entries) {
    std::vector<bool> seen(n, false);
    UInt4 found = 0;
    // The slot comes from the number in the name and not from the position in the listing, so
    // entries may come in any order, "Vector_in_NeutronVector10" before "Vector_in_NeutronVector2"
    // included.
    for (size_t i = 0; i < entries.size(); ++i) {
        UInt4 index = 0;
        if (entries[i] == kVectorHeader) {
            r.ReadData(entries[i], *header);
        } else if (IndexAfter(entries[i], kVectorChild, index) && index < n && index < v.size()) {
            // Slots that Resize left NULL get a container here; one already present is read over.
            if (v[index] == NULL) v[index] = new T();
            r.ReadData(entries[i], *v[index]);
            // Slots are counted, not entries: names ending in "1" and "01" both lead to slot 1 and
            // must count once, or they could hide a child that is missing.
            if (!seen[index]) ++found;
            seen[index] = true;
        }
    }
    return found;
}

}  // namespace

// The stored count, but never more than the group has items: a child is an
// item, and a larger count would only make the reader allocate without bound.
// A child that the count promises and the group lacks is damage.
#define KOLTA_NEXUS_READ_CHILDREN()                                                                       \
    do {                                                                                                  \
        UInt4 n = PutSize();                                                                              \
        r.ReadData("size", n);                                                                            \
        const UInt4 stored = n;                                                                           \
        const std::vector<std::string> entries = r._EntryNames();                                         \
        if (n > entries.size()) n = static_cast<UInt4>(entries.size());                                   \
        Resize(n);                                                                                        \
        if (ReadChildren(r, Header, v, n, entries) < stored) {                                            \
            r._Damaged("the group " + r._Where(std::string()) + " counts " + std::to_string(stored) +     \
                       " children but holds fewer of the " + kVectorChild + "<i> groups");                \
        }                                                                                                 \
    } while (0)

// The stored count is kept from before the cap, so that capping cannot hide a loss. With a count
// of 5 and a group holding "size" and three children, n becomes 4, three children are found, and 3
// against 5 is recorded as damage.
void ElementContainerArray::NXread(ReadNeXusFile& r) { KOLTA_NEXUS_READ_CHILDREN(); }
void ElementContainerMatrix::NXread(ReadNeXusFile& r) { KOLTA_NEXUS_READ_CHILDREN(); }
void UInt4ContainerArray::NXread(ReadNeXusFile& r) { KOLTA_NEXUS_READ_CHILDREN(); }
void UInt4ContainerMatrix::NXread(ReadNeXusFile& r) { KOLTA_NEXUS_READ_CHILDREN(); }

#undef KOLTA_NEXUS_READ_CHILDREN

namespace {

// Keys and vectors must stay in step: a file whose lists differ in length is
// cut to the shorter one.
template <class T>
void InStep(std::vector<std::string>& keys, std::vector<std::vector<T>*>& values) {
    // The vectors beyond the common length are owned by the list and deleted before their pointers
    // are dropped. Three keys with two vectors leave two of each; when the lengths agree nothing
    // changes.
    const size_t n = std::min(keys.size(), values.size());
    for (size_t i = n; i < values.size(); ++i) delete values[i];
    values.resize(n);
    keys.resize(n);
}

}  // namespace

void UInt4Container::NXread(ReadNeXusFile& r) {
    r.ReadData("UInt4Keys", UInt4Keys);
    r.ReadData("UInt4Values", UInt4Values);
    r.ReadData("DoubleKeys", DoubleKeys);
    r.ReadData("DoubleValues", DoubleValues);
    // The lengths must be compared before InStep evens them out, or the mismatch would go
    // unreported.
    if (UInt4Keys.size() != UInt4Values.size() || DoubleKeys.size() != DoubleValues.size()) {
        r._Damaged("the keys and vectors of " + r._Where(std::string()) + " differ in number");
    }
    InStep(UInt4Keys, UInt4Values);
    InStep(DoubleKeys, DoubleValues);
    const std::vector<std::string> entries = r._EntryNames();
    for (size_t i = 0; i < entries.size(); ++i) {
        // The header is optional in the file, as NXwrite skips an empty one.
        if (entries[i] == "Header") r.ReadData(entries[i], *Header);
    }
}
