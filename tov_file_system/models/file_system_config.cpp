/*
 * Forms today's local date with month and day padded to two digits, so such names sort by date.
 */
#include <tov_file_system/models/file_system_config.h>

#include <QDate>

namespace quillet {

QString FileSystemConfig::unnamedDate() {
  const QDate today = QDate::currentDate();
  return QStringLiteral("%1-%2-%3")
      .arg(today.year())
      .arg(today.month(), 2, 10, QLatin1Char('0'))
      .arg(today.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace quillet
