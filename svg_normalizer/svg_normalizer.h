#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>

namespace quillet {

// The normalised SVG text, and the reasons anything in its styles could not
// be carried over and was dropped (in the order first met, each once).
struct SvgNormalizationResult {
  QString text;
  QStringList warnings;
};

// Turns the rules of an SVG document's style elements and its style
// attributes into presentation attributes of the elements they apply to,
// and drops the style elements. Anything it cannot translate exactly (an
// unsupported selector, property, value or construct) is left out with a
// warning; everything else still applies. Throws std::invalid_argument for text that is not
// well-formed XML or whose root is not an SVG "svg" element ("Expected an
// SVG root element"); text without "style" in it is returned unread.
SvgNormalizationResult normalizeSvgWithWarnings(const QString& text);

// The same behind a cache of recent results, keyed by the whole input.
class SvgNormalizer {
 public:
  static constexpr int kMaxCacheEntries = 32;
  static constexpr qsizetype kMaxCacheableLength = 262144;

  SvgNormalizationResult normalizeWithWarnings(const QString& text);
  // Calls warn once per warning, in order, and returns the text.
  QString normalize(const QString& text, const std::function<void(const QString&)>& warn);

  int cacheSize() const { return int(order_.size()); }

 private:
  // Least recently used first.
  std::list<QString> order_;
  QHash<QString, std::pair<SvgNormalizationResult, std::list<QString>::iterator>> cache_;
};

}  // namespace quillet
