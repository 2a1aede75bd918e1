/*
 * Cuts a result's text down to a tile title and turns that title into highlighted rich text. White
 * space is collapsed before anything is measured, so the search, the window and the recorded
 * matches share one set of offsets. searchTitleHtml relies on the matches being ascending and
 * non-overlapping, as searchTitle leaves them, to walk the text once.
 */
#include <application/views/chrome/search_title.h>

#include <QRegularExpression>

namespace quillet {

SearchTitle searchTitle(const QString& displayText, const QString& query) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QString text = QString(displayText).replace(blanks, QStringLiteral(" "));
  const QString needle = query.trimmed();
  const qsizetype first = needle.isEmpty() ? -1 : text.indexOf(needle, 0, Qt::CaseInsensitive);
  const qsizetype start = first < 48 ? 0 : first - 32;
  const qsizetype end = std::min(text.size(), start + 200);
  SearchTitle title;
  const QString window = text.mid(start, end - start);
  // The leading "…" shifts matches by one: a first match at 100 gives start 68, sits at 32 in the
  // window and is recorded at 33.
  const int lead = start > 0 ? 1 : 0;
  title.text = (start > 0 ? QStringLiteral("\u2026") : QString()) + window +
               (end < text.size() ? QStringLiteral("\u2026") : QString());
  if (needle.isEmpty()) return title;
  for (qsizetype at = window.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0;
       at = window.indexOf(needle, at + needle.size(), Qt::CaseInsensitive))
    title.matches.push_back({int(at) + lead, int(needle.size())});
  return title;
}

QString searchTitleHtml(const SearchTitle& title, const QColor& highlight) {
  // Document text is never markup: every piece is escaped, the bold spans are ours.
  QString html;
  int from = 0;
  for (const auto& [start, length] : title.matches) {
    html += title.text.mid(from, start - from).toHtmlEscaped();
    // The two-argument arg() substitutes in one pass, so a "%1" inside the matched text stays
    // literal.
    html += QStringLiteral("<span style=\"font-weight:700; color:%1\">%2</span>")
                .arg(highlight.name(), title.text.mid(start, length).toHtmlEscaped());
    from = start + length;
  }
  html += title.text.mid(from).toHtmlEscaped();
  return html;
}

}  // namespace quillet
