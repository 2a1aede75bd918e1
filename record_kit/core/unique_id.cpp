/*
 * Spells a UTC time in decimal digits across the groups of a UUID and fills what remains from a
 * single 64-bit random draw. The overload without arguments passes the current time to the other,
 * which does the work and keeps no state of its own.
 */
#include <record_kit/core/unique_id.h>

#include <QRandomGenerator>

namespace quillet {

namespace {

void appendDecimal(QString& out, int value, int digits) {
  out += QString::number(value).rightJustified(digits, u'0', true);
}

}  // namespace

QString createUniqueId() { return createUniqueId(QDateTime::currentDateTimeUtc()); }

QString createUniqueId(const QDateTime& time) {
  const QDateTime utc = time.toUTC();
  const QDate date = utc.date();
  const QTime clock = utc.time();
  // The system generator draws from the operating system's secure source.
  QRandomGenerator* random = QRandomGenerator::system();
  const quint64 bits = random->generate64();
  static const char hex[] = "0123456789abcdef";

  QString id;
  id.reserve(36);
  // The calls must run from year to millisecond, since text order follows them: 2024-03-05
  // 07:08:09.012 gives 20240305-0708-8R09-V012.
  appendDecimal(id, date.year(), 4);
  appendDecimal(id, date.month(), 2);
  appendDecimal(id, date.day(), 2);
  id += u'-';
  appendDecimal(id, clock.hour(), 2);
  appendDecimal(id, clock.minute(), 2);
  id += u'-';
  id += u'8';
  id += QLatin1Char(hex[bits & 0xF]);
  appendDecimal(id, clock.second(), 2);
  id += u'-';
  id += QLatin1Char(hex[8 + ((bits >> 4) & 0x3)]);  // the RFC variant: 8, 9, a or b
  appendDecimal(id, clock.msec(), 3);
  id += u'-';
  // Bits 0 to 5 went to R and V above, so twelve digits of four bits take bits 6 to 53.
  for (int i = 0; i < 12; ++i) id += QLatin1Char(hex[(bits >> (6 + 4 * i)) & 0xF]);
  return id;
}

}  // namespace quillet
