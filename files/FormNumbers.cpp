/*
 * Converts between numbers and their stored and text forms. An 80-bit extended float is 10 bytes:
 * the 64-bit mantissa with an explicit integer bit, then sign and 15-bit exponent, both
 * little-endian. Float text is the shortest general-format text of at least kFormFloatDigits
 * significant digits that reads back to the same value at the chosen width. Parsing accepts only
 * decimal text read in the C locale, plus INF and NAN. Currency is an int64 count of
 * ten-thousandths, printed with at most four fraction digits and parsed exactly when there is no
 * exponent.
 */
#include "files/FormNumbers.h"

#include <clocale>
#include <charconv>
#include <cstdlib>
#include <type_traits>
#include <cmath>
#include <cstring>
#include <limits>

#include "util/BoundedReader.h"

namespace {

// A stored exponent of 16383 with mantissa 0x8000000000000000 is 1.0, because value = mantissa *
// 2^(exponent - bias - 63).
constexpr int kExtendedBias = 16383;
constexpr int kExtendedMaxExponent = 0x7FFF;

bool sameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

// The text of value with exactly `digits` significant digits in the general format.
std::string generalText(long double value, int digits) {
  char buffer[128];
  // Scientific with digits - 1 places after the point gives exactly `digits` significant digits;
  // 0.1 at 3 digits is "1.00e-01", so mantissa "100", exponent -1, then trimmed to "1".
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, digits - 1);
  std::string_view text(buffer, size_t(result.ptr - buffer));
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  size_t e = text.find('e');
  std::string mantissa;
  for (char c : text.substr(0, e))
    if (c != '.') mantissa += c;
  int exponent = 0;
  std::string_view exponentText = text.substr(e + 1);
  if (!exponentText.empty() && exponentText[0] == '+') exponentText.remove_prefix(1);
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  // Zero has no sign in the text: "-0" would read back as the integer 0 anyway.
  if (mantissa == "0") return "0";
  std::string out = negative ? "-" : "";
  // With mantissa "15": exponent 2 gives "150", exponent 0 gives "1.5", exponent -3 gives
  // "0.0015".
  if (exponent < kFormFloatDigits && exponent >= -5) {
    if (exponent >= 0) {
      if (mantissa.size() <= size_t(exponent) + 1) {
        out += mantissa;
        out.append(size_t(exponent) + 1 - mantissa.size(), '0');
      } else {
        out.append(mantissa, 0, size_t(exponent) + 1);
        out += '.';
        out.append(mantissa, size_t(exponent) + 1);
      }
    } else {
      out += "0.";
      out.append(size_t(-exponent - 1), '0');
      out += mantissa;
    }
    return out;
  }
  // Outside that range a single leading digit and an exponent are used; mantissa "15" with
  // exponent -7 gives "1.5E-7".
  out += mantissa[0];
  if (mantissa.size() > 1) {
    out += '.';
    out.append(mantissa, 1);
  }
  out += 'E';
  out += std::to_string(exponent);
  return out;
}

