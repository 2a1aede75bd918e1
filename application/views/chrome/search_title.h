#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>

namespace quillet {

// The part of a result's text that its tile shows: white space collapsed,
// a window of at most 200 characters that starts 32 before the first match
// when that lies at 48 or later, "…" where text is cut off, and where the
// query matches (case-insensitive, literal) within it.
struct SearchTitle {
  QString text;
  // Start and length of every match in `text`.
  QList<QPair<int, int>> matches;
};
SearchTitle searchTitle(const QString& displayText, const QString& query);

// The title as rich text: the text escaped, every match bold in `highlight`.
QString searchTitleHtml(const SearchTitle& title, const QColor& highlight);

}  // namespace quillet
