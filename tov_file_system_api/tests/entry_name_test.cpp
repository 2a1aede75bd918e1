/*
 * Checks which archive entry paths and name parts are accepted, through the isSafe functions that
 * answer with a bool and the check functions that throw InvalidEntryNameError. A path may not be
 * absolute, climb with ".." or hold empty segments, while a name part is a piece of one segment
 * and may hold dots freely.
 */
#include <tov_file_system_api/archive/entry_name.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(EntryNameTest, PathsStayInsideTheArchive) {
  struct Case {
    const char16_t* path;
    bool folder;
    bool safe;
  };
  // The folder flag decides about a closing slash: "QLET/pages/" passes as a folder entry and
  // fails as a file. Dots matter only as a whole segment, so "0..json" passes.
  const Case cases[] = {
      {u"QLET/pages/0.a.json", false, true},
      {u"QLET/pages/0..json", false, true},  // a page with an empty name
      {u"QLET/pages/2.Chapter 1.2.json", false, true},
      {u"QLET/pages/", true, true},
      {u"QLET/pages/", false, false},  // only folder entries end in "/"
      {u"", false, false},
      {u"/etc/passwd", false, false},
      {u"\\evil", false, false},
      {u"QLET/../x", false, false},
      {u"QLET\\..\\x", false, false},
      {u"..", false, false},
      {u"./QLET/info.json", false, false},
      {u"QLET//info.json", false, false},
      {u"C:/x", false, false},
      {u"C:", false, false},
      {u"QLET/a:b.json", false, true},  // a colon inside a name is a name
      {u"QLET/pages/...json", false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isSafeEntryPath(QString::fromUtf16(c.path), c.folder), c.safe)
        << QString::fromUtf16(c.path).toStdString();
  EXPECT_FALSE(isSafeEntryPath(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
  EXPECT_THROW(checkEntryPath(u"../x"), InvalidEntryNameError);
  EXPECT_NO_THROW(checkEntryPath(u"QLET/info.json"));
}

TEST(EntryNameTest, NamePartsHaveNoSeparators) {
  EXPECT_TRUE(isSafeEntryNamePart(u"Chapter 1.2"));
  EXPECT_TRUE(isSafeEntryNamePart(u".."));  // forms "<n>....json", one segment
  EXPECT_TRUE(isSafeEntryNamePart(u""));
  EXPECT_FALSE(isSafeEntryNamePart(u"a/b"));
  EXPECT_FALSE(isSafeEntryNamePart(u"a\\b"));
  try {
    checkEntryNamePart(u"../../x", "page name");
    FAIL();
  } catch (const InvalidEntryNameError& e) {
    // The message must say which part was refused, as given in the second argument.
    EXPECT_NE(std::string(e.what()).find("page name"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet
