/*
 * Tests for the number text helpers. LeadingNumber reads whatever number a text begins with,
 * GeneralNumber writes a double in a general form with a chosen decimal separator, SignBlank puts
 * a blank where a minus would go, and ReadPlainNumber accepts a text only when all of it is one
 * plain number. The cases sit in parameterised tables, with PrintTo overloads that name each case
 * in gtest's output.
 */
#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

namespace settings {
namespace {

// A LeadingNumber case: the input text and the double it must read.
struct LeadingCase {
  const char* text;
  double expected;
};

// Test names show the text and the number, not the bytes of the case.
void PrintTo(const LeadingCase& c, std::ostream* os) {
  *os << '"';
  // Tabs and newlines are written as escapes, so a case such as "1\t2\n3" stays on one line of
  // test output.
  for (const char* p = c.text; *p; ++p) {
    if (*p == '\t') {
      *os << "\\t";
    } else if (*p == '\n') {
      *os << "\\n";
    } else {
      *os << *p;
    }
  }
  *os << "\" reads " << c.expected;
}

class LeadingNumberTest : public ::testing::TestWithParam<LeadingCase> {};

TEST_P(LeadingNumberTest, ReadsTheNumberATextBeginsWith) {
  EXPECT_DOUBLE_EQ(LeadingNumber(GetParam().text), GetParam().expected) << '"' << GetParam().text << '"';
}

// The table shows that blanks, tabs and newlines inside a number are skipped ("1 2" reads 12).
// Reading stops at the first character that cannot continue the number ("12abc" reads 12, "1e+"
// reads 1), and a comma is never a decimal separator. &H and &O read hex and octal, and a bad
// digit gives 0 ("&o9").
INSTANTIATE_TEST_SUITE_P(
    Texts, LeadingNumberTest,
    ::testing::Values(LeadingCase{"", 0}, LeadingCase{"   ", 0}, LeadingCase{"abc", 0},
                      LeadingCase{"3", 3}, LeadingCase{" 4", 4}, LeadingCase{"2.5", 2.5},
                      LeadingCase{"1 2", 12}, LeadingCase{"1\t2\n3", 123},
                      LeadingCase{"12abc", 12}, LeadingCase{"-7", -7}, LeadingCase{"+7", 7},
                      LeadingCase{"-", 0}, LeadingCase{".", 0}, LeadingCase{"+.", 0},
                      LeadingCase{".5", 0.5}, LeadingCase{"5.", 5}, LeadingCase{"-0", 0},
                      // the point is the separator whatever the user's settings say
                      LeadingCase{"2,5", 2}, LeadingCase{"1.5.5", 1.5},
                      LeadingCase{"1e2", 100}, LeadingCase{"1E2x", 100}, LeadingCase{"1e", 1},
                      LeadingCase{"1e+", 1}, LeadingCase{"2e-1", 0.2}, LeadingCase{"1e308", 1e308},
                      LeadingCase{"&H1F", 31}, LeadingCase{"&hff", 255}, LeadingCase{"&O17", 15},
                      LeadingCase{"&o9", 0}, LeadingCase{"&HZ", 0}, LeadingCase{"&X1", 0},
                      LeadingCase{"&", 0}));

// Overflow reads as an infinity with the input's sign instead of failing, and 10000 nines must
// match strtod, so a long input is not cut short.
TEST(LeadingNumber, ANumberBeyondADoubleIsAnInfinityNotAFailure) {
  EXPECT_TRUE(std::isinf(LeadingNumber("1e999")));
  EXPECT_LT(LeadingNumber("-1e999"), 0);
  EXPECT_DOUBLE_EQ(LeadingNumber(std::string(10000, '9')), std::strtod(std::string(10000, '9').c_str(), nullptr));
}

// A GeneralNumber case: the value, the separator to write and the exact text expected.
struct GeneralCase {
  double value;
  const char* separator;
  const char* expected;
};

void PrintTo(const GeneralCase& c, std::ostream* os) {
  *os << c.value << " with '" << c.separator << "' is \"" << c.expected << '"';
}

class GeneralNumberTest : public ::testing::TestWithParam<GeneralCase> {};

TEST_P(GeneralNumberTest, WritesTheGeneralForm) {
  EXPECT_EQ(GeneralNumber(GetParam().value, GetParam().separator), GetParam().expected);
}

// The cases trace the form: at most 15 significant digits (1.0 / 3 gives fifteen 3s, and 0.1 * 3
// rounds to 0.3), -0.0 is written as 0, and 15 digits stay plain while 1e20 switches to an
// exponent with a sign and at least two digits, as in "2,5E-07".
INSTANTIATE_TEST_SUITE_P(
    Values, GeneralNumberTest,
    ::testing::Values(GeneralCase{9, ".", "9"}, GeneralCase{5, ",", "5"}, GeneralCase{0, ".", "0"},
                      GeneralCase{-0.0, ".", "0"}, GeneralCase{-12, ".", "-12"},
                      GeneralCase{7.5, ".", "7.5"}, GeneralCase{7.5, ",", "7,5"},
                      GeneralCase{0.1 * 3, ".", "0.3"}, GeneralCase{1.0 / 3, ".", "0.333333333333333"},
                      GeneralCase{2500, ".", "2500"}, GeneralCase{123456789012345, ".", "123456789012345"},
                      GeneralCase{1e20, ".", "1E+20"}, GeneralCase{2.5e-7, ",", "2,5E-07"},
                      GeneralCase{1e308, ".", "1E+308"}));

// Infinity and NaN give an empty string rather than any text.
TEST(GeneralNumber, AValueThatIsNotFiniteGivesNoText) {
  EXPECT_EQ(GeneralNumber(INFINITY, "."), "");
  EXPECT_EQ(GeneralNumber(NAN, "."), "");
}

// Zero and positive values get a blank in the sign place, and negatives keep their minus, so every
// result starts with a sign position.
TEST(SignBlank, PutsABlankInTheSignPlace) {
  EXPECT_EQ(SignBlank(4), " 4");
  EXPECT_EQ(SignBlank(0), " 0");
  EXPECT_EQ(SignBlank(300), " 300");
  EXPECT_EQ(SignBlank(-3), "-3");
}

// Unlike LeadingNumber, blanks are allowed only around the number. A blank inside it, a trailing
// letter, a comma, an unfinished exponent, an overflow to infinity or an &H prefix gives an empty
// optional.
TEST(ReadPlainNumber, TakesOnlyAWholeNumberText) {
  EXPECT_EQ(ReadPlainNumber(" 100 "), 100);
  EXPECT_EQ(ReadPlainNumber("9.5"), 9.5);
  EXPECT_EQ(ReadPlainNumber("-0"), 0);
  EXPECT_EQ(ReadPlainNumber("1e308"), 1e308);
  for (const char* bad : {"", "  ", "-", ".", "+", "abc", "12a", "1 2", "1,5", "1e", "1e999", "&H10"}) {
    EXPECT_FALSE(ReadPlainNumber(bad).has_value()) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace settings
