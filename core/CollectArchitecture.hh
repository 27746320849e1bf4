// Tells the byte order of the host, for readers of raw binary files that
// swap bytes when the file's order differs. Stateless.
#ifndef KOLTA_COLLECTARCHITECTURE_HH
#define KOLTA_COLLECTARCHITECTURE_HH

#include "core/KoltaHeader.hh"

#include <string>

class CollectArchitecture {
public:
    CollectArchitecture() {}
    ~CollectArchitecture() {}

    // "little" when the least significant byte comes first, else "big".
    std::string PutEndian();
};

#endif
