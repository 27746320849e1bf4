// What every container needs to live in a Boost.Serialization archive, and the
// guards that keep a damaged or hostile archive from costing more memory than
// it holds bytes, or from handing one object to two owners.
//
// Included by every class header that has a serialize member, so that all
// units instantiate the same loading code.
//
// - Storage grows with the bytes actually read: a vector or string whose
//   stored length is a lie fails at the end of the input after allocating at
//   most about twice what was read, instead of trusting the length up front.
// - Children and value vectors stored through pointers are checked as they
//   arrive: each must be an object that this load has just created, of the
//   slot's own type, and not yet taken by another slot. Objects the archive
//   library created but nobody took (a load that failed half-way) are freed
//   when the outermost load ends.
// - The containers are never tracked by address (see the tracking traits
//   below), so two different objects that happened to share an address while
//   being saved are both written in full.
// - Files are read by CheckedBinaryIArchive, CheckedTextIArchive and
//   CheckedXmlIArchive: the library's own layouts (files written by the
//   library's archives read unchanged), with the class ids and XML end tags
//   checked where the library's compiled reader trusts them.
#ifndef KOLTA_ARCHIVESUPPORT_HH
#define KOLTA_ARCHIVESUPPORT_HH

#include "core/ArchiveFileStream.hh"
#include "core/KoltaTypes.hh"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/detail/basic_oserializer.hpp>
#include <boost/archive/detail/basic_pointer_oserializer.hpp>
#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/serialization/access.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <istream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

class ElementContainer;
class ElementContainerArray;
class UInt4Container;
class UInt4ContainerArray;

// Content that the archive library read without complaint but that no saved
// container can hold (lists out of step, unknown type codes, shared children).
class ArchiveContentError : public std::runtime_error {
public:
    explicit ArchiveContentError(const std::string& what) : std::runtime_error(what) {}
};