// The C locale, so that "." is the decimal point whatever the user's settings.
locale_t cLocale() {
  // Made once on first call and kept for the life of the process; the *_l functions below read
  // with it.
  static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

// Reads the whole text as a number of type T: none unless every character was
// taken. A result beyond the range reads as infinity or zero, and subnormal
// values keep their value (the C library reports both as range errors).
template <class T>
std::optional<T> readNumber(std::string_view text) {
  std::string copy(text);
  char* end = nullptr;
  T value;
  if constexpr (std::is_same_v<T, float>) value = strtof_l(copy.c_str(), &end, cLocale());
  else if constexpr (std::is_same_v<T, double>) value = strtod_l(copy.c_str(), &end, cLocale());
  else value = strtold_l(copy.c_str(), &end, cLocale());
  // An empty text fails, and so does any text with characters left after the number, such as "1x".
  if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

// True only when the whole text parses at type T and compares equal to value.
template <class T>
bool readsBack(std::string_view text, T value) {
  auto back = readNumber<T>(text);
  return back && *back == value;
}

}  // namespace

// Bytes 0 to 7 are the mantissa, bytes 8 and 9 the sign bit and the exponent.
long double ExtendedFromBytes(const uint8_t* bytes) {
  uint64_t mantissa = TBoundedReader::Load64(bytes);
  uint16_t signExponent = TBoundedReader::Load16(bytes + 8);
  bool negative = signExponent & 0x8000;
  int exponent = signExponent & 0x7FFF;
  long double value;
  if (exponent == kExtendedMaxExponent) {
    // The integer bit is ignored: an all-zero fraction is infinity, anything else NaN.
    value = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                 : std::numeric_limits<long double>::quiet_NaN();
  } else {
    // Denormals use the exponent of the smallest normal number.
    int scale = (exponent == 0 ? 1 : exponent) - kExtendedBias - 63;
    // Exponent 16384 with mantissa 0xC000000000000000 (3 * 2^62) gives scale -62 and the value 3.
    value = std::ldexp(static_cast<long double>(mantissa), scale);
  }
  return negative ? -value : value;
}

void ExtendedToBytes(long double value, uint8_t* bytes) {
  bool negative = std::signbit(value);
  value = std::fabs(value);
  uint64_t mantissa = 0;
  int exponent = 0;
  // The sign is taken from signbit before this, so a negative NaN or -0 keeps its sign bit.
  if (std::isnan(value)) {
    exponent = kExtendedMaxExponent;
    mantissa = 0xC000000000000000ull;
  } else if (std::isinf(value)) {
    exponent = kExtendedMaxExponent;
    mantissa = 0x8000000000000000ull;
  } else if (value != 0) {
    int binaryExponent = 0;
    long double fraction = std::frexp(value, &binaryExponent);  // value = fraction * 2^e, fraction in [0.5, 1)
    // frexp puts value in [2^(e-1), 2^e), so the stored exponent is e - 1 plus the bias; 3.0 gives
    // 0.75 and e = 2, so exponent 16384.
    exponent = binaryExponent - 1 + kExtendedBias;
    // Too large for the format: stored as infinity.
    if (exponent >= kExtendedMaxExponent) {
      exponent = kExtendedMaxExponent;
      mantissa = 0x8000000000000000ull;
    } else if (exponent <= 0) {
      // Subnormal: the inverse of the reader's scale with exponent 1, value * 2^(bias + 62).
      mantissa = static_cast<uint64_t>(std::ldexp(value, kExtendedBias + 62));
      exponent = 0;
    } else {
      // fraction in [0.5, 1) times 2^64 lies in [2^63, 2^64), so the integer bit is set and the
      // result fits; 0.75 gives 0xC000000000000000.
      mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    }
  }
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(mantissa >> (8 * i));
  uint16_t signExponent = uint16_t(exponent | (negative ? 0x8000 : 0));
  bytes[8] = uint8_t(signExponent);
  bytes[9] = uint8_t(signExponent >> 8);
}

// Tries more digits, one at a time, up to the width's max_digits10. The first text that reads back
// equal is returned, and otherwise the last one tried.
std::string FormFloatText(long double value, TFloatWidth width) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  int most = width == TFloatWidth::single ? std::numeric_limits<float>::max_digits10
             : width == TFloatWidth::doubleWidth ? std::numeric_limits<double>::max_digits10
                                                 : std::numeric_limits<long double>::max_digits10;
  std::string text;
  for (int digits = kFormFloatDigits; digits <= std::max(most, kFormFloatDigits); ++digits) {
    text = generalText(value, digits);
    // The value is compared after narrowing to the width, so a float only needs enough digits to
    // identify the float, not the long double.
    bool same = width == TFloatWidth::single        ? readsBack(text, static_cast<float>(value))
                : width == TFloatWidth::doubleWidth ? readsBack(text, static_cast<double>(value))
                                                    : readsBack(text, value);
    if (same) break;
  }
  return text;
}

