#include <tov_file_system/api/private_files.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillet {
namespace {

mode_t modeOf(const QString& path) {
  struct stat info {};
  ::lstat(QFile::encodeName(path).constData(), &info);
  return info.st_mode & 07777;
}

void make(const QString& path, mode_t mode, bool folder) {
  if (folder) {
    ASSERT_TRUE(QDir().mkpath(path));
  } else {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Folders and files an older version left readable by everyone lose the
// group's and everyone's access a level deep; what lies deeper is kept from
// them by its folder, and a link's target is not the program's to change.
TEST(PrivateFiles, TighteningTakesOthersAccessAwayALevelDeep) {
  QTemporaryDir root, outside;
  const QString support = root.filePath("support");
  make(support, 0755, true);
  make(support + "/preferences.json", 0644, false);
  make(support + "/logs.json", 0600, false);
  make(support + "/read only.json", 0444, false);
  make(support + "/Remotes", 0775, true);
  make(support + "/Remotes/cache.qlet", 0644, false);
  make(outside.filePath("elsewhere.txt"), 0644, false);
  ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.txt"), support + "/link"));

  EXPECT_TRUE(tightenToOwner(support));
  EXPECT_EQ(modeOf(support), 0700u);
  EXPECT_EQ(modeOf(support + "/preferences.json"), 0600u);
  EXPECT_EQ(modeOf(support + "/logs.json"), 0600u);
  EXPECT_EQ(modeOf(support + "/read only.json"), 0400u) << "nothing is given, only taken";
  EXPECT_EQ(modeOf(support + "/Remotes"), 0700u);
  EXPECT_EQ(modeOf(support + "/Remotes/cache.qlet"), 0644u);
  EXPECT_EQ(modeOf(outside.filePath("elsewhere.txt")), 0644u);
  EXPECT_TRUE(tightenToOwner(root.filePath("missing"))) << "nothing to tighten";
}

TEST(PrivateFiles, FilesTheUserSavesElsewhereTakeTheDesktopsUsualAccess) {
  // Before the program replaced its mask, the usual one.
  EXPECT_EQ(userFilePermissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                       QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

}  // namespace
}  // namespace quillet
