/*
 * Tests the number conversions of form streams: the 10-byte extended float layout, float text in
 * the shortest form that reads back, parsing of other spellings, and currency held as a 64-bit
 * count of ten-thousandths. Each text form is checked in both directions. One test runs under a
 * comma locale to show that the texts always use "." as the separator.
 */
#include "files/FormNumbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(FormNumbers, ExtendedBytesRoundTrip) {
  const long double values[] = {0.0L, -0.0L, 1.0L, -2.5L, 0.1L, 1e4000L, -1e-4000L,
                                std::numeric_limits<long double>::max(),
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::infinity()};
  // Negative zero, the largest value, the smallest subnormal and infinity must all come back equal
  // and with the same sign bit. EXPECT_EQ alone cannot tell the two zeros apart.
  for (long double v : values) {
    uint8_t bytes[10];
    ExtendedToBytes(v, bytes);
    long double back = ExtendedFromBytes(bytes);
    EXPECT_EQ(back, v);
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  // 0.5: mantissa with only the integer bit, exponent 0x3FFE.
  uint8_t half[10];
  ExtendedToBytes(0.5L, half);
  const uint8_t expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F};
  EXPECT_EQ(std::memcmp(half, expected, 10), 0);
  // NaN never compares equal, so it is only checked to stay NaN.
  uint8_t nan[10];
  ExtendedToBytes(std::numeric_limits<long double>::quiet_NaN(), nan);
  EXPECT_TRUE(std::isnan(ExtendedFromBytes(nan)));
}

TEST(FormNumbers, GeneralFloatText) {
  struct Case {
    long double value;
    TFloatWidth width;
    const char* text;
  } cases[] = {
      {0.5L, TFloatWidth::extended, "0.5"},
      {-12.25L, TFloatWidth::extended, "-12.25"},
      {0.0L, TFloatWidth::extended, "0"},
      {100.0L, TFloatWidth::extended, "100"},
      {1e20L, TFloatWidth::extended, "1E20"},
      {1.5e-7L, TFloatWidth::extended, "1.5E-7"},
      {0.00001L, TFloatWidth::extended, "0.00001"},
      {123456789012345.0L, TFloatWidth::extended, "123456789012345"},
      {1e15L, TFloatWidth::extended, "1E15"},
      {0.1L, TFloatWidth::extended, "0.1"},
      {1.25L, TFloatWidth::single, "1.25"},
      // 15 digits are not enough to give these values back: more are written.
      {1234567890123456.0L, TFloatWidth::extended, "1.234567890123456E15"},
      {static_cast<long double>(0.1f), TFloatWidth::single, "0.100000001490116"},
      {static_cast<long double>(0.1), TFloatWidth::doubleWidth, "0.1"},
      {static_cast<long double>(1.0 / 3.0), TFloatWidth::doubleWidth, "0.3333333333333333"},
      {std::numeric_limits<long double>::infinity(), TFloatWidth::extended, "INF"},
      {-std::numeric_limits<long double>::infinity(), TFloatWidth::extended, "-INF"},
  };
  // Texts use up to 15 significant digits when those read back exactly and more when they do not,
  // with an exponent for large or tiny values. Exact read-back is checked only for extended width;
  // narrower widths are only checked to parse.
  for (const Case& c : cases) {
    std::string text = FormFloatText(c.value, c.width);
    EXPECT_EQ(text, c.text);
    auto back = ParseFormFloat(text);
    ASSERT_TRUE(back) << text;
    if (c.width == TFloatWidth::extended) EXPECT_EQ(*back, c.value) << text;
  }
}

TEST(FormNumbers, ParseFloatAcceptsOtherSpellingsAndRefusesJunk) {
  // Leading zeros in the exponent and a leading plus sign are accepted.
  EXPECT_EQ(*ParseFormFloat("5.00000000000000000000E-0001"), 0.5L);
  EXPECT_EQ(*ParseFormFloat("+2"), 2.0L);
  // An exponent beyond the range of long double gives infinity or zero instead of a failure.
  EXPECT_EQ(*ParseFormFloat("1e99999"), std::numeric_limits<long double>::infinity());
  EXPECT_EQ(*ParseFormFloat("1e-99999"), 0.0L);
  EXPECT_TRUE(std::isnan(*ParseFormFloat("nan")));
  // Subnormal values read back as themselves, not as zero.
  for (long double tiny : {std::numeric_limits<long double>::denorm_min(), 3.16434290484312821593E-4932L}) {
    std::string text = FormFloatText(tiny, TFloatWidth::extended);
    EXPECT_EQ(ParseFormFloat(text), tiny) << text;
  }
  // A double subnormal also survives being written at double width and read back.
  EXPECT_EQ(static_cast<double>(*ParseFormFloat(FormFloatText(1e-310, TFloatWidth::doubleWidth))), 1e-310);
  // Empty text, a lone sign, a comma separator, trailing letters, a doubled sign and a missing
  // mantissa are all refused.
  for (const char* bad : {"", "-", "1,5", "1.5x", "--1", "e5"}) EXPECT_FALSE(ParseFormFloat(bad)) << bad;
}

TEST(FormNumbers, CurrencyKeepsEveryDigit) {
  struct Case {
    int64_t count;
    const char* text;
  } cases[] = {
      {0, "0"},
      {50000, "5"},
      {123456, "12.3456"},
      {-1, "-0.0001"},
      {5000, "0.5"},
      {INT64_MAX, "922337203685477.5807"},
      {INT64_MIN, "-922337203685477.5808"},
  };
  // The count is in ten-thousandths: 123456 is 12.3456, INT64_MIN is -922337203685477.5808, and
  // trailing zeros and a bare ".0" are not written.
  for (const Case& c : cases) {
    EXPECT_EQ(CurrencyText(c.count), c.text);
    EXPECT_EQ(ParseCurrency(c.text), c.count) << c.text;
  }
  // 1.23455 is 12345.5 ten-thousandths, rounded away from zero to 12346; 1.5E3 is 1500, or
  // 15,000,000 ten-thousandths.
  EXPECT_EQ(ParseCurrency("1.23455"), 12346);  // half away from zero
  EXPECT_EQ(ParseCurrency("-1.23455"), -12346);
  EXPECT_EQ(ParseCurrency("1.5E3"), 15000000);
  EXPECT_EQ(ParseCurrency(".5"), 5000);
  // One more than the largest amount overflows the 64-bit count and is refused, as are the
  // malformed texts.
  for (const char* bad : {"", "-", "922337203685477.5808", "1.2.3", "12a", "."})
    EXPECT_FALSE(ParseCurrency(bad)) << bad;
}

}  // namespace

namespace {

// The texts do not follow the user's decimal separator.
TEST(FormNumbers, CommaLocaleChangesNothing) {
  // The name is copied because the pointer setlocale returns may be overwritten by the next call.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  const char* comma = nullptr;
  for (const char* name : {"cs_CZ.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "cs_CZ.utf8", "de_DE.utf8"})
    if (std::setlocale(LC_ALL, name)) {
      comma = name;
      break;
    }
  // A failed setlocale leaves the locale unchanged, so the skip needs no restore.
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
  EXPECT_EQ(FormFloatText(0.5L, TFloatWidth::extended), "0.5");
  EXPECT_EQ(ParseFormFloat("1.25"), 1.25L);
  EXPECT_EQ(CurrencyText(12345), "1.2345");
  // Restores the saved locale so later tests run under the locale they started with.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
