/*
 * Checks how font files become application fonts under family names taken from their file names.
 * Fonts are loaded from bytes or from a pack, then looked up among the registered families and in
 * the sorted list. The registering tests need a running GUI application and a real font file.
 */
#include <application/renderers/tests/render_test_support.h>
#include <application/services/font_service.h>
#include <quillet_api/helpers/fonts_textures.h>
#include <quillet_api/models/document/note_data.h>

#include <QFile>
#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// A font every build machine has (the application's own fallback).
QByteArray robotoBytes() {
  QFile file("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf");
  // A missing file gives empty bytes, which makes the test below skip instead of fail.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FontService, FamiliesComeFromFileNames) {
  struct Case {
    const char* file;
    const char* family;
  };
  // Only the last extension is removed, a leading dot does not begin one, and an existing prefix
  // is not doubled.
  for (const Case c : {Case{"Lobster.ttf", "Custom-Lobster"}, Case{"Custom-Lobster.otf", "Custom-Lobster"},
                       Case{"Plain", "Custom-Plain"}, Case{".hidden", "Custom-.hidden"},
                       Case{"a.b.ttf", "Custom-a.b"}})
    EXPECT_EQ(FontService::familyOfFile(c.file), c.family) << c.file;
}

TEST(FontService, RegistersEachFamilyOnceAndListsTheApplicationFonts) {
  test_support::ensureGuiApplication();
  const QByteArray roboto = robotoBytes();
  if (roboto.isEmpty()) GTEST_SKIP() << "fonts-roboto is not installed";
  FontService fonts;
  EXPECT_EQ(QCoro::waitFor(fonts.loadFont("Quillet-Test-Face.ttf", roboto)), "Custom-Quillet-Test-Face");
  // QFontInfo reports the font actually used, so this shows that the custom name leads to the
  // loaded bytes.
  EXPECT_EQ(QFontInfo(QFont("Custom-Quillet-Test-Face")).family(), "Roboto");
  // The first registration wins; refused bytes may be tried again later.
  EXPECT_EQ(QCoro::waitFor(fonts.loadFont("Quillet-Test-Face.otf", "not a font")), "Custom-Quillet-Test-Face");
  EXPECT_FALSE(QCoro::waitFor(fonts.loadFont("Quillet-Broken.ttf", "not a font")));
  EXPECT_EQ(QCoro::waitFor(fonts.loadFont("Quillet-Broken.ttf", roboto)), "Custom-Quillet-Broken");

  // A pack's font, and one it inherits from its parent document.
  const auto parent = std::make_shared<const NoteData>(setFont(NoteData(), "Quillet-Parent.ttf", roboto));
  // The pack has no font itself; whatever gets registered must come from the parent.
  const NoteData pack(nullptr, {}, parent);
  QCoro::waitFor(fonts.loadFontsFromPack(pack));
  EXPECT_TRUE(fonts.registeredFamilies().contains("Custom-Quillet-Parent"));

  const auto listed = QCoro::waitFor(fonts.getFonts());
  const auto find = [&](const QString& family) {
    return std::find_if(listed.begin(), listed.end(), [&](const auto& f) { return f.family == family; });
  };
  ASSERT_NE(find("Roboto"), listed.end());
  EXPECT_TRUE(find("Roboto")->isAppFont);
  ASSERT_NE(find("Custom-Quillet-Test-Face"), listed.end());
  EXPECT_TRUE(find("Custom-Quillet-Test-Face")->isAppFont);
  // The order is that of QString::compare, which is case-sensitive by default.
  EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                             [](const auto& a, const auto& b) { return a.family.compare(b.family) < 0; }));
}

}  // namespace
}  // namespace quillet
