#include "core/ArchiveSupport.hh"

#include <atomic>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include <boost/archive/basic_archive.hpp>
#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_iprimitive.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>
#include <boost/archive/impl/basic_binary_oprimitive.ipp>
#include <boost/archive/impl/basic_text_iarchive.ipp>
#include <boost/archive/impl/basic_xml_grammar.hpp>
#include <boost/archive/impl/basic_xml_iarchive.ipp>
#include <boost/archive/impl/text_iarchive_impl.ipp>
#include <boost/archive/impl/xml_iarchive_impl.ipp>
#include <boost/archive/xml_archive_exception.hpp>

namespace KoltaArchive {

namespace {

struct LoadState {
    int depth = 0;
    std::istream* textStream = nullptr;
    // Objects created through pointers by the running load and not yet taken:
    // one per level of nesting while a load goes well (each is taken as soon
    // as it is read), so a short list searched from the newest end, which
    // keeps its storage from one object to the next; a node per object was
    // one more allocation for every spectrum of a matrix.
    std::vector<std::pair<void*, Deleter> > fresh;
};

std::vector<std::pair<void*, Deleter> >::iterator FindFresh(LoadState& s, void* p) {
    for (auto it = s.fresh.end(); it != s.fresh.begin();) {
        --it;
        if (it->first == p) return it;
    }
    return s.fresh.end();
}

LoadState& State() {
    static thread_local LoadState state;
    return state;
}

}  // namespace

LoadScope::LoadScope() : _savedStream(State().textStream) { ++State().depth; }

LoadScope::LoadScope(std::istream* textStream) : _savedStream(State().textStream) {
    ++State().depth;
    State().textStream = textStream;
}

LoadScope::~LoadScope() {
    LoadState& s = State();
    s.textStream = _savedStream;
    if (--s.depth > 0 || s.fresh.empty()) return;
    std::vector<std::pair<void*, Deleter> > orphans;
    orphans.swap(s.fresh);
    for (auto& o : orphans) o.second(o.first);
}

void RegisterFresh(void* p, Deleter d) {
    LoadState& s = State();
    if (s.depth == 0) return;
    // An address freed and handed out again is one object, as before.
    auto it = FindFresh(s, p);
    if (it != s.fresh.end())
        it->second = d;
    else
        s.fresh.emplace_back(p, d);
}

bool Claim(void* p, Deleter d) {
    LoadState& s = State();
    auto it = FindFresh(s, p);
    if (it == s.fresh.end() || it->second != d) return false;
    s.fresh.erase(it);
    return true;
}

std::istream* TextStream() { return State().textStream; }

std::size_t NextTypeSlot() {
    static std::atomic<std::size_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

void RefuseSignature() {
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::invalid_signature));
}

}  // namespace

void CheckSignatureLength(std::istream& in, const boost::archive::binary_iarchive*) {
    if (!in) return;  // the archive reports the stream error itself
    std::streampos start = in.tellg();
    std::size_t n = 0;
    in.read(reinterpret_cast<char*>(&n), sizeof(n));
    bool whole = in.gcount() == static_cast<std::streamsize>(sizeof(n));
    in.clear();
    in.seekg(start);
    if (whole && n != std::strlen(boost::archive::BOOST_ARCHIVE_SIGNATURE())) RefuseSignature();
}

void CheckSignatureLength(std::istream& in, const boost::archive::text_iarchive*) {
    if (!in) return;
    std::streampos start = in.tellg();
    std::string digits;
    int c = in.get();
    while (c != EOF && std::isspace(c)) c = in.get();
    while (c != EOF && std::isdigit(c) && digits.size() < 20) {
        digits.push_back(static_cast<char>(c));
        c = in.get();
    }
    in.clear();
    in.seekg(start);
    if (digits.empty()) return;  // not a number: the archive refuses it
    if (digits.size() >= 20 || std::stoull(digits) != std::strlen(boost::archive::BOOST_ARCHIVE_SIGNATURE()))
        RefuseSignature();
}

namespace {

void RefuseClassId(const char* why) {
    boost::serialization::throw_exception(
        boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class, why));
}

}  // namespace

