/*
 * Checks which folder a connection's files go to, and that an unnamed document is named after the
 * current date. The folders are really created in a temporary directory, because the answer
 * depends on which of them exist.
 */
#include <tov_file_system/models/file_system_config.h>
#include <tov_file_system/models/storage_directories.h>

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(StorageDirectories, ConnectionFoldersNeverNestAndOldOnesAreStillFound) {
  QTemporaryDir temp;
  const QString data = temp.path();
  EXPECT_EQ(storageKindDirectory(data, std::nullopt, StorageKindFolder::kDocuments), data + "/Documents");

  // "???" is "Pz8/" in standard base64: a folder "Pz8" with "Documents" below it.
  const ExternalStorage odd(LocalStorage({.name = "???"}));
  // Neither folder exists yet, so the new form is chosen: the slash becomes an underscore, which
  // keeps the name to one level.
  EXPECT_EQ(storageKindDirectory(data, odd, StorageKindFolder::kPacks), data + "/Remotes/Pz8_/Packs");
  ASSERT_TRUE(QDir().mkpath(data + "/Remotes/Pz8/Packs"));
  EXPECT_EQ(storageKindDirectory(data, odd, StorageKindFolder::kPacks), data + "/Remotes/Pz8/Packs");
  // Once the new folder exists it wins.
  ASSERT_TRUE(QDir().mkpath(data + "/Remotes/Pz8_"));
  EXPECT_EQ(connectionDirectory(data, odd), data + "/Remotes/Pz8_");

  // "abc" encodes to YWJj, without a slash, so both forms agree.
  const ExternalStorage plain(LocalStorage({.name = "abc"}));
  EXPECT_EQ(connectionDirectory(data, plain), data + "/Remotes/YWJj");
}

TEST(FileSystemConfig, UnnamedNameIsTodaysDate) {
  EXPECT_EQ(FileSystemConfig::unnamedDate(), QDate::currentDate().toString("yyyy-MM-dd"));
  EXPECT_EQ(FileSystemConfig().getUnnamedName(), FileSystemConfig::unnamedDate());
}

}  // namespace
}  // namespace quillet
