// Texts and ids as the wiring editors read them from files and calls,
// shared by the editor's core, its reading and its reader tables.
#ifndef VELKARIS_WIRINGINFOEDITORTEXT_HH
#define VELKARIS_WIRINGINFOEDITORTEXT_HH

#include "reduction/wiring/WiringInfoEditorBase.hh"

#include <cctype>
#include <string>

namespace wiring_text {

inline std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

inline bool HasAll(const std::string& s) {
    return s.find("All") != std::string::npos || s.find("ALL") != std::string::npos ||
           s.find("all") != std::string::npos;
}

inline bool InBound(Int8 v) { return v >= 0 && v <= static_cast<Int8>(WIRINGINFO_MAX_ID); }

}  // namespace wiring_text

#endif