int ClassIdGuard::_Find(const Serializer& s) const {
    // Every object load asks, so the cheap address test runs over the whole
    // table before the type comparison, which compares names: on a matrix of
    // spectra that comparison alone took a tenth of the load.
    for (std::size_t i = 0; i < _classes.size(); ++i)
        if (_classes[i] == &s) return static_cast<int>(i);
    for (std::size_t i = 0; i < _classes.size(); ++i)
        if (_classes[i]->get_eti() == s.get_eti()) return static_cast<int>(i);
    return -1;
}

void ClassIdGuard::_NoteObject(const Serializer& s) {
    if (_Find(s) < 0) _Add(&s);
}

void ClassIdGuard::_CheckClassId(const boost::archive::class_id_type& cid) {
    const Serializer* expected = _expected;
    const bool inPointer = _inPointer;
    _expected = nullptr;
    _inPointer = false;
    if (!inPointer) return;
    const int id = cid;
    if (id == -1) return;  // an empty slot
    // No class of the suite is stored through a pointer to a base.
    if (expected == nullptr || expected->is_polymorphic()) RefuseClassId("pointer to a class of unknown kind");
    const int known = _Find(*expected);
    if (known >= 0 && id == known) return;
    if (known < 0 && id == static_cast<int>(_classes.size())) {
        _Add(expected);
        return;
    }
    RefuseClassId("class id out of range or of another class");
}

void CheckedBinaryIArchive::_LoadLongString(std::string& s, std::size_t n) { LoadStringChunked(*this, s, n, nullptr); }

void CheckedTextIArchive::load(std::string& s) {
    std::size_t n = 0;
    *this >> n;
    is.get();  // the blank between length and text
    LoadStringChunked(*this, s, n, &is);
}

void CheckedXmlIArchive::load_start(const char* name) {
    Base::load_start(name);
    if (name != nullptr) ++_depth;
}

void CheckedXmlIArchive::load_end(const char* name) {
    if (name == nullptr) return;
    if (!gimpl->parse_end_tag(get_is()))
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error));
    // The outermost tag is not compared, as the library does.
    if (0 == --_depth) return;
    if (0 == (get_flags() & boost::archive::no_xml_tag_checking) && gimpl->rv.object_name != name)
        boost::serialization::throw_exception(
            boost::archive::xml_archive_exception(boost::archive::xml_archive_exception::xml_archive_tag_mismatch, name));
}

}  // namespace KoltaArchive

// The library compiles its archive code only for its own archive classes.
namespace boost {
namespace archive {
template class detail::archive_serializer_map<KoltaArchive::CheckedBinaryIArchive>;
template class basic_binary_iprimitive<KoltaArchive::CheckedBinaryIArchive, std::istream::char_type,
                                       std::istream::traits_type>;
template class basic_binary_iarchive<KoltaArchive::CheckedBinaryIArchive>;
template class binary_iarchive_impl<KoltaArchive::CheckedBinaryIArchive, std::istream::char_type,
                                    std::istream::traits_type>;
template class detail::archive_serializer_map<KoltaArchive::CheckedTextIArchive>;
template class basic_text_iarchive<KoltaArchive::CheckedTextIArchive>;
template class text_iarchive_impl<KoltaArchive::CheckedTextIArchive>;
template class detail::archive_serializer_map<KoltaArchive::CheckedXmlIArchive>;
template class basic_xml_iarchive<KoltaArchive::CheckedXmlIArchive>;
template class xml_iarchive_impl<KoltaArchive::CheckedXmlIArchive>;
template class detail::archive_serializer_map<KoltaArchive::LeanBinaryOArchive>;
template class basic_binary_oprimitive<KoltaArchive::LeanBinaryOArchive, std::ostream::char_type,
                                       std::ostream::traits_type>;
template class basic_binary_oarchive<KoltaArchive::LeanBinaryOArchive>;
template class binary_oarchive_impl<KoltaArchive::LeanBinaryOArchive, std::ostream::char_type,
                                    std::ostream::traits_type>;
}  // namespace archive
}  // namespace boost
