#include "src/run/number_read.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "src/run/reading_test_support.h"

namespace zebscan {
namespace {

using test_support::escaped;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct NumberCase {
  std::string text;
  double value;
};

std::string blanks(std::size_t n) { return std::string(n, ' '); }

const NumberCase kNumberCases[] = {
    // No number at the start reads as 0.
    {"", 0},
    {"abc", 0},
    {":     3", 0},
    {"       ", 0},
    {"E5", 0},
    {".", 0},
    {"-", 0},
    {"--1", 0},
    {"\r7", 0},  // a carriage return is skipped only inside a number
    // Count fields: blanks before and inside the number.
    {"      3", 3},
    {"      0", 0},
    {"  1 2  ", 12},
    {"3 files", 3},
    {"12 345 files", 12345},
    {"\t\n 7", 7},
    {"1\r\n2", 12},
    // Sign and decimal point.
    {"+5", 5},
    {"-5", -5},
    {"- 5", -5},
    {"-0", 0},
    {"1.5", 1.5},
    {".5", 0.5},
    {"5.", 5},
    {"1 . 5", 1.5},
    {"1.2.3", 1.2},
    {"1-2", 1},
    {"1,000", 1},
    {"12abc", 12},
    // Exponent: E or D in either case, an optional sign, digits.
    {"1E3", 1000},
    {"1e3", 1000},
    {"1D3", 1000},
    {"1d-3", 0.001},
    {"2.5E+2", 250},
    {".5E1", 5},
    {"5.E1", 50},
    {"1 E 2", 100},
    {"1E", 1},
    {"1E+", 1},
    {"1Ex", 1},
    {"1E2.5", 100},
    {"1E400", kInfinity},
    {"-1D400", -kInfinity},
    {"1E-400", 0},
    {"0E999", 0},
    // Hexadecimal: &H, digits in either case; blanks end it.
    {"&H1F", 31},
    {"&h1f", 31},
    {"  &H10", 16},
    {"&HFFFF", 65535},
    {"&H10000", 65536},
    {"&HFFFFFFFFFFFFFFFF", 18446744073709551616.0},  // rounded to the nearest double
    {"&H", 0},
    {"&HG", 0},
    {"&H 1F", 0},
    {"&H1 F", 1},
    {"&H1FZ", 31},
    // Octal: &O, or & alone.
    {"&O17", 15},
    {"&o17", 15},
    {"&17", 15},
    {"&18", 1},
    {"&O8", 0},
    {"&O", 0},
    {"&", 0},
    {"& 17", 0},
    {"&O777777777777777777777", 9223372036854775808.0},  // 2^63 - 1, rounded
    {"-&H10", 0},
    // Only the first 128 characters are looked at.
    {blanks(127) + "5", 5},
    {blanks(128) + "5", 0},
    {blanks(126) + "12", 12},
    {blanks(127) + "12", 1},
    {"1" + std::string(127, '0'), 1e127},
    {"1" + std::string(200, '0'), 1e127},
};

TEST(NumberReadTest, ReadsTheNumberAtTheStart) {
  for (const NumberCase& c : kNumberCases) {
    EXPECT_EQ(numberRead(c.text), c.value) << "input " << escaped(c.text);
  }
}

TEST(NumberReadTest, NeverGivesNegativeZero) {
  for (const char* text : {"-0", "-", "-0.0E5", "-1E-400"}) {
    EXPECT_FALSE(std::signbit(numberRead(text))) << "input " << escaped(text);
  }
}

}  // namespace
}  // namespace zebscan
