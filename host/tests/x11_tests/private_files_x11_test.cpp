// What the program stores (notes, preferences with connection addresses and
// user names, logs with document paths) is its user's alone: its folders
// are made 0700 and its files 0600, and those an older version left open to
// everyone are closed when it starts.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quillet::x11_test;

namespace {

mode_t modeOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

}  // namespace

TEST(PrivateFilesX11Test, TheDataAndSupportFoldersAndWhatIsInThemAreTheUsersAlone) {
  QTemporaryDir home;
  const QString support = home.path() + "/.local/share/Tovari/Quillet";
  const QString data = home.path() + "/Documents/Tovari/Quillet";
  // As an older version left them: open to everyone.
  ASSERT_TRUE(QDir().mkpath(data + "/Documents"));
  useTestPreferencesUnlessChosen(home.path());
  for (const QString& folder : {support, data, data + "/Documents"})
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(support + "/preferences.json").constData(), 0644), 0);

  {
    // In its usual data folder, as a user starts it.
    QuilletRun quillet(home.path(), {});
    ASSERT_TRUE(quillet.waitUntilShown());
    ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
    quillet.drag(line({300, 300}, {600, 350}, 15));
    quillet.keys("ctrl+s");
    ASSERT_TRUE(waitFor([&] { return qletFiles(data + "/Documents").size() == 1; }));
    ASSERT_TRUE(quillet.close());
  }
  for (const QString& folder : {support, data, data + "/Documents"})
    EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
  for (const QString& file : {support + "/preferences.json", support + "/logs.json", qletFiles(data + "/Documents")[0]})
    EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
  // Folders made now are private from the start.
  for (const QString& folder : QDir(data).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    EXPECT_EQ(modeOf(data + "/" + folder), 0700u) << folder.toStdString();
}
