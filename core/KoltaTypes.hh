// Fixed-width names used in every signature of the suite.
#ifndef KOLTA_TYPES_HH
#define KOLTA_TYPES_HH

#include <cstdint>

typedef bool Bool;
typedef char Char;
typedef unsigned char UChar;
typedef std::int16_t Int2;
typedef std::uint16_t UInt2;
typedef std::int32_t Int4;
typedef std::uint32_t UInt4;
typedef std::int64_t Int8;
typedef std::uint64_t UInt8;
typedef float Float;
typedef double Double;

#endif
