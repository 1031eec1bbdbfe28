/*
 * Checks that Error carries its code and an empty message, also when caught as a std::exception,
 * and that TextMsg keeps its own copy of the text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "util/Error.h"

TEST(Error, CarriesCodeAndEmptyMessage) {
    zel::Error e(5);
    EXPECT_EQ(e.code(), 5);
    EXPECT_STREQ(e.what(), "");
    try {
        throw zel::Error(-7);
    } catch (const std::exception& ex) {
        EXPECT_EQ(dynamic_cast<const zel::Error&>(ex).code(), -7);
    }
}

TEST(TextMsg, CopiesOwnTheirText) {
    auto src = std::make_unique<zel::TextMsg>("hello");
    zel::TextMsg copy(*src);
    EXPECT_NE(copy.content(), src->content());
    src.reset();
    EXPECT_STREQ(copy.content(), "hello");

    // The string has 7 bytes with a zero at index 3, so content(), read as a C string, ends after
    // "abc".
    zel::TextMsg fromString(std::string("abc\0def", 7));
    EXPECT_STREQ(fromString.content(), "abc");

    zel::TextMsg assigned("x");
    assigned = copy;
    EXPECT_STREQ(assigned.content(), "hello");
}

TEST(TextMsg, EmptyTextIsOneZeroByte) {
    zel::TextMsg m(std::string(""));
    ASSERT_NE(m.content(), nullptr);
    EXPECT_EQ(std::strlen(m.content()), 0u);
}
