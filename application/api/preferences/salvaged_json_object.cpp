/*
 * Reads a JSON object out of text that may be damaged, so that a fault costs the value around it
 * instead of the whole object. One cursor walks the text: run takes the top-level members in turn,
 * and value hands each one to a reader by its first character, with arrays and objects calling
 * back into value. A reader that ends ok or damaged leaves the cursor just after what it read, so
 * its caller can look for the next comma; a broken one ends the whole reading, and the members
 * collected before it stay. The reason for a fault is held in one shared string that the next
 * fault overwrites, so a caller that needs it later copies it first. With a limit on the kept
 * bytes, each top-level value is walked once to measure it and again, if it fits, to make it.
 */
#include <application/api/preferences/salvaged_json_object.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace quillet {

namespace {

// Bounds the recursion of value through array and object, so a long run of opening brackets cannot
// use up the stack. A top-level member's value is at depth 1, so 64 nested arrays are read only if
// the innermost is empty; an element in it would be at depth 65.
constexpr int kMaxDepth = 64;

// A damaged value is skipped whole and the reading goes on after it; after a
// broken one, the text cannot be followed any further.
enum class Outcome { ok, damaged, broken };

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t utf8Length(std::string_view s) {
  // Reads the first byte unchecked, so s must not be empty.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the bounds of the second byte
  // C0 and C1 could only begin two-byte forms of ASCII characters, which UTF-8 forbids. The
  // narrower second-byte bounds below refuse other overlong forms in the same way: E0 80 80 fails
  // because 80 is below A0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no UTF-16 surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // The size is compared first, so a sequence cut off by the end of the text is refused before its
  // second byte is read.
  if (s.size() < length || b(1) < low || b(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!isContinuation(b(i))) return 0;
  return length;
}

// Whether a number that from_chars found out of range is too large (rather
// than too small) for a double: the place of its first significant digit
// relative to the decimal point, plus its exponent, is above zero.
bool overflows(std::string_view number) {
  // Expects a number that already passed the grammar check. 1e400 has place 1 and gives 401, too
  // large; 0.001e400 has place -2 and gives 398, also too large; 123e-400 has place 3 and gives
  // -397, too small.
  std::size_t i = number[0] == '-' ? 1 : 0;
  long long place = 0;
  bool seenDigit = false, afterPoint = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      afterPoint = true;
    } else if (!seenDigit && number[i] == '0') {
      if (afterPoint) --place;
    } else if (!seenDigit) {
      seenDigit = true;
      if (!afterPoint) ++place;
    } else if (!afterPoint) {
      ++place;
    }
  }
  long long exponent = 0;
  if (i < number.size()) {
    ++i;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+')) ++i;
    // The cap keeps an exponent of many digits from overflowing the arithmetic, and still
    // outweighs the place of any number shorter than a billion characters.
    for (; i < number.size(); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  // A number made of zeros only is zero whatever its exponent, so it never counts as too large.
  return seenDigit && place + exponent > 0;
}

class Salvager {
 public:
  // keptBytes is the budget for top-level values; the largest size_t means no limit and saves the
  // measuring pass.
  Salvager(std::string_view text, std::size_t keptBytes) : t_(text), left_(keptBytes) {}

  SalvagedJsonObject run() {
    SalvagedJsonObject result;
    skipSpace();
    if (atEnd() || peek() != '{') {
      result.problems.push_back(QStringLiteral("the text is no JSON object"));
      return result;
    }
    result.isObject = true;
    ++i_;
    skipSpace();
    if (!atEnd() && peek() == '}') {
      ++i_;
      return finish(result);
    }
    // Each turn reads one name, its value and the separator. A comma must be followed by another
    // name, so {"a":1,} keeps a and then stops with a problem.
    for (;;) {
      QString name;
      const Outcome keyRead = memberName(name);
      if (keyRead == Outcome::broken) return stop(result, QString());
      // Copied now because reading the value may overwrite why_.
      const QString keyWhy = why_;
      dropped_.clear();
      JsonValue item;
      const std::size_t start = i_;
      // Measured first, without making it, when the text may hold more than is kept.
      bool fits = true;
      if (left_ != std::numeric_limits<std::size_t>::max()) {
        keep_ = false;
        const Outcome measured = value(item, 1);
        keep_ = true;
        if (measured == Outcome::broken) return stop(result, name);
        // Counts the value's bytes in the text, including space between the colon and the value.
        // With 10 left, a value of 8 bytes fits and leaves 2; a following one of 5 is left out,
        // but a later one of 2 can still be kept.
        fits = i_ - start <= left_;
        if (fits) {
          // Goes back to read the value again, this time making it. The notes of the measuring
          // pass are cleared, or each inner loss would be reported twice.
          i_ = start;
          item = JsonValue();
          dropped_.clear();
        }
      }
      // A value that does not fit is treated as damaged: measuring has already moved the cursor
      // past it, so the loop goes on at the next separator.
      const Outcome read = fits ? value(item, 1) : Outcome::damaged;
      if (!fits) why_ = QStringLiteral("its %1 bytes are more than the %2 left to keep").arg(i_ - start).arg(left_);
      if (fits && read != Outcome::broken && left_ != std::numeric_limits<std::size_t>::max()) left_ -= i_ - start;
      if (read == Outcome::broken) return stop(result, name);
      // Without a reliable name the value cannot be stored, even if it is sound; it was read only
      // to get past it.
      if (keyRead == Outcome::damaged) {
        result.problems.push_back(QStringLiteral("a member name left out: %1").arg(keyWhy));
      } else if (read == Outcome::damaged) {
        result.problems.push_back(QStringLiteral("%1 left out: %2").arg(name, why_));
      } else {
        // The member is kept without its damaged parts, and each loss is listed under its name. A
        // repeated name is added again, so the caller decides which one wins.
        for (const QString& part : dropped_) result.problems.push_back(QStringLiteral("%1: %2").arg(name, part));
        result.members.emplace_back(name, std::move(item));
      }
      skipSpace();
      if (atEnd()) return stop(result, QString(), QStringLiteral("the text ends before the object's end"));
      if (peek() == '}') break;
      if (peek() != ',') return stop(result, QString(), QStringLiteral("a comma or a closing brace was expected"));
      ++i_;
    }
    ++i_;
    return finish(result);
  }

 private:
  bool atEnd() const { return i_ >= t_.size(); }
  char peek() const { return t_[i_]; }
  void skipSpace() {
    while (!atEnd() && isSpace(peek())) ++i_;
  }
  Outcome damaged(const char* why) {
    why_ = QString::fromLatin1(why);
    return Outcome::damaged;
  }
  Outcome broken(const char* why) {
    why_ = QString::fromLatin1(why);
    return Outcome::broken;
  }

  SalvagedJsonObject& finish(SalvagedJsonObject& result) {
    skipSpace();
    if (!atEnd()) result.problems.push_back(QStringLiteral("text after the object's end is not read"));
    return result;
  }
  // Ends the reading but returns the members gathered so far. Without an explicit why it uses the
  // reason of the last fault; the byte given is the cursor's offset from the start of the text.
  SalvagedJsonObject& stop(SalvagedJsonObject& result, const QString& member, QString why = {}) {
    if (why.isEmpty()) why = why_;
    result.problems.push_back(
        member.isEmpty() ? QStringLiteral("at byte %1 %2; the rest is not read").arg(i_).arg(why)
                         : QStringLiteral("%1 and the rest are not read: at byte %2 %3").arg(member).arg(i_).arg(why));
    return result;
  }

  // A member's name and its colon.
  Outcome memberName(QString& key) {
    skipSpace();
    if (atEnd() || peek() != '"') return broken("a member name was expected");
    // A damaged name still needs its colon, since only then can the value behind it be read past.
    const Outcome read = string(key);
    if (read == Outcome::broken) return read;
    const QString why = why_;
    skipSpace();
    if (atEnd() || peek() != ':') return broken("a colon was expected");
    ++i_;
    why_ = why;
    return read;
  }

  Outcome value(JsonValue& out, int depth) {
    skipSpace();
    if (atEnd()) return broken("the text ends where a value was expected");
    if (depth > kMaxDepth) return broken("nesting is too deep");
    const char c = peek();
    if (c == '"') {
      QString text;
      const Outcome read = string(text);
      if (read == Outcome::ok) out = JsonValue(std::move(text));
      return read;
    }
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '-' || isDigit(c)) return number(out);
    // Takes whatever starts like no other value, so .5 and +1 end up here and are damaged words,
    // not numbers.
    return word(out);
  }

  // At the opening quote; ends after the closing one.
  Outcome string(QString& out) {
    ++i_;
    // After a fault the reading goes on to the closing quote, since the next member can only be
    // found from there. The first fault is the one reported.
    const char* fault = nullptr;
    while (!atEnd()) {
      const unsigned char c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++i_;
        return fault ? damaged(fault) : Outcome::ok;
      }
      if (c == '\\') {
        if (const char* bad = escape(out); bad && !fault) fault = bad;
        continue;
      }
      if (c < 0x20) {
        if (!fault) fault = "a control character in a string";
        ++i_;
      } else if (c < 0x80) {
        if (keep_) out += QChar(c);
        ++i_;
      } else if (const std::size_t length = utf8Length(t_.substr(i_)); length > 0) {
        if (keep_) out += QString::fromUtf8(t_.data() + i_, qsizetype(length));
        i_ += length;
      } else {
        if (!fault) fault = "invalid UTF-8 in a string";
        // Steps over one byte only, because the next may be the closing quote: in C3 22 the lead
        // byte is invalid without a continuation, and 22 still ends the string.
        ++i_;
      }
    }
    return broken("the text ends inside a string");
  }