namespace KoltaArchive {

typedef void (*Deleter)(void*);

template <class T>
void DeleteAs(void* p) {
    delete static_cast<T*>(p);
}

// One load on the calling thread; scopes nest and share the table of objects
// created through pointers. The outermost scope frees what nobody took.
class LoadScope {
public:
    LoadScope();
    // The text archive's strings are read from this stream while the scope
    // lasts (the archive gives no access to its own).
    explicit LoadScope(std::istream* textStream);
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    std::istream* _savedStream;
};

// Called by the archive library's construction hook of the pointer types.
void RegisterFresh(void* p, Deleter d);
// True when p was created by this load as a d-type object and not yet taken;
// it is taken then.
bool Claim(void* p, Deleter d);
std::istream* TextStream();

// The archive library trusts the length of its own signature string; these
// refuse a stream whose first length is not the signature's before the
// archive reads it, and leave the stream where it was.
void CheckSignatureLength(std::istream& in, const boost::archive::binary_iarchive*);
void CheckSignatureLength(std::istream& in, const boost::archive::text_iarchive*);
inline void CheckSignatureLength(std::istream&, const boost::archive::xml_iarchive*) {}
class CheckedBinaryIArchive;
class CheckedTextIArchive;
class CheckedXmlIArchive;
inline void CheckSignatureLength(std::istream& in, const CheckedBinaryIArchive*) {
    CheckSignatureLength(in, static_cast<const boost::archive::binary_iarchive*>(nullptr));
}
inline void CheckSignatureLength(std::istream& in, const CheckedTextIArchive*) {
    CheckSignatureLength(in, static_cast<const boost::archive::text_iarchive*>(nullptr));
}
inline void CheckSignatureLength(std::istream&, const CheckedXmlIArchive*) {}

template <class T>
struct ClaimedPointee : std::false_type {};
template <> struct ClaimedPointee<ElementContainer> : std::true_type {};
template <> struct ClaimedPointee<ElementContainerArray> : std::true_type {};
template <> struct ClaimedPointee<UInt4Container> : std::true_type {};
template <> struct ClaimedPointee<UInt4ContainerArray> : std::true_type {};
template <> struct ClaimedPointee<std::vector<UInt4> > : std::true_type {};
template <> struct ClaimedPointee<std::vector<Double> > : std::true_type {};

// Children of the list containers may be empty slots; stored vectors may not.
template <class T>
struct NullAllowed : std::true_type {};
template <> struct NullAllowed<std::vector<UInt4> > : std::false_type {};
template <> struct NullAllowed<std::vector<Double> > : std::false_type {};

template <class T>
void ConstructFresh(T* t) {
    ::new (t) T();
    RegisterFresh(t, &DeleteAs<T>);
}

// Smallest first allocation of a vector or string whose length is read from
// the input; beyond it storage doubles only as the data arrive.
const std::size_t FIRST_CHUNK_BYTES = 1 << 20;

// Vectors of at least this many numbers may be filled on a file buffer's
// second thread; below it handing one over costs more than copying it.
const std::size_t DEFER_MIN_ELEMENTS = 256;

// Stack block through which vectors of numbers are read when they are not
// taken from a file buffer.
const std::size_t SCRATCH_BYTES = 16 * 1024;

inline std::size_t NextChunk(std::size_t done, std::size_t total, std::size_t elementSize) {
    std::size_t first = std::max<std::size_t>(1, FIRST_CHUNK_BYTES / elementSize);
    return std::min(total - done, std::max(done, first));
}

// Appends up to `most` elements straight from the reader's file buffer, if
// it reads through one, never more than the vector has room for; the number
// appended (0: read another way).
template <class Archive, class U, class A>
std::size_t AppendBuffered(Archive& ar, std::vector<U, A>& t, std::size_t most) {
    if constexpr (std::is_same<Archive, CheckedBinaryIArchive>::value && std::is_trivially_copyable<U>::value) {
        BlockFileInBuf* b = ar.Block();
        if (b == nullptr) return 0;
        const std::size_t k = std::min({most, b->Ready() / sizeof(U), t.capacity() - t.size()});
        if (k == 0) return 0;
        AppendBytes(t, b->Next(), k);
        b->Take(k * sizeof(U));
        return k;
    } else {
        return 0;
    }
}

template <class Archive, class U, class A>
void LoadVectorOf(Archive& ar, std::vector<U, A>& t, std::true_type /* contiguous block */) {
    boost::serialization::collection_size_type count(t.size());
    ar >> BOOST_SERIALIZATION_NVP(count);
    unsigned int item_version = 0;
    if (BOOST_SERIALIZATION_VECTOR_VERSIONED(ar.get_library_version())) ar >> BOOST_SERIALIZATION_NVP(item_version);
    const std::size_t n = count;
    t.clear();
    if constexpr (std::is_same<Archive, CheckedBinaryIArchive>::value && std::is_same<U, double>::value &&
                  std::is_same<A, std::allocator<double> >::value) {
        if (n >= DEFER_MIN_ELEMENTS && ar.MayDefer(&t)) {
            BlockFileInBuf* b = ar.Block();
            if (b->Ready() / sizeof(U) >= n) {
                // The storage is made here, from this thread's heap, which
                // the next load finds again; only the copy is handed over.
                t.reserve(n);
                b->Defer(&t, n);
                return;
            }
        }
    }
    // Appended as the data arrive: resizing first would zero every element
    // only to overwrite it. The first reservation
    // is capped as for every stored length; beyond it the vector grows as
    // the data arrive.
    t.reserve(std::min(n, std::max<std::size_t>(1, FIRST_CHUNK_BYTES / sizeof(U))));
    const std::size_t blockElements = std::max<std::size_t>(1, SCRATCH_BYTES / sizeof(U));
    U block[SCRATCH_BYTES / sizeof(U) > 0 ? SCRATCH_BYTES / sizeof(U) : 1];
    std::size_t done = 0;
    while (done < n) {
        if (t.size() == t.capacity()) {
            // Doubling, as the vector itself would, but never past the
            // stored length.
            t.reserve(std::min(n, 2 * t.capacity()));
        }
        // Straight from the file buffer where the reader has one; an element
        // split over two fills of the buffer, or any other reader, goes
        // through the stack block.
        const std::size_t taken = AppendBuffered(ar, t, n - done);
        if (taken > 0) {
            done += taken;
            continue;
        }
        const std::size_t step = std::min(n - done, blockElements);
        ar >> boost::serialization::make_array<U, boost::serialization::collection_size_type>(block, boost::serialization::collection_size_type(step));
        t.insert(t.end(), block, block + step);
        done += step;
    }
}

template <class Archive, class U, class A>
void LoadVectorOf(Archive& ar, std::vector<U, A>& t, std::false_type /* item by item */) {
    const boost::serialization::library_version_type library_version(ar.get_library_version());
    boost::serialization::item_version_type item_version(0);
    boost::serialization::collection_size_type count;
    ar >> BOOST_SERIALIZATION_NVP(count);
    if (boost::serialization::library_version_type(3) < library_version) ar >> BOOST_SERIALIZATION_NVP(item_version);
    std::size_t n = count;
    t.clear();
    t.reserve(std::min<std::size_t>(n, FIRST_CHUNK_BYTES / sizeof(U)));
    while (n-- > 0) {
        t.emplace_back();
        ar >> boost::serialization::make_nvp("item", t.back());
    }
}

// Pointer slots: each pointee must be this load's own new object.
template <class Archive, class U, class A>
void LoadPointerVector(Archive& ar, std::vector<U*, A>& t) {
    LoadScope scope;
    const boost::serialization::library_version_type library_version(ar.get_library_version());
    boost::serialization::item_version_type item_version(0);
    boost::serialization::collection_size_type count;
    ar >> BOOST_SERIALIZATION_NVP(count);
    if (boost::serialization::library_version_type(3) < library_version) ar >> BOOST_SERIALIZATION_NVP(item_version);
    std::size_t n = count;
    t.clear();
    t.reserve(std::min<std::size_t>(n, 4096));
    while (n-- > 0) {
        t.push_back(nullptr);
        try {
            if constexpr (std::is_same<Archive, CheckedBinaryIArchive>::value &&
                          std::is_same<U, ElementContainer>::value) {
                typename Archive::DeferIn children(ar);
                ar >> boost::serialization::make_nvp("item", t.back());
            } else {
                ar >> boost::serialization::make_nvp("item", t.back());
            }
        } catch (...) {
            if (t.back() != nullptr && !Claim(t.back(), &DeleteAs<U>)) t.back() = nullptr;
            throw;
        }
        if (t.back() == nullptr) {
            if (NullAllowed<U>::value) continue;
            t.pop_back();
            throw ArchiveContentError("archive holds an empty slot where an object was expected");
        }
        if (!Claim(t.back(), &DeleteAs<U>)) {
            t.back() = nullptr;
            t.pop_back();
            throw ArchiveContentError("archive refers a slot to an object that is not its own");
        }
    }
}

template <class Archive, class U, class A>
void LoadVector(Archive& ar, std::vector<U, A>& t) {
    typedef typename boost::serialization::use_array_optimization<Archive>::template apply<
        typename std::remove_const<U>::type>::type optimized;
    LoadVectorOf(ar, t, std::integral_constant<bool, optimized::value>());
}

template <class Archive, class U, class A>
void LoadVector(Archive& ar, std::vector<U*, A>& t) {
    if (ClaimedPointee<U>::value) {
        LoadPointerVector(ar, t);
    } else {
        LoadVectorOf(ar, t, std::false_type());
    }
}

// A string whose stored length is checked against the data, not trusted.
template <class Archive>
void LoadStringChunked(Archive& ar, std::string& s, std::size_t n, std::istream* in) {
    s.clear();
    std::size_t done = 0;
    while (done < n) {
        std::size_t step = NextChunk(done, n, 1);
        s.resize(done + step);
        if (in != nullptr) {
            in->read(&s[done], static_cast<std::streamsize>(step));
            if (static_cast<std::size_t>(in->gcount()) != step)
                boost::serialization::throw_exception(
                    boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
        } else {
            ar.load_binary(&s[done], step);
        }
        done += step;
    }
}

// A small number per serializer type, handed out on first use, under which
// an archive keeps what it learnt of that class in a flat array: one load
// per member instead of a probe of an address set. (A type used from two
// libraries may get two numbers; each caches the same fact.)
std::size_t NextTypeSlot();
template <class S>
inline std::size_t TypeSlot() {
    static const std::size_t slot = NextTypeSlot();
    return slot;
}

// Flags by type number, all clear at first.
class SlotFlags {
public:
    bool Has(std::size_t slot) const { return slot < _flags.size() && _flags[slot] != 0; }
    void Set(std::size_t slot) {
        if (slot >= _flags.size()) _flags.resize(std::max<std::size_t>(slot + 1, 64), 0);
        _flags[slot] = 1;
    }

private:
    std::vector<unsigned char> _flags;
};

// Addresses with a test in constant time: the few dozen classes of an
// archive, asked about for every object read or written.
class AddressSet {
public:
    AddressSet() : _slots(64, nullptr), _count(0) {}
    bool Has(const void* p) const {
        const std::size_t mask = _slots.size() - 1;
        for (std::size_t i = _Hash(p) & mask;; i = (i + 1) & mask) {
            if (_slots[i] == p) return true;
            if (_slots[i] == nullptr) return false;
        }
    }
    void Add(const void* p) {
        if (p == nullptr || Has(p)) return;
        if (2 * (_count + 1) > _slots.size()) {
            std::vector<const void*> old(2 * _slots.size(), nullptr);
            old.swap(_slots);
            _count = 0;
            for (const void* q : old)
                if (q != nullptr) _Put(q);
        }
        _Put(p);
    }

private:
    static std::size_t _Hash(const void* p) {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 32);
    }
    void _Put(const void* p) {
        const std::size_t mask = _slots.size() - 1;
        std::size_t i = _Hash(p) & mask;
        while (_slots[i] != nullptr) i = (i + 1) & mask;
        _slots[i] = p;
        ++_count;
    }
    std::vector<const void*> _slots;
    std::size_t _count;
};

// The archive library's class table is indexed by class ids read from the
// file without a range check, so a damaged pointer entry reads or writes
// outside it. The readers below keep their own copy of the table, in the
// library's order, and refuse every class id that is not the slot's own
// class (already listed, or the next new entry) before the library sees it.
class ClassIdGuard {
protected:
    typedef boost::archive::detail::basic_iserializer Serializer;
    typedef boost::archive::detail::basic_pointer_iserializer PointerSerializer;

