#pragma once

#include <QString>
#include <QStringView>

namespace quillet {

// A locale as the interface names it: a language, an optional script and an
// optional country, written "language[-Script][-COUNTRY]" (for example "de",
// "pt-BR", "zh-Hant"). Four letters after the language are a script, never a
// country, so traditional Chinese survives a write and a read.
struct LocaleTag {
  QString language;
  QString script;
  QString country;

  // Reads "-" or "_" separated subtags; a four-letter subtag is the script,
  // the next two-letter or three-digit one the country, anything after that is
  // ignored. Case is normalised (language lower, script title, country upper).
  // "" gives an empty tag (no language).
  static LocaleTag parse(QStringView tag);

  bool isEmpty() const { return language.isEmpty(); }
  // The tag's text form; "" for an empty tag.
  QString toTag() const;

  bool operator==(const LocaleTag&) const = default;
};

}  // namespace quillet
