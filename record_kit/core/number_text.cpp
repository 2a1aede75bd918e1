#include <record_kit/core/number_text.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace quillet {

namespace {

// Fixed notation for a value of at most 15 significant digits between 1e-3
// and 1e15, the form of nearly every coordinate, without to_chars' general
// search. Scaled to 15 digits the value has one integer that reads back as
// it (the gaps between doubles there are below 1); every shorter decimal
// that reads back is that integer without trailing zeros, so dropping them
// gives the shortest digits, the ones to_chars finds. to_chars writes them
// in fixed notation unless the scientific form is shorter; then this gives
// null, as it does for every value outside its range or its digits.
char* formatShortFixed(double value, char* out) {
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-3 && magnitude < 1e15)) return nullptr;
  // Decimal places that bring the value into [1e14, 1e15).
  int places = 14;
  for (double bound = 10; places > 0 && magnitude >= bound; bound *= 10) --places;
  for (double bound = 1; magnitude < bound && places < 18; bound /= 10) ++places;
  double scaled = magnitude * kPowers[places];
  if (scaled >= 1e15 && places > 0) scaled = magnitude * kPowers[--places];
  if (scaled < 1e14 && places < 18) scaled = magnitude * kPowers[++places];
  const double rounded = double(std::int64_t(scaled + 0.5));
  // Both operands are exact, so this is the correctly rounded reading of the decimal.
  if (rounded / kPowers[places] != magnitude) return nullptr;
  auto m = std::uint64_t(rounded);
  while (places > 0 && m % 10 == 0) m /= 10, --places;
  char digits[20];  // least significant first
  int count = 0;
  for (; m != 0 || count == 0; m /= 10) digits[count++] = char('0' + m % 10);
  int trailingZeros = 0;
  while (trailingZeros + 1 < count && digits[trailingZeros] == '0') ++trailingZeros;
  const int significant = count - trailingZeros;
  const int exponent = count - 1 - places;
  const int scientificLength = significant + (significant > 1 ? 1 : 0) + 2 + (std::abs(exponent) >= 100 ? 3 : 2);
  const int fixedLength = (exponent >= 0 ? exponent + 1 : 1) + (places > 0 ? places + 1 : 0);
  if (scientificLength < fixedLength) return nullptr;
  if (value < 0) *out++ = '-';
  if (exponent >= 0) {
    for (int i = count - 1; i >= places; --i) *out++ = digits[i];
    if (places > 0) *out++ = '.';
  } else {
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, places - count, '0');
  }
  for (int i = std::min(places, count) - 1; i >= 0; --i) *out++ = digits[i];
  return out;
}

}  // namespace

std::string formatDouble(double value) {
  char buffer[kMaxDoubleText];
  return std::string(buffer, formatDouble(value, buffer));
}

char* formatDouble(double value, char* buffer) {
  const auto copy = [&](std::string_view text) { return std::copy(text.begin(), text.end(), buffer); };
  if (std::isnan(value)) return copy("NaN");
  if (std::isinf(value)) return copy(value > 0 ? "Infinity" : "-Infinity");
  if (char* end = formatShortFixed(value, buffer)) {
    if (std::find(buffer, end, '.') == end) end = std::copy_n(".0", 2, end);
    return end;
  }
  // The shortest form has at most 24 chars ("-2.2250738585072014e-308"), so ".0" always fits.
  char* end = std::to_chars(buffer, buffer + kMaxDoubleText - 2, value).ptr;
  char* exponent = std::find(buffer, end, 'e');
  if (exponent == end) {
    if (std::find(buffer, end, '.') == end) end = std::copy_n(".0", 2, end);
    return end;
  }
  // to_chars pads exponents to two digits ("1e-07"); drop the padding.
  char* digits = exponent + 1;
  if (digits < end && (*digits == '-' || *digits == '+')) ++digits;
  char* significant = digits;
  while (significant + 1 < end && *significant == '0') ++significant;
  return std::copy(significant, end, digits);
}

}  // namespace quillet
