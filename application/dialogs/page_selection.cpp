/*
 * Turns a typed page selection such as "1-3, 5" into sorted zero-based indices and writes indices
 * back in that form. One reader does the parsing and yields either indices or the first fault; the
 * two public functions each return one half of its result, so they cannot disagree on what is
 * valid. Text counts pages from 1, indices from 0.
 */
#include <application/dialogs/page_selection.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <set>

namespace quillet {

namespace {

// Takes decimal digits with an optional plus, or hexadecimal after a lowercase "0x": "0x10" is 16.
std::optional<qint64> pageNumber(const QString& part) {
  bool ok = false;
  qint64 value = 0;
  if (part.startsWith(QLatin1String("0x"))) {
    const QString digits = part.mid(2);
    // toLongLong() would accept a sign here, so it is refused first.
    if (digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-')) return std::nullopt;
    value = digits.toLongLong(&ok, 16);
  } else {
    QString digits = part;
    if (digits.startsWith(u'+')) digits.remove(0, 1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
      return std::nullopt;
    value = digits.toLongLong(&ok, 10);
  }
  // Also reached when the digits overflow 64 bits.
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

namespace {

using Parsed = std::pair<std::vector<int>, std::optional<PageSelectionError>>;

Parsed readPageSelection(const QString& text, int pageCount) {
  using Kind = PageSelectionError::Kind;
  const auto fault = [](Kind kind, const QString& part) { return Parsed{{}, PageSelectionError{kind, part}}; };
  QString normal = text.trimmed();
  normal.remove(u'[');
  normal.remove(u']');
  normal.replace(QChar(0x2013), u'-');
  normal.replace(QChar(0x2014), u'-');
  // Blank text or bare brackets select no pages and are not a fault.
  if (normal.isEmpty()) return {};
  std::set<int> selected;
  for (QString item : normal.split(QRegularExpression(QStringLiteral("[,;]")))) {
    item = item.trimmed();
    // Catches "1,,2" and a trailing comma.
    if (item.isEmpty()) return fault(Kind::emptyItem, item);
    QStringList parts = item.split(u'-');
    if (parts.size() > 2) return fault(Kind::tooManyDashes, item);
    for (QString& part : parts) {
      part = part.trimmed();
      if (part.isEmpty()) return fault(Kind::tooManyDashes, item);
    }
    // For a single number, front and back are the same part.
    const std::optional<qint64> first = pageNumber(parts.front());
    if (!first) return fault(Kind::notANumber, parts.front());
    const std::optional<qint64> last = pageNumber(parts.back());
    if (!last) return fault(Kind::notANumber, parts.back());
    // Checked before the loop, so a huge range cannot run and the cast to int fits.
    if (*first < 1 || *last < 1 || *first > pageCount || *last > pageCount) return fault(Kind::outOfRange, item);
    // A reversed range works: "5-3" gives 2, 3, 4.
    for (qint64 page = std::min(*first, *last); page <= std::max(*first, *last); ++page)
      selected.insert(int(page - 1));
  }
  return {std::vector<int>(selected.begin(), selected.end()), std::nullopt};
}

}  // namespace

std::optional<std::vector<int>> parsePageSelection(const QString& text, int pageCount) {
  Parsed parsed = readPageSelection(text, pageCount);
  if (parsed.second) return std::nullopt;
  return std::move(parsed.first);
}

std::optional<PageSelectionError> pageSelectionError(const QString& text, int pageCount) {
  return readPageSelection(text, pageCount).second;
}

// Input may be unsorted with duplicates: {4, 0, 1, 2, 2} gives "1-3, 5".
QString formatPageSelection(std::vector<int> indices) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  QStringList runs;
  for (std::size_t i = 0; i < indices.size();) {
    std::size_t j = i;
    while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1) ++j;
    runs << (i == j ? QString::number(indices[i] + 1)
                    : QStringLiteral("%1-%2").arg(indices[i] + 1).arg(indices[j] + 1));
    i = j + 1;
  }
  return runs.join(QStringLiteral(", "));
}

}  // namespace quillet