    ClassIdGuard() : _expected(nullptr), _inPointer(false) {}
    // The class was already read by this archive (by address: no names).
    bool _Known(const Serializer& s) const { return _known.Has(&s); }
    // Every object load registers its class first.
    void _NoteObject(const Serializer& s);
    // The next class id read belongs to a pointer of this declared class.
    void _BeginPointer(const PointerSerializer* p) {
        _expected = p == nullptr ? nullptr : &p->get_basic_serializer();
        _inPointer = true;
    }
    void _CheckClassId(const boost::archive::class_id_type& cid);

private:
    int _Find(const Serializer& s) const;
    void _Add(const Serializer* s) {
        _classes.push_back(s);
        _known.Add(s);
    }
    std::vector<const Serializer*> _classes;
    AddressSet _known;
    const Serializer* _expected;
    bool _inPointer;
};

// Binary reader: the archive library's layout, with the class id guard and
// strings grown with the data.
//
// The library looks every object's class up in a table ordered by type name
// before reading it; for the few dozen small objects of each spectrum (two
// headers of seven tables) that look-up and the casts around it cost more
// than the numbers themselves. Once the class of an object has been read
// once, and as long as the file tracks no class and gives every class
// version 0 (true of every file this suite writes), the object's content is
// read at once, exactly as the library would read it. Pointers, and files
// that track objects, always go the library's way.
class CheckedBinaryIArchive
    : public boost::archive::binary_iarchive_impl<CheckedBinaryIArchive, std::istream::char_type,
                                                  std::istream::traits_type>,
      private ClassIdGuard {
    typedef boost::archive::binary_iarchive_impl<CheckedBinaryIArchive, std::istream::char_type,
                                                 std::istream::traits_type>
        Base;

public:
    explicit CheckedBinaryIArchive(std::istream& is, unsigned int flags = 0)
        : Base(is, flags), _block(dynamic_cast<BlockFileInBuf*>(is.rdbuf())), _pointee(false), _plain(true),
          _versionKnown(false), _deferDepth(0), _deferTarget(nullptr) {
        init(flags);
        _version = Base::get_library_version();
        _versionKnown = true;
    }

    // The file's library version, fixed once its header is read; asked for
    // every collection, and a call into the library each time.
    boost::serialization::library_version_type get_library_version() const {
        return _versionKnown ? _version : Base::get_library_version();
    }
    // The file buffer read through, when it is one whose bytes can be taken
    // in place; null otherwise.
    BlockFileInBuf* Block() const { return _block; }

    void load_object(void* t, const Serializer& s) {
        try {
            if (!_pointee && Direct(s)) {
                s.load_object_data(*this, t, 0);
                return;
            }
            _pointee = false;
            _NoteObject(s);
            Base::load_object(t, s);
        } catch (...) {
            // An object that fails is freed on the way out; vectors of it
            // may still be being filled on the buffer's second thread.
            if (_block != nullptr) _block->Settle();
            throw;
        }
    }

    // Vectors of the spectra of a list of children may be filled on the
    // file buffer's second thread (BlockFileInBuf::Defer): each child is an
    // object of this load's own, freshly made on the heap, which nothing
    // copies, moves or frees before the load ends or fails. `DeferIn`
    // marks the loading of such a child, `DeferTo` the one vector at a
    // time that may be handed over.
    class DeferIn {
    public:
        explicit DeferIn(CheckedBinaryIArchive& ar) : _ar(ar) { ++_ar._deferDepth; }
        ~DeferIn() {
            if (--_ar._deferDepth == 0) _ar._deferTarget = nullptr;
        }
        DeferIn(const DeferIn&) = delete;
        DeferIn& operator=(const DeferIn&) = delete;

    private:
        CheckedBinaryIArchive& _ar;
    };
    void DeferTo(const void* t) { _deferTarget = t; }
    bool MayDefer(const void* t) const {
        return _deferDepth > 0 && t == _deferTarget && _block != nullptr && _block->Deferring();
    }
    const PointerSerializer* load_pointer(void*& t, const PointerSerializer* p,
                                          const PointerSerializer* (*finder)(
                                              const boost::serialization::extended_type_info&)) {
        _BeginPointer(p);
        // The first object loaded from here on is the pointee, which the
        // library must read itself.
        _pointee = true;
        try {
            const PointerSerializer* r = Base::load_pointer(t, p, finder);
            _pointee = false;
            return r;
        } catch (...) {
            _pointee = false;
            throw;
        }
    }

    using Base::load;
    // Numbers and the archive's own counts, as the library reads them (their
    // bytes as they stand), taken straight from the file buffer when they lie
    // in it whole: a spectrum's two headers are about a hundred such items.
    template <class T>
    void load(T& t) {
        _Read<sizeof(T)>(&t);
    }
    // A string in the library's layout (length, then the bytes), grown with
    // the data when it is longer than what is buffered.
    void load(std::string& s) {
        std::size_t n = 0;
        _Read<sizeof(n)>(&n);
        const char* p = _block != nullptr ? _block->Buffered(n) : nullptr;
        if (p != nullptr) {
            s.assign(p, n);
            _block->Take(n);
            return;
        }
        _LoadLongString(s, n);
    }
    template <class T>
    void load_override(T& t) {
        Base::load_override(t);
    }
    // The two counts of every collection, read as the library reads them for
    // the file's version (without asking the library for that version).
    void load_override(boost::serialization::collection_size_type& t) {
        if (boost::serialization::library_version_type(5) < get_library_version())
            load(t);
        else
            Base::load_override(t);
    }
    void load_override(boost::serialization::item_version_type& t) {
        if (boost::serialization::library_version_type(6) < get_library_version())
            load(t);
        else
            Base::load_override(t);
    }
    void load_override(boost::archive::class_id_type& t) {
        Base::load_override(t);
        _CheckClassId(t);
    }
    void load_override(boost::archive::tracking_type& t) {
        Base::load_override(t);
        // The flag is a file byte taken as it stands: a damaged file can
        // leave any value in it, which is no valid bool until normalised.
        static_assert(sizeof(t) == 1, "tracking flag is one byte");
        unsigned char raw = 0;
        std::memcpy(&raw, static_cast<void*>(&t), 1);
        t = boost::archive::tracking_type(raw != 0);
        if (raw != 0) _plain = false;
    }
    void load_override(boost::archive::version_type& t) {
        Base::load_override(t);
        if (static_cast<boost::uint_least32_t>(t) != 0) _plain = false;
    }

    // An object of this class may be read in place (see above). A class
    // that writes its class information once passed stays passed (its
    // serializer is a constant): it is remembered, so that each later object
    // costs one look-up instead of two virtual calls and a look-up.
    bool Direct(const Serializer& s) {
        if (!_plain) return false;
        if (_direct.Has(&s)) return true;
        if (!((s.class_info() || !s.tracking(get_flags())) && _Known(s))) return false;
        if (s.class_info()) _direct.Add(&s);
        return true;
    }
    // The same for the serializer type numbered `slot` (TypeSlot), whose
    // serializer the caller fetches only when this answers false. Every part
    // of the test but the file's plainness stays true once true: the
    // serializer is a constant, the flags are fixed, the class table only
    // grows.
    bool DirectSlot(std::size_t slot) const { return _plain && _directSlots.Has(slot); }
    bool Direct(const Serializer& s, std::size_t slot) {
        if (!Direct(s)) return false;
        _directSlots.Set(slot);
        return true;
    }

private:
    // Of a size known here, so that the copy is a move of a register, not a
    // call: a spectrum's headers are about a hundred such items.
    template <std::size_t n>
    void _Read(void* p) {
        const char* b = _block != nullptr ? _block->Buffered(n) : nullptr;
        if (b != nullptr) {
            std::memcpy(p, b, n);
            _block->Take(n);
            return;
        }
        load_binary(p, n);
    }
    void _LoadLongString(std::string& s, std::size_t n);

    BlockFileInBuf* _block;
    bool _pointee;
    bool _plain;
    bool _versionKnown;
    int _deferDepth;
    const void* _deferTarget;
    boost::serialization::library_version_type _version;
    AddressSet _direct;
    SlotFlags _directSlots;
};

// Text reader: as the binary one.
class CheckedTextIArchive : public boost::archive::text_iarchive_impl<CheckedTextIArchive>, private ClassIdGuard {
    typedef boost::archive::text_iarchive_impl<CheckedTextIArchive> Base;

public:
    explicit CheckedTextIArchive(std::istream& is, unsigned int flags = 0) : Base(is, flags) {
        if (0 == (flags & boost::archive::no_header)) init();
    }