  // At the backslash; the fault of a bad escape, or null. Never steps over
  // the closing quote, so the string's end is still found.
  const char* escape(QString& out) {
    ++i_;
    // No fault is needed here: the loop in string ends too and reports the text as broken.
    if (atEnd()) return nullptr;
    const char c = peek();
    ++i_;
    switch (c) {
      case '"': out += u'"'; return nullptr;
      case '\\': out += u'\\'; return nullptr;
      case '/': out += u'/'; return nullptr;
      case 'b': out += u'\b'; return nullptr;
      case 'f': out += u'\f'; return nullptr;
      case 'n': out += u'\n'; return nullptr;
      case 'r': out += u'\r'; return nullptr;
      case 't': out += u'\t'; return nullptr;
      case 'u': break;
      default: return "a bad escape in a string";
    }
    std::uint32_t unit = 0;
    if (!hex4(unit)) return "a bad escape in a string";
    if (QChar::isLowSurrogate(unit)) return "a lone surrogate in a string";
    if (QChar::isHighSurrogate(unit)) {
      std::uint32_t low = 0;
      if (t_.substr(i_, 2) != "\\u") return "a lone surrogate in a string";
      i_ += 2;
      if (!hex4(low)) return "a bad escape in a string";
      if (!QChar::isLowSurrogate(low)) return "a lone surrogate in a string";
      out += QChar(char16_t(unit));
      out += QChar(char16_t(low));
      return nullptr;
    }
    out += QChar(char16_t(unit));
    return nullptr;
  }