// A single sign is taken here. INF and NAN match without regard to case, and NAN drops the sign.
std::optional<long double> ParseFormFloat(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (sameText(text, "INF")) return negative ? -std::numeric_limits<long double>::infinity()
                                             : std::numeric_limits<long double>::infinity();
  if (sameText(text, "NAN")) return std::numeric_limits<long double>::quiet_NaN();
  // A second sign such as "--1" is refused, and so is a bare sign.
  if (text.empty() || text[0] == '-' || text[0] == '+') return std::nullopt;
  // Only digits, a point and an exponent: the C library would also take hexadecimal and names.
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) return std::nullopt;
  // Signs inside the text, as in "1-2", pass the filter but fail here, because the reader must
  // consume every character.
  auto parsed = readNumber<long double>(text);
  if (!parsed) return std::nullopt;
  long double value = *parsed;
  return negative ? -value : value;
}

// Example: 12345 gives "1.2345", 15000 gives "1.5", 20000 gives "2".
std::string CurrencyText(int64_t tenThousandths) {
  bool negative = tenThousandths < 0;
  // The magnitude of the smallest int64 does not fit an int64; it does fit unsigned.
  uint64_t magnitude = negative ? uint64_t(0) - uint64_t(tenThousandths) : uint64_t(tenThousandths);
  std::string text = negative ? "-" : "";
  text += std::to_string(magnitude / 10000);
  uint64_t fraction = magnitude % 10000;
  if (fraction) {
    char digits[5];
    // Fills four digits from the right with leading zeros, so 10050 gives "0050", trimmed to
    // "005", which makes "1.005".
    for (int i = 3; i >= 0; --i, fraction /= 10) digits[i] = char('0' + fraction % 10);
    int length = 4;
    while (digits[length - 1] == '0') --length;
    text += '.';
    text.append(digits, size_t(length));
  }
  return text;
}

std::optional<int64_t> ParseCurrency(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // An exponent sends the text through the float reader and rounds to the nearest ten-thousandth.
  if (text.find_first_of("eE") != std::string_view::npos) {
    // An exponent: go through the float, which holds every amount of 15 digits exactly enough.
    auto value = ParseFormFloat(text);
    if (!value || std::isnan(*value)) return std::nullopt;
    long double scaled = std::round(*value * 10000.0L) * (negative ? -1 : 1);
    // This rejects infinity and amounts outside the int64 range; NaN was refused above.
    if (!(scaled >= -9223372036854775808.0L && scaled < 9223372036854775808.0L)) return std::nullopt;
    return static_cast<int64_t>(scaled);
  }
  // 128 bits keep count * 10 + digit from wrapping before the check below. The later scaling by at
  // most 10^4 also fits.
  unsigned __int128 count = 0;
  int fractionDigits = -1;  // -1 before the point
  bool anyDigit = false, roundUp = false;
  for (char c : text) {
    if (c == '.' && fractionDigits < 0) {
      fractionDigits = 0;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    anyDigit = true;
    // Digits past the fourth decimal are not added: the fifth decides rounding and later ones are
    // ignored. "1.23456" gives 12345, rounded up to 12346.
    if (fractionDigits >= 4) {
      if (fractionDigits == 4) roundUp = c >= '5';
      ++fractionDigits;
      continue;
    }
    count = count * 10 + unsigned(c - '0');
    if (count > (unsigned __int128)(1) << 64) return std::nullopt;
    if (fractionDigits >= 0) ++fractionDigits;
  }
  // "", "." and a lone sign have no digit and are refused; a second "." is refused as a non-digit.
  if (!anyDigit) return std::nullopt;
  // Scales to four decimal places: "7" becomes 70000 and "1.5" becomes 15000.
  for (int i = std::max(fractionDigits, 0); i < 4; ++i) count *= 10;
  if (roundUp) ++count;
  // A negative amount may reach 2^63, so the smallest int64 parses.
  unsigned __int128 limit = negative ? (unsigned __int128)(1) << 63 : ((unsigned __int128)(1) << 63) - 1;
  if (count > limit) return std::nullopt;
  return negative ? static_cast<int64_t>(uint64_t(0) - uint64_t(count)) : static_cast<int64_t>(uint64_t(count));
}