    void load_object(void* t, const Serializer& s) {
        _NoteObject(s);
        Base::load_object(t, s);
    }
    const PointerSerializer* load_pointer(void*& t, const PointerSerializer* p,
                                          const PointerSerializer* (*finder)(
                                              const boost::serialization::extended_type_info&)) {
        _BeginPointer(p);
        return Base::load_pointer(t, p, finder);
    }

    using Base::load;
    void load(std::string& s);
    template <class T>
    void load_override(T& t) {
        Base::load_override(t);
    }
    void load_override(boost::archive::class_id_type& t) {
        Base::load_override(t);
        _CheckClassId(t);
    }
};

// XML reader: the class id guard, and end tags compared with the expected
// name without reading past either (the library indexes the expected name
// by the length of the name found in the file).
class CheckedXmlIArchive : public boost::archive::xml_iarchive_impl<CheckedXmlIArchive>, private ClassIdGuard {
    typedef boost::archive::xml_iarchive_impl<CheckedXmlIArchive> Base;

public:
    explicit CheckedXmlIArchive(std::istream& is, unsigned int flags = 0) : Base(is, flags), _depth(0) {
        if (0 == (flags & boost::archive::no_header)) init();
    }

    void load_object(void* t, const Serializer& s) {
        _NoteObject(s);
        Base::load_object(t, s);
    }
    const PointerSerializer* load_pointer(void*& t, const PointerSerializer* p,
                                          const PointerSerializer* (*finder)(
                                              const boost::serialization::extended_type_info&)) {
        _BeginPointer(p);
        return Base::load_pointer(t, p, finder);
    }

