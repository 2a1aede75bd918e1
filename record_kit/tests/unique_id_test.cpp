/*
 * Checks that an id spells its UTC time in its leading digits and that ids made for one time still
 * differ.
 */
#include <record_kit/core/unique_id.h>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace quillet {
namespace {

TEST(UniqueIdTest, LeadingDigitsSpellTheUtcTime) {
  const QDateTime time(QDate(2025, 1, 2), QTime(9, 5, 3, 7), Qt::UTC);
  const QString id = createUniqueId(time);
  // The seconds, 03, end the third group and the milliseconds, 007, end the fourth.
  static const QRegularExpression shape("^20250102-0905-8[0-9a-f]03-[89ab]007-[0-9a-f]{12}$");
  EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
}

TEST(UniqueIdTest, TimesInOtherZonesAreTakenAsUtc) {
  // 10:05 at 3600 seconds ahead of UTC is 09:05 UTC.
  const QDateTime local(QDate(2025, 1, 2), QTime(10, 5, 3, 7), Qt::OffsetFromUTC, 3600);
  EXPECT_TRUE(createUniqueId(local).startsWith("20250102-0905-8"));
}

TEST(UniqueIdTest, IdsOfOneMillisecondDiffer) {
  const QDateTime time = QDateTime::currentDateTimeUtc();
  QSet<QString> ids;
  for (int i = 0; i < 1000; ++i) ids.insert(createUniqueId(time));
  EXPECT_EQ(ids.size(), 1000);
}

}  // namespace
}  // namespace quillet
