#pragma once
// Numbers of form streams and their text: the 80-bit extended float, the
// general float text (15 significant digits, "." always), and currency as an
// exact decimal of its ten-thousandths. Nothing here depends on the locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kFormFloatDigits = 15;

// The value of 10 bytes of 80-bit extended precision (little-endian).
long double ExtendedFromBytes(const uint8_t* bytes);
// The 10 bytes of value in 80-bit extended precision.
void ExtendedToBytes(long double value, uint8_t* bytes);

enum class TFloatWidth { extended, doubleWidth, single };

// The general format with 15 significant digits: fixed while the value has
// at most 15 digits before the point and is at least 0.00001, else "1.5E-7"
// style. When 15 digits do not read back to the same value of the width,
// more digits are written, up to what the width needs, so no value changes
// on its way through the text. Infinities and NaN are "INF", "-INF", "NAN".
std::string FormFloatText(long double value, TFloatWidth width);
// Reads a float text as FormFloatText writes it (any number of digits, an
// optional exponent, INF and NAN); none when the text is not a number.
std::optional<long double> ParseFormFloat(std::string_view text);

// The amount of a count of ten-thousandths with all its digits: "12.3456",
// "-0.0001", "5" (no point for whole amounts).
std::string CurrencyText(int64_t tenThousandths);
// The count of ten-thousandths of a decimal amount; digits past the fourth
// decimal round half away from zero. None when the text is not a number or
// the amount does not fit.
std::optional<int64_t> ParseCurrency(std::string_view text);