    void load_start(const char* name);
    void load_end(const char* name);
    template <class T>
    void load_override(T& t) {
        Base::load_override(t);
    }
    void load_override(boost::archive::class_id_type& t) {
        Base::load_override(t);
        _CheckClassId(t);
    }

private:
    unsigned int _depth;
};

// Binary writer: the archive library's layout, byte for byte. An object of
// a class whose description this archive already wrote, and which is not
// tracked, goes straight to its content, as the library itself would write
// it, without the library's per-object look-up by type name.
class LeanBinaryOArchive
    : public boost::archive::binary_oarchive_impl<LeanBinaryOArchive, std::ostream::char_type,
                                                  std::ostream::traits_type> {
    typedef boost::archive::binary_oarchive_impl<LeanBinaryOArchive, std::ostream::char_type,
                                                 std::ostream::traits_type>
        Base;
    typedef boost::archive::detail::basic_oserializer Serializer;
    typedef boost::archive::detail::basic_pointer_oserializer PointerSerializer;

public:
    explicit LeanBinaryOArchive(std::ostream& os, unsigned int flags = 0) : Base(os, flags), _pointee(false) {
        init(flags);
    }

    // An object of this class may be written in place (see above).
    bool Direct(const Serializer& s) const { return _known.Has(&s); }
    // The same for the serializer type numbered `slot` (see the reader).
    bool DirectSlot(std::size_t slot) const { return _knownSlots.Has(slot); }
    bool Direct(const Serializer& s, std::size_t slot) {
        if (!_known.Has(&s)) return false;
        _knownSlots.Set(slot);
        return true;
    }

    void save_object(const void* x, const Serializer& s) {
        if (!_pointee && Direct(s)) {
            s.save_object_data(*this, x);
            return;
        }
        _pointee = false;
        Base::save_object(x, s);
        if (!s.tracking(get_flags())) _known.Add(&s);
    }
    void save_pointer(const void* t, const PointerSerializer* p) {
        // The first object saved from here on is the pointee, whose class the
        // library describes itself.
        _pointee = true;
        try {
            Base::save_pointer(t, p);
        } catch (...) {
            _pointee = false;
            throw;
        }
        _pointee = false;
    }

private:
    bool _pointee;
    // Untracked classes whose description is in the archive.
    AddressSet _known;
    SlotFlags _knownSlots;
};

// The archive a reader named after the library's archive actually uses.
template <class A>
struct Checked {
    typedef A type;
};
template <> struct Checked<boost::archive::binary_iarchive> { typedef CheckedBinaryIArchive type; };
template <> struct Checked<boost::archive::text_iarchive> { typedef CheckedTextIArchive type; };
template <> struct Checked<boost::archive::xml_iarchive> { typedef CheckedXmlIArchive type; };
// And the archive a writer named after the library's archive uses.
template <class A>
struct Lean {
    typedef A type;
};
template <> struct Lean<boost::archive::binary_oarchive> { typedef LeanBinaryOArchive type; };

// Members that the archive library itself reads and writes in place, with
// no class information and never tracked (the suite's value vectors): the
// library calls their serialize at once, and so do the two binary archives,
// without asking whether the class was described, which it never is.
template <class T>
struct LibraryInPlace
    : std::integral_constant<bool, boost::serialization::implementation_level<T>::value ==
                                           boost::serialization::object_serializable &&
                                       boost::serialization::tracking_level<T>::value ==
                                           boost::serialization::track_never> {};

// A member of a class in a serialize member. The suite's two binary archives
// read or write a member of a class they already described in place, sparing
// the library's virtual call and cast per object; other archives go the
// library's way. Strings and numbers are not members in this sense: they are
// written with the archive's own operators.
template <class Archive, class T>
inline void Member(Archive& ar, const char* name, T& x) {
    ar& boost::serialization::make_nvp(name, x);
}
template <class T>
inline void Member(CheckedBinaryIArchive& ar, const char* name, T& x) {
    if constexpr (LibraryInPlace<T>::value) {
        boost::serialization::serialize_adl(ar, x, boost::serialization::version<T>::value);
    } else {
        typedef boost::archive::detail::iserializer<CheckedBinaryIArchive, T> S;
        const std::size_t slot = TypeSlot<S>();
        if (ar.DirectSlot(slot) || ar.Direct(boost::serialization::singleton<S>::get_const_instance(), slot))
            boost::serialization::serialize_adl(ar, x, 0);
        else
            ar >> boost::serialization::make_nvp(name, x);
    }
}
template <class T>
inline void Member(LeanBinaryOArchive& ar, const char* name, T& x) {
    if constexpr (LibraryInPlace<T>::value) {
        boost::serialization::serialize_adl(ar, x, boost::serialization::version<T>::value);
    } else {
        typedef boost::archive::detail::oserializer<LeanBinaryOArchive, T> S;
        const std::size_t slot = TypeSlot<S>();
        if (ar.DirectSlot(slot) || ar.Direct(boost::serialization::singleton<S>::get_const_instance(), slot))
            boost::serialization::serialize_adl(ar, x, boost::serialization::version<T>::value);
        else
            ar << boost::serialization::make_nvp(name, x);
    }
}

// Vectors read by the suite's own readers.
template <class U, class A>
inline void load(CheckedBinaryIArchive& ar, std::vector<U, A>& t, const unsigned int) {
    LoadVector(ar, t);
}
template <class U, class A>
inline void load(CheckedTextIArchive& ar, std::vector<U, A>& t, const unsigned int) {
    LoadVector(ar, t);
}
template <class U, class A>
inline void load(CheckedXmlIArchive& ar, std::vector<U, A>& t, const unsigned int) {
    LoadVector(ar, t);
}

// Tables keyed by name (a header's kinds, a spectrum's vectors) in the
// library's layout: count, item version, then each entry as a pair object.
// Once the pair's class was described, each entry's name and value are read
// into the table's own node, without the library's stacked pair, its cast
// per entry and the moves into the node. A name met twice keeps its first
// value, as the library does.
template <class V>
void LoadNamedValue(CheckedBinaryIArchive& ar, V& v) {
    if constexpr (boost::serialization::implementation_level<V>::value == boost::serialization::primitive_type)
        ar >> boost::serialization::make_nvp("second", v);
    else
        Member(ar, "second", v);
}

template <class V, class C, class A>
void LoadNamedTable(CheckedBinaryIArchive& ar, std::map<std::string, V, C, A>& s) {
    typedef typename std::map<std::string, V, C, A>::value_type Item;
    s.clear();
    const boost::serialization::library_version_type library_version(ar.get_library_version());
    boost::serialization::item_version_type item_version(0);
    boost::serialization::collection_size_type count;
    ar >> BOOST_SERIALIZATION_NVP(count);
    if (boost::serialization::library_version_type(3) < library_version) ar >> BOOST_SERIALIZATION_NVP(item_version);
    typedef boost::archive::detail::iserializer<CheckedBinaryIArchive, Item> ItemSerializer;
    const std::size_t slot = TypeSlot<ItemSerializer>();
    typename std::map<std::string, V, C, A>::iterator hint = s.begin();
    std::size_t n = count;
    while (n-- > 0) {
        if (!ar.DirectSlot(slot) &&
            !ar.Direct(boost::serialization::singleton<ItemSerializer>::get_const_instance(), slot)) {
            boost::serialization::detail::stack_construct<CheckedBinaryIArchive, Item> t(ar, item_version);
            ar >> boost::serialization::make_nvp("item", t.reference());
            typename std::map<std::string, V, C, A>::iterator result = s.insert(hint, std::move(t.reference()));
            ar.reset_object_address(&(result->second), &t.reference().second);
            hint = ++result;
            continue;
        }
        std::string key;
        ar >> boost::serialization::make_nvp("first", key);
        const std::size_t before = s.size();
        typename std::map<std::string, V, C, A>::iterator at =
            s.emplace_hint(hint, std::piecewise_construct, std::forward_as_tuple(std::move(key)), std::forward_as_tuple());
        if (s.size() != before) {
            if constexpr (std::is_same<V, std::vector<double> >::value) {
                // The node stays where it is for the life of the table.
                ar.DeferTo(&at->second);
                LoadNamedValue(ar, at->second);
                ar.DeferTo(nullptr);
            } else {
                LoadNamedValue(ar, at->second);
            }
        } else {
            V ignored = V();
            LoadNamedValue(ar, ignored);
        }
        hint = ++at;
    }
}

template <class V, class C, class A>
inline void load(CheckedBinaryIArchive& ar, std::map<std::string, V, C, A>& t, const unsigned int) {
    LoadNamedTable(ar, t);
}

}  // namespace KoltaArchive

