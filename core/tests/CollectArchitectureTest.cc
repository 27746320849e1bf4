/*
 * Compares PutEndian with the compiler's predefined byte-order macros, expecting "big" where these
 * are absent.
 */
#include "core/CollectArchitecture.hh"

#include <gtest/gtest.h>

TEST(CollectArchitecture, TellsTheHostByteOrder) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    const std::string expected = "little";
#else
    const std::string expected = "big";
#endif
    CollectArchitecture c;
    EXPECT_EQ(c.PutEndian(), expected);
}