  // Expects unit to be 0 at the start. 00e9 goes through 0, 0 and 14 to 14 * 16 + 9 = 233.
  bool hex4(std::uint32_t& unit) {
    for (int n = 0; n < 4; ++n) {
      if (atEnd()) return false;
      const char c = peek();
      int digit = -1;
      if (isDigit(c)) digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return false;  // the quote, if it is one, is left for the string
      unit = unit * 16 + std::uint32_t(digit);
      ++i_;
    }
    return true;
  }

  Outcome number(JsonValue& out) {
    // Takes the whole run of number characters before checking it, so a malformed number such as
    // 1.2.3 is passed over in one piece and costs only itself.
    const std::size_t start = i_;
    while (!atEnd() &&
           (isDigit(peek()) || peek() == '-' || peek() == '+' || peek() == '.' || peek() == 'e' || peek() == 'E'))
      ++i_;
    // A number at the very end may have lost digits.
    if (atEnd()) return broken("the text ends inside a number");
    const std::string_view token = t_.substr(start, i_ - start);
    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    std::size_t p = token[0] == '-' ? 1 : 0;
    const auto digits = [&] {
      const std::size_t from = p;
      while (p < token.size() && isDigit(token[p])) ++p;
      return p - from;
    };
    // A leading zero stands alone: in 012 the whole part ends after the 0, p stops short of the
    // token's end, and the number is malformed.
    const std::size_t whole = p < token.size() && token[p] == '0' ? (++p, 1) : digits();
    bool integral = true, valid = whole > 0;
    if (valid && p < token.size() && token[p] == '.') {
      ++p;
      integral = false;
      valid = digits() > 0;
    }
    if (valid && p < token.size() && (token[p] == 'e' || token[p] == 'E')) {
      ++p;
      integral = false;
      if (p < token.size() && (token[p] == '-' || token[p] == '+')) ++p;
      valid = digits() > 0;
    }
    if (!valid || p != token.size()) return damaged("a malformed number");
    const char* first = token.data();
    const char* last = token.data() + token.size();
    // Keeps integers and doubles apart: 2 becomes an integer and 2.0 a double. An integer beyond
    // 64 bits, such as 9223372036854775808, falls through and is read as a double.
    if (integral) {
      std::int64_t integer = 0;
      if (std::from_chars(first, last, integer).ec == std::errc()) {
        out = JsonValue(integer);
        return Outcome::ok;
      }
    }
    double real = 0;
    const auto [end, ec] = std::from_chars(first, last, real);
    if (ec == std::errc::result_out_of_range) {
      if (overflows(token)) return damaged("a number too large for a double");
      // Too small for a double: 1e-400 becomes zero and -1e-400 negative zero, instead of being
      // lost.
      real = token[0] == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != last || !std::isfinite(real)) {
      return damaged("a malformed number");
    }
    out = JsonValue(real);
    return Outcome::ok;
  }