BOOST_SERIALIZATION_REGISTER_ARCHIVE(KoltaArchive::CheckedBinaryIArchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(KoltaArchive::CheckedBinaryIArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(KoltaArchive::CheckedTextIArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(KoltaArchive::CheckedXmlIArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(KoltaArchive::LeanBinaryOArchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(KoltaArchive::LeanBinaryOArchive)

namespace boost {
namespace serialization {

// Vectors read by the three input archives of the suite.
template <class U, class A>
inline void load(boost::archive::binary_iarchive& ar, std::vector<U, A>& t, const unsigned int) {
    KoltaArchive::LoadVector(ar, t);
}
template <class U, class A>
inline void load(boost::archive::text_iarchive& ar, std::vector<U, A>& t, const unsigned int) {
    KoltaArchive::LoadVector(ar, t);
}
template <class U, class A>
inline void load(boost::archive::xml_iarchive& ar, std::vector<U, A>& t, const unsigned int) {
    KoltaArchive::LoadVector(ar, t);
}

// Pointer-stored objects register themselves as this load's own.
template <class Archive>
inline void load_construct_data(Archive&, ElementContainer* t, const unsigned int) {
    KoltaArchive::ConstructFresh(t);
}
template <class Archive>
inline void load_construct_data(Archive&, ElementContainerArray* t, const unsigned int) {
    KoltaArchive::ConstructFresh(t);
}
template <class Archive>
inline void load_construct_data(Archive&, UInt4Container* t, const unsigned int) {
    KoltaArchive::ConstructFresh(t);
}
template <class Archive>
inline void load_construct_data(Archive&, UInt4ContainerArray* t, const unsigned int) {
    KoltaArchive::ConstructFresh(t);
}
template <class Archive>
inline void load_construct_data(Archive&, std::vector<UInt4>* t, const unsigned int) {
    KoltaArchive::ConstructFresh(t);
}
template <class Archive>
inline void load_construct_data(Archive&, std::vector<Double>* t, const unsigned int) {
    KoltaArchive::ConstructFresh(t);
}

// Never tracked by address: a container freed and another built at the same
// place must not be written as a reference to the first.
#define KOLTA_TRACK_NEVER(T)                                                  \
    template <>                                                               \
    struct tracking_level<T> {                                                \
        typedef mpl::integral_c_tag tag;                                      \
        typedef mpl::int_<track_never> type;                                  \
        BOOST_STATIC_CONSTANT(int, value = tracking_level::type::value);      \
    };
KOLTA_TRACK_NEVER(ElementContainer)
KOLTA_TRACK_NEVER(ElementContainerArray)
KOLTA_TRACK_NEVER(UInt4Container)
KOLTA_TRACK_NEVER(UInt4ContainerArray)
KOLTA_TRACK_NEVER(std::vector<UInt4>)
KOLTA_TRACK_NEVER(std::vector<Double>)
#undef KOLTA_TRACK_NEVER

}  // namespace serialization

namespace archive {

// Strings of the binary and text archives, read in the same layout as the
// archive library but grown with the data.
template <>
inline void load<binary_iarchive, std::string>(binary_iarchive& ar, std::string& t) {
    std::size_t n = 0;
    ar.load_binary(&n, sizeof(n));
    KoltaArchive::LoadStringChunked(ar, t, n, nullptr);
}

template <>
inline void load<text_iarchive, std::string>(text_iarchive& ar, std::string& t) {
    std::istream* in = KoltaArchive::TextStream();
    if (in == nullptr) {
        load_access::load_primitive(ar, t);
        return;
    }
    std::size_t n = 0;
    ar >> n;
    in->get();  // the blank between length and text
    KoltaArchive::LoadStringChunked(ar, t, n, in);
}

}  // namespace archive
}  // namespace boost

#endif
