#pragma once

// What the dropped-content reader needs of an HTML text: the base of its
// relative links, the sources of its pictures and its text.

#include <QString>
#include <QStringList>

#include <optional>

namespace quillet {

struct HtmlPictures {
  // The "href" of the first <base href>.
  std::optional<QString> baseHref;
  // The "src" of every <img src>, in document order.
  QStringList imageSources;
};

// Parsed as HTML, never fetching anything it names.
HtmlPictures findHtmlPictures(const QString& html);
// The text content of the HTML parsed as a fragment.
QString htmlText(const QString& html);

}  // namespace quillet
