#include "parse_int.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct ParseCase {
    const char* text;
    std::int32_t expected;
};

// The case as its test's name shows it: the text, quoted and escaped, and the number read. Without
// this the name would show the case's bytes, the text's address among them, and change with
// every build.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << (c.text == nullptr ? std::string("no text")
                              : testing::PrintToString(std::string(c.text)))
        << " reads " << c.expected;
}

class ParseIntTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseIntTest, ReadsLeadingDecimal) {
    EXPECT_EQ(prismlawn::ParseInt(GetParam().text), GetParam().expected) << GetParam().text;
}

// Out-of-range values are expected to clamp, not wrap: 2147483648 is one above the maximum and
// gives INT32_MAX. "0x10" gives 0 because reading ends at the x.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIntTest,
    ::testing::Values(ParseCase{"40", 40}, ParseCase{"-40", -40}, ParseCase{"+7", 7},
                      ParseCase{"0", 0}, ParseCase{"007", 7}, ParseCase{"  \t12", 12},
                      ParseCase{"\r\n5", 5}, ParseCase{"16,3", 16}, ParseCase{"12abc", 12},
                      ParseCase{"1 2", 1}, ParseCase{"", 0}, ParseCase{"   ", 0},
                      ParseCase{"abc", 0}, ParseCase{"-", 0}, ParseCase{"+", 0},
                      ParseCase{"--3", 0}, ParseCase{"- 3", 0}, ParseCase{"0x10", 0},
                      ParseCase{"2147483647", 2147483647}, ParseCase{"-2147483648", INT32_MIN},
                      ParseCase{"2147483648", INT32_MAX}, ParseCase{"-2147483649", INT32_MIN},
                      ParseCase{"99999999999999999999999999", INT32_MAX},
                      ParseCase{"-99999999999999999999999999", INT32_MIN}, ParseCase{nullptr, 0}));

} // namespace
