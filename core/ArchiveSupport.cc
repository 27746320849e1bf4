#include "core/ArchiveSupport.hh"

#include <cctype>
#include <cstring>
#include <unordered_map>

#include <boost/archive/basic_archive.hpp>

namespace KoltaArchive {

namespace {

struct LoadState {
    int depth = 0;
    std::istream* textStream = nullptr;
    // Objects created through pointers by the running load and not yet taken.
    std::unordered_map<void*, Deleter> fresh;
};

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
    if (--s.depth > 0) return;
    std::unordered_map<void*, Deleter> orphans;
    orphans.swap(s.fresh);
    for (auto& o : orphans) o.second(o.first);
}

void RegisterFresh(void* p, Deleter d) {
    LoadState& s = State();
    if (s.depth > 0) s.fresh[p] = d;
}

bool Claim(void* p, Deleter d) {
    LoadState& s = State();
    auto it = s.fresh.find(p);
    if (it == s.fresh.end() || it->second != d) return false;
    s.fresh.erase(it);
    return true;
}

std::istream* TextStream() { return State().textStream; }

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

}  // namespace KoltaArchive
