/*
 * Fills the numbered placeholders of a message pattern and picks plural forms by count and locale.
 * Plain text is copied, and each brace group goes to placeholder, which writes an argument or
 * chooses a form and runs that form through append again, so forms can hold placeholders
 * themselves. A malformed group stops the whole run, and the caller then gets the pattern back
 * unchanged.
 */
#include <application/i18n/message_format.h>

#include <application/i18n/plural_rules.h>

#include <vector>

namespace quillet {
namespace {

// Both views point into the pattern's text, so a form is usable only while the pattern lives.
struct Form {
  QStringView name;
  QStringView body;
};

class Formatter {
 public:
  Formatter(std::initializer_list<MessageArgument> arguments, const QString& pluralLocale)
      : arguments_(arguments.begin(), arguments.end()), pluralLocale_(pluralLocale) {}

  // Appends the pattern's text; false where it is malformed.
  bool append(QStringView pattern, QString& out) const {
    qsizetype pos = 0;
    while (pos < pattern.size()) {
      const QChar c = pattern[pos];
      // Only an opening brace is special here; a closing brace outside a group is copied as text.
      if (c != u'{') {
        out += c;
        ++pos;
        continue;
      }
      const qsizetype end = matchingBrace(pattern, pos);
      if (end < 0 || !placeholder(pattern.sliced(pos + 1, end - pos - 1), out)) return false;
      pos = end + 1;
    }
    return true;
  }

 private:
  // Counts depth so that a plural group ends at its own brace, not at that of its first form.
  // Gives -1 when the group is never closed.
  static qsizetype matchingBrace(QStringView text, qsizetype open) {
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
      if (text[i] == u'{') ++depth;
      if (text[i] == u'}' && --depth == 0) return i;
    }
    return -1;
  }

  // Inside the braces: "0" or "0,plural,one{..}other{..}".
  bool placeholder(QStringView inner, QString& out) const {
    qsizetype digits = 0;
    while (digits < inner.size() && inner[digits].isDigit()) ++digits;
    bool ok = false;
    const qsizetype index = inner.first(digits).toInt(&ok);
    // Without leading digits toInt fails, so "{}" and "{name}" are malformed, as is an index past
    // the last argument.
    if (!ok || index >= qsizetype(arguments_.size())) return false;
    const MessageArgument& argument = arguments_[index];
    if (digits == inner.size()) {
      if (const auto* number = std::get_if<qint64>(&argument.value)) {
        out += QString::number(*number);
      } else {
        out += std::get<QString>(argument.value);
      }
      return true;
    }
    const QStringView plural = u",plural,";
    const auto* count = std::get_if<qint64>(&argument.value);
    // A plural needs an integer argument; a string here makes the pattern malformed.
    if (!count || !inner.sliced(digits).startsWith(plural)) return false;
    std::vector<Form> forms;
    qsizetype pos = digits + plural.size();
    while (pos < inner.size()) {
      const qsizetype open = inner.indexOf(u'{', pos);
      // A form's name is whatever stands between the previous form and this brace, trimmed.
      // Anything left after the last form, even a space, finds no brace and fails.
      const qsizetype close = open < 0 ? -1 : matchingBrace(inner, open);
      if (close < 0) return false;
      forms.push_back({inner.sliced(pos, open - pos).trimmed(), inner.sliced(open + 1, close - open - 1)});
      pos = close + 1;
    }
    // The reference has no closing brace, so it matches both "{0}" and a nested "{0,plural,".
    const QStringView chosen = choose(forms, *count, QStringLiteral("{%1").arg(index));
    return append(chosen, out);
  }

  QStringView choose(const std::vector<Form>& forms, qint64 count, const QString& countRef) const {
    const auto find = [&](QStringView name) -> const Form* {
      for (const Form& form : forms)
        if (form.name == name) return &form;
      return nullptr;
    };
    const Form* zero = find(u"zero");
    const Form* one = find(u"one");
    const Form* other = find(u"other");
    // Without an "other" form the group yields empty text but does not count as malformed.
    if (!other) return {};
    // Exact counts come before the locale's categories, so a "zero" form works even in English,
    // where 0 falls under "other".
    if (count == 0 && zero) return zero->body;
    if (count == 1 && one) return one->body;
    // A category the pattern has no form for uses "other".
    const auto orOther = [&](const Form* form) { return form ? form->body : other->body; };
    switch (pluralCategory(pluralLocale_, count)) {
      case PluralCategory::zero: return orOther(zero);
      case PluralCategory::one:
        // "1 page" must not stand for 21 pages.
        return one && one->body.contains(countRef) ? one->body : other->body;
      case PluralCategory::two: return orOther(find(u"two"));
      case PluralCategory::few: return orOther(find(u"few"));
      case PluralCategory::many: return orOther(find(u"many"));
      case PluralCategory::other: break;
    }
    return other->body;
  }

  std::vector<MessageArgument> arguments_;
  // Held by reference, so the locale string must outlive the formatter; the temporary in
  // formatMessage meets this.
  const QString& pluralLocale_;
};

}  // namespace

QString formatMessage(QStringView pattern, std::initializer_list<MessageArgument> arguments,
                      const QString& pluralLocale) {
  QString out;
  // Text appended before the failure is thrown away, so a half-filled message is never returned.
  if (!Formatter(arguments, pluralLocale).append(pattern, out)) return pattern.toString();
  return out;
}

}  // namespace quillet
