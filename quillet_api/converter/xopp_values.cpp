#include <quillet_api/converter/xopp_values.h>

#include <quillet_api/helpers/data_uri.h>
#include <vireo_core/color/srgb_color.h>

#include <charconv>
#include <cmath>
#include <string>

namespace quillet::xopp_import {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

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

// A token of UTF-16 text as ASCII; none when it holds anything else.
std::optional<double> parseToken(QStringView token) {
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

std::vector<double> numbers(const QString* text) {
  std::vector<double> result;
  if (!text) return result;
  const QStringView view(*text);
  const qsizetype n = view.size();
  qsizetype i = 0;
  while (i < n) {
    while (i < n && view[i].isSpace()) ++i;
    const qsizetype start = i;
    while (i < n && !view[i].isSpace()) ++i;
    if (i > start) {
      if (auto value = parseToken(view.mid(start, i - start))) result.push_back(*value);
    }
  }
  return result;
}

double number(const QString* text, double fallback) {
  if (!text) return fallback;
  return parseToken(QStringView(*text).trimmed()).value_or(fallback);
}

std::uint32_t importColor(const QString* text, std::uint32_t fallback) {
  if (!text) return fallback;
  static const std::pair<const char16_t*, std::uint32_t> kNames[] = {
      {u"black", 0xFF000000}, {u"blue", 0xFF0000FF},  {u"green", 0xFF00FF00},
      {u"red", 0xFFFF0000},   {u"white", 0xFFFFFFFF}, {u"yellow", 0xFFFFFF00},
  };
  const QString lower = text->toLower();
  for (const auto& [name, value] : kNames)
    if (lower == QStringView(name)) return value;
  if (const auto color = SRGBColor::tryParse(*text)) return color->value();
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

bool isPdf(const QByteArray& bytes) { return bytes.startsWith("%PDF"); }

bool isImage(const QByteArray& bytes) {
  return bytes.startsWith("\x89PNG\r\n\x1A\n") || bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("GIF8");
}

}  // namespace quillet::xopp_import
