// Preferences files the program did not write as it reads them: one grown
// past what it writes, one damaged where its copy cannot be kept aside.
// What can be read is used, the user is told what was done, and a write that
// fails is said once.

#include <host/tests/x11_tests/x11_test_support.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quillet::x11_test;

namespace {

QString supportOf(const QString& home) { return home + "/.local/share/Tovari/Quillet"; }

bool writeRaw(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readRaw(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Refused whole, it started every setting from its default: here the start
// page, which would be home instead of a new note.
TEST(DamagedPreferencesX11Test, AFileOverFourMebibytesIsReadKeyByKey) {
  QTemporaryDir home, data;
  const QByteArray grown = R"({"autosave_delay_seconds": 1, "history": [")" + QByteArray(5 << 20, 'a') +
                           R"("], "on_startup": "openNewNote"})";
  ASSERT_TRUE(writeRaw(supportOf(home.path()) + "/preferences.json", grown));

  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  EXPECT_TRUE(waitFor([&] {
    const QByteArray log = logOf(home.path());
    return log.contains("Open route named new") &&
           log.contains(R"(Told the user: Some settings could not be read and are back to their defaults. )"
                        R"(The damaged settings file is kept as \"preferences.json.damaged\".)");
  })) << logOf(home.path()).toStdString();
  EXPECT_TRUE(readRaw(supportOf(home.path()) + "/preferences.json.damaged") == grown);
  EXPECT_TRUE(quillet.close());
}

// The notice named a copy that was never made, and a write that failed was
// only logged.
TEST(DamagedPreferencesX11Test, ADamagedFileThatCannotBeKeptAsideIsLeftAsItIsAndTheFailedWritesAreSaidOnce) {
  QTemporaryDir home, data;
  const QString prefs = supportOf(home.path()) + "/preferences.json";
  // A value of a kind the store does not keep (the tests' own preferences
  // writer reads it as JSON and leaves it be).
  const QByteArray damaged = R"({"on_startup": "openNewNote", "autosave_delay_seconds": 1, "theme_mode": {"x": 1}})";
  ASSERT_TRUE(writeRaw(prefs, damaged));
  // Where the copy would go stands a folder that cannot be replaced.
  ASSERT_TRUE(writeRaw(prefs + ".damaged/blocker", "x"));

  QuilletRun quillet(home.path(), {"-p", data.path()});
  ASSERT_TRUE(quillet.waitUntilShown());
  EXPECT_TRUE(waitFor([&] {
    return logOf(home.path()).contains(R"(could not be copied aside as \"preferences.json.damaged\", so it is left )"
                                       R"(as it is and changed settings are not saved.)");
  })) << logOf(home.path()).toStdString();
  EXPECT_FALSE(logOf(home.path()).contains("is kept as"));

  // Two notes saved, each added to the recent files: two writes of the
  // settings, both failing, said once.
  for (int notes = 1; notes <= 2; ++notes) {
    if (notes > 1) {
      quillet.keys("ctrl+n");
      ASSERT_TRUE(waitFor([&] { return logOf(home.path()).count("Open route named new") == 2; }));
      ASSERT_TRUE(quillet.waitUntilShown());
    }
    ASSERT_TRUE(quillet.chooseTool("ctrl+2"));
    quillet.drag(line({300, 300}, {600, 350}, 15));
    quillet.keys("ctrl+s");
    ASSERT_TRUE(waitFor([&] {
      return qletFiles(data.path()).size() == notes && logOf(home.path()).count("write the preferences failed") == notes;
    })) << logOf(home.path()).toStdString();
  }
  EXPECT_EQ(logOf(home.path()).count("Told the user: The settings could not be saved ("), 1);
  EXPECT_TRUE(quillet.close());
  EXPECT_EQ(readRaw(prefs), damaged) << "the damaged original, byte for byte";
}
