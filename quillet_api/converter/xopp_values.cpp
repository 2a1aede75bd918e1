#include <quillet_api/converter/xopp_values.h>

#include <quillet_api/helpers/data_uri.h>
#include <record_kit/color/srgb_color.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>

namespace quillet::xopp_import {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// White space as a regular expression's \s knows it; ASCII is decided inline.
inline bool isBlank(char16_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return QChar::isSpace(c);
}

// Plain decimals of up to 15 digits ("-123.45"), the form of nearly every
// coordinate, read straight from the text: the digits as an integer and the
// power of ten are both exact doubles, so one division rounds correctly, as
// from_chars would. None for anything else, which takes the general path.
template <class Char>
std::optional<double> parseShortDecimal(const Char* text, std::size_t n) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = n > 0 && text[0] == '-';
  if (n > 0 && (text[0] == '-' || text[0] == '+')) ++i;
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = -1;
  for (; i < n; ++i) {
    const Char c = text[i];
    if (c == '.' && fraction < 0) {
      fraction = 0;
    } else if (c >= '0' && c <= '9' && count < 15) {
      digits = digits * 10 + std::uint64_t(c - '0');
      ++count;
      if (fraction >= 0) ++fraction;
    } else {
      return std::nullopt;
    }
  }
  if (count == 0) return std::nullopt;
  const double value = double(digits) / kPowers[fraction < 0 ? 0 : fraction];
  return negative ? -value : value;
}

// [+-]? digits [. digits] [e [+-] digits], with digits on at least one side
// of the point. Anything else, "inf" and "nan" included, is no number: a
// stored non-finite value would make the page unwritable.
std::optional<double> parseDecimal(std::string_view token) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
  const std::size_t signEnd = i;
  std::size_t digits = 0;
  while (i < n && isDigit(token[i])) ++i, ++digits;
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && isDigit(token[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < n && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < n && isDigit(token[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // from_chars takes no "+"; a leading "-" it reads itself.
  const std::size_t start = token[0] == '+' ? signEnd : 0;
  double value = 0;
  const auto [end, error] = std::from_chars(token.data() + start, token.data() + n, value);
  if (error != std::errc() || end != token.data() + n || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> parseToken(QStringView token) {
  if (const auto value = parseShortDecimal(token.utf16(), std::size_t(token.size()))) return value;
  // The general path reads the token as ASCII; anything else is no number.
  char small[64] = {};
  std::string large;
  char* out = small;
  if (token.size() > qsizetype(sizeof small)) {
    large.resize(std::size_t(token.size()));
    out = large.data();
  }
  for (qsizetype i = 0; i < token.size(); ++i) {
    const char16_t c = token[i].unicode();
    if (c > 0x7F) return std::nullopt;
    out[i] = char(c);
  }
  return parseDecimal(std::string_view(out, std::size_t(token.size())));
}

}  // namespace

std::vector<double> numbers(const QString* text, std::size_t limit) {
  std::vector<double> result;
  if (!text) return result;
  const auto* p = reinterpret_cast<const char16_t*>(text->utf16());
  const qsizetype n = text->size();
  // Coordinates take about seven characters each.
  result.reserve(std::min(std::size_t(n / 7), limit == SIZE_MAX ? limit : limit + 1));
  qsizetype i = 0;
  while (i < n && result.size() <= limit) {
    if (isBlank(p[i])) {
      ++i;
      continue;
    }
    const qsizetype start = i;
    while (i < n && !isBlank(p[i])) ++i;
    if (auto value = parseToken(QStringView(p + start, i - start))) result.push_back(*value);
  }
  return result;
}

double number(const QString* text, double fallback) {
  if (!text) return fallback;
  return parseToken(QStringView(*text).trimmed()).value_or(fallback);
}

SRGBColor importColor(const QString* text, SRGBColor fallback) {
  if (!text) return fallback;
  static const std::pair<const char16_t*, std::uint32_t> kNames[] = {
      {u"black", 0xFF000000}, {u"blue", 0xFF0000FF},  {u"green", 0xFF00FF00},
      {u"red", 0xFFFF0000},   {u"white", 0xFFFFFFFF}, {u"yellow", 0xFFFFFF00},
  };
  const QString lower = text->toLower();
  for (const auto& [name, value] : kNames)
    if (lower == QStringView(name)) return SRGBColor(value);
  if (const auto color = SRGBColor::tryParse(*text)) return *color;
  return fallback;
}

std::optional<QByteArray> decodeEmbeddedData(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (trimmed.startsWith(QStringLiteral("data:"))) {
    const auto uri = parseDataUri(trimmed);
    if (!uri) return std::nullopt;
    return uri->data;
  }
  QByteArray compact;
  compact.reserve(trimmed.size());
  for (const QChar c : trimmed) {
    if (c.isSpace()) continue;
    // base64 is ASCII; anything else is not embedded data.
    if (c.unicode() > 0x7F) return std::nullopt;
    compact.append(char(c.unicode()));
  }
  auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(decoded.decoded);
}

QString extensionForImage(const QByteArray& bytes) {
  if (bytes.startsWith("\xFF\xD8\xFF")) return QStringLiteral("jpg");
  if (bytes.startsWith("GIF8")) return QStringLiteral("gif");
  return QStringLiteral("png");
}

bool isImage(const QByteArray& bytes) {
  return bytes.startsWith("\x89PNG\r\n\x1A\n") || bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("GIF8");
}

}  // namespace quillet::xopp_import
