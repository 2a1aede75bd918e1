/*
 * Reads and writes the date texts of HTTP headers and WebDAV properties. parseHttpDate tries three
 * patterns in turn and hands the captured numbers to build, which turns an impossible date into
 * none. parseDavDate goes on to parseIsoDate when that yields none. formatHttpDate works the other
 * way with its own English name tables, so its result does not depend on the locale.
 */
#include <tov_file_system/dav/http_date.h>

#include <QRegularExpression>
#include <QTimeZone>

namespace quillet::dav {
namespace {

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Ignores case, so "MAR" gives 3. An unknown name gives 0, which no QDate accepts, so build then
// returns none.
int monthOf(const QString& name) {
  const QString lower = name.toLower();
  for (int i = 0; i < 12; ++i) {
    if (lower == QLatin1String(kMonths[i])) return i + 1;
  }
  return 0;
}

std::optional<QDateTime> build(int year, int month, int day, int hour, int minute, int second) {
  const QDate date(year, month, day);
  const QTime time(hour, minute, second);
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, QTimeZone::utc());
}

}  // namespace

std::optional<QDateTime> parseHttpDate(const QString& text) {
  const QString t = text.trimmed();
  // RFC 1123: "Tue, 04 Mar 2025 05:06:07 GMT"
  static const QRegularExpression rfc1123(
      QStringLiteral(R"(^[A-Za-z]{3},\s+(\d{1,2})\s+([A-Za-z]{3})\s+(\d{4})\s+(\d{2}):(\d{2}):(\d{2})\s+GMT$)"));
  // RFC 850: "Tuesday, 04-Mar-25 05:06:07 GMT"
  static const QRegularExpression rfc850(
      QStringLiteral(R"(^[A-Za-z]+,\s+(\d{1,2})-([A-Za-z]{3})-(\d{2})\s+(\d{2}):(\d{2}):(\d{2})\s+GMT$)"));
  // asctime: "Tue Mar  4 05:06:07 2025"
  static const QRegularExpression asctime(
      QStringLiteral(R"(^[A-Za-z]{3}\s+([A-Za-z]{3})\s+(\d{1,2})\s+(\d{2}):(\d{2}):(\d{2})\s+(\d{4})$)"));
  if (const auto m = rfc1123.match(t); m.hasMatch()) {
    return build(m.captured(3).toInt(), monthOf(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(),
                 m.captured(5).toInt(), m.captured(6).toInt());
  }
  if (const auto m = rfc850.match(t); m.hasMatch()) {
    // Two-digit years: the RFC's rule of the nearest century is overkill; 70 and up are 19xx.
    int year = m.captured(3).toInt();
    // For example 94 becomes 1994 and 25 becomes 2025, while 69 becomes 2069.
    year += year >= 70 ? 1900 : 2000;
    return build(year, monthOf(m.captured(2)), m.captured(1).toInt(), m.captured(4).toInt(), m.captured(5).toInt(),
                 m.captured(6).toInt());
  }
  if (const auto m = asctime.match(t); m.hasMatch()) {
    return build(m.captured(6).toInt(), monthOf(m.captured(1)), m.captured(2).toInt(), m.captured(3).toInt(),
                 m.captured(4).toInt(), m.captured(5).toInt());
  }
  return std::nullopt;
}

std::optional<QDateTime> parseIsoDate(const QString& text) {
  // A fraction of a second is accepted; a text without a zone or offset is taken as local time.
  const QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  return time;
}

std::optional<QDateTime> parseDavDate(const QString& text) {
  if (auto http = parseHttpDate(text)) return http;
  return parseIsoDate(text);
}

QString formatHttpDate(const QDateTime& time) {
  const QDateTime utc = time.toUTC();
  // The day is taken after the conversion, since it can differ from the local one: 00:30 at +02:00
  // is 22:30 UTC on the day before.
  const QDate d = utc.date();
  return QStringLiteral("%1, %2 %3 %4 %5 GMT")
      .arg(QLatin1String(kDays[d.dayOfWeek() - 1]))
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(QLatin1String(kMonthNames[d.month() - 1]))
      .arg(d.year(), 4, 10, QLatin1Char('0'))
      .arg(utc.time().toString(QStringLiteral("HH:mm:ss")));
}

}  // namespace quillet::dav
