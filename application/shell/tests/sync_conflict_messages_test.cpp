/*
 * Checks both wordings of a sync conflict: without keptAs neither version was overwritten, with it
 * the user's file was kept under another name.
 */
#include <application/shell/sync_conflict_messages.h>

#include <tov_file_system/models/sync_records.h>

#include <QObject>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(SyncConflictMessagesTest, NamesTheFileAndWhereARenamedOneWent) {
  QObject context;
  EXPECT_EQ(syncConflictText(SyncConflict({.path = "/Notes/Week 3.qlet"}), &context),
            QString::fromUtf8("“Week 3.qlet” was changed on this device and on another one; neither version was "
                              "overwritten."));
  // Both paths are cut down to their file names, so the leading slash appears in neither.
  EXPECT_EQ(syncConflictText(SyncConflict({.path = "/b.qlet", .keptAs = "/b (conflict 2).qlet"}), &context),
            QString::fromUtf8("“b.qlet” was taken on another device; your file is kept as “b (conflict 2).qlet”."));
}

}  // namespace
}  // namespace quillet
