#pragma once

#include <QString>
#include <QStringView>

#include <initializer_list>
#include <variant>

namespace quillet {

// One argument of a message: an integer (written as plain decimal digits in
// every locale) or a text (inserted as it is).
struct MessageArgument {
  explicit MessageArgument(qint64 number) : value(number) {}
  explicit MessageArgument(const QString& text) : value(text) {}
  std::variant<qint64, QString> value;
};

// Builds a message from its stored pattern. "{0}" inserts the first argument;
// "{0,plural,zero{..}one{..}few{..}other{..}}" chooses a form by the first
// argument: the zero form for 0 and the one form for 1 where the message has
// them, else the CLDR plural category of the count in pluralLocale ("pt_BR"):
// the form of that category (zero, one, two, few, many) where the message has
// it, else the other form. A one form that does not show the count stands
// for exactly one, so a rule whose "one" also covers 0 or 21 gets the other
// form there. Patterns are checked
// when they are generated; a malformed one is copied as it is.
QString formatMessage(QStringView pattern, std::initializer_list<MessageArgument> arguments,
                      const QString& pluralLocale);

}  // namespace quillet