  // true, false, null, or a run of other letters that is no JSON value.
  Outcome word(JsonValue& out) {
    const std::size_t start = i_;
    while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_' || peek() == '.' ||
                        peek() == '+' || peek() == '-'))
      ++i_;
    const std::string_view token = t_.substr(start, i_ - start);
    // No character was taken, as in {"a":,"b":1}, so there is no value to step over and the
    // reading cannot go on.
    if (token.empty()) return broken("a value was expected");
    if (token == "true") {
      out = JsonValue(true);
    } else if (token == "false") {
      out = JsonValue(false);
    } else if (token == "null") {
      out = JsonValue();
    } else {
      return damaged("a word that is no JSON value");
    }
    return Outcome::ok;
  }

  Outcome array(JsonValue& out, int depth) {
    ++i_;
    std::vector<JsonValue> items;
    skipSpace();
    if (!atEnd() && peek() == ']') {
      ++i_;
      out = JsonValue(JsonArray(std::move(items)));
      return Outcome::ok;
    }
    // The index counts positions in the text, not kept items: [1,tru,3] becomes [1,3] with a note
    // about item 1. Notes from nested arrays carry only their innermost index, to which run adds
    // the top-level name.
    for (std::size_t index = 0;; ++index) {
      JsonValue item;
      const Outcome read = value(item, depth + 1);
      if (read == Outcome::broken) return read;
      if (read == Outcome::damaged)
        dropped_.push_back(QStringLiteral("item %1 left out: %2").arg(index).arg(why_));
      else if (keep_)
        items.push_back(std::move(item));
      skipSpace();
      if (atEnd()) return broken("the text ends inside an array");
      if (peek() == ']') break;
      if (peek() != ',') return broken("a comma or a closing bracket was expected");
      ++i_;
    }
    ++i_;
    out = JsonValue(JsonArray(std::move(items)));
    return Outcome::ok;
  }

  Outcome object(JsonValue& out, int depth) {
    ++i_;
    std::vector<JsonObject::Entry> entries;
    skipSpace();
    if (!atEnd() && peek() == '}') {
      ++i_;
      out = JsonValue(JsonObject(std::move(entries)));
      return Outcome::ok;
    }
    for (;;) {
      QString name;
      const Outcome keyRead = memberName(name);
      if (keyRead == Outcome::broken) return keyRead;
      const QString keyWhy = why_;
      JsonValue item;
      const Outcome read = value(item, depth + 1);
      if (read == Outcome::broken) return read;
      // A fault in either the name or the value drops the pair, and the name's reason is reported
      // first. The object itself still counts as ok, so its other members survive.
      if (keyRead == Outcome::damaged || read == Outcome::damaged)
        dropped_.push_back(
            QStringLiteral("member %1 left out: %2").arg(name, keyRead == Outcome::damaged ? keyWhy : why_));
      else if (keep_)
        entries.emplace_back(name, std::move(item));
      skipSpace();
      if (atEnd()) return broken("the text ends inside an object");
      if (peek() == '}') break;
      if (peek() != ',') return broken("a comma or a closing brace was expected");
      ++i_;
    }
    ++i_;
    out = JsonValue(JsonObject(std::move(entries)));
    return Outcome::ok;
  }

  std::string_view t_;
  // Moves forward only, except when run goes back to make a value it has measured.
  std::size_t i_ = 0;
  // What may still be kept of the text, and whether values are made now
  // (not while a member is only measured).
  std::size_t left_;
  bool keep_ = true;
  QString why_;          // the reason of the last damaged or broken outcome
  QStringList dropped_;  // what was left out inside the current top-level member
};

}  // namespace

// The text is only viewed, so it must stay valid during the call; names and strings in the result
// are copies.
SalvagedJsonObject salvageJsonObject(std::string_view text, std::size_t keptBytes) {
  return Salvager(text, keptBytes).run();
}

}  // namespace quillet
