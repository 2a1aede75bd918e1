/*
 * Checks how export names are cleaned and cut, what the export requests carry, how template names
 * expand and which clipboard type page bytes get. The cases are plain calls compared with fixed
 * results, except that the preview of the date is compared with the current one and the clipboard
 * case needs an application object.
 */
#include <application/api/save/export_helpers.h>
#include <application/api/save/template_file_name.h>

#include <quillet_api/helpers/asset_file_type.h>
#include <record_kit/core/errors.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Outer blanks and a trailing dot go, the colon, question mark, tab and 0x7f each become an
// underscore, a leading dot stays, and a name left empty or not given becomes output.
TEST(ExportFileNameTest, NamesEveryFileSystemAccepts) {
  struct Case {
    std::optional<QString> name;
    QString expected;
  };
  for (const Case& c :
       {Case{QStringLiteral("  Report: Q1?.  "), QStringLiteral("Report_ Q1_")},
        Case{QStringLiteral("..."), QStringLiteral("output")}, Case{std::nullopt, QStringLiteral("output")},
        Case{QStringLiteral(".hidden name"), QStringLiteral(".hidden name")},
        Case{QStringLiteral("a\tb\x7f"), QStringLiteral("a_b_")}}) {
    EXPECT_EQ(sanitizeExportFileName(c.name), c.expected) << c.name.value_or("(none)").toStdString();
  }
}

TEST(ExportFileNameTest, LongNamesAreCutAtACharacterBoundaryWithinTheByteLimit) {
  // Three bytes per character in UTF-8, four for the emoji (a surrogate pair).
  const QString cjk = QString(100, QChar(0x6587));
  const QString cut = sanitizeExportFileName(cjk);
  // 255 bytes at three per character leave exactly 85 characters.
  EXPECT_EQ(cut, QString(85, QChar(0x6587)));
  EXPECT_LE(cut.toUtf8().size(), 255);

  const QString emoji = QString(70, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60);
  const QString emojiCut = sanitizeExportFileName(emoji);
  EXPECT_LE(emojiCut.toUtf8().size(), 255);
  EXPECT_FALSE(emojiCut.back().isHighSurrogate());
  // After the 70 letters 185 bytes are left: 46 emoji take 184, and a 47th would not fit.
  EXPECT_EQ(emojiCut.toUtf8().size(), 70 + 4 * 46);

  // The extension still fits, and a cut never ends on a dot or a space.
  const ExportFileRequest xopp =
      xoppExportRequest({}, QString(250, u'a') + QStringLiteral(". b"), QStringLiteral("Export"));
  // 250 letters and the five bytes of .xopp make exactly 255, so nothing of the tail remains.
  EXPECT_EQ(xopp.fileName, QString(250, u'a') + QStringLiteral(".xopp"));
  EXPECT_LE(xopp.fileName.toUtf8().size(), 255);
}

TEST(ExportRequestTest, NamesAndTypesOfTheExports) {
  const ExportFileRequest xopp = xoppExportRequest("x", QStringLiteral("Lecture 3/4"), QStringLiteral("Export"));
  EXPECT_EQ(xopp.fileName, QStringLiteral("Lecture 3_4.xopp"));
  EXPECT_EQ(xopp.mimeType, QStringLiteral("application/x-xojpp"));
  EXPECT_FALSE(xopp.share);
  const ExportFileRequest zip = zipExportRequest("z", QStringLiteral("Export"));
  EXPECT_EQ(zip.fileName, QStringLiteral("output.zip"));
  EXPECT_EQ(zip.uti, QStringLiteral("public.zip-archive"));
  const ExportFileRequest svg = svgExportRequest(QStringLiteral("<svg>\u00e9</svg>"), QStringLiteral("Export"));
  // The accented letter becomes two bytes, which shows that the text is written as UTF-8.
  EXPECT_EQ(svg.bytes, QByteArray("<svg>\xc3\xa9</svg>"));
  EXPECT_EQ(svg.mimeType, QStringLiteral("image/svg+xml"));
}

TEST(TemplateFileNameTest, PreviewsAndTheRegularExpressionsFormats) {
  const QDateTime at(QDate(2024, 3, 2), QTime(9, 5));
  EXPECT_EQ(resolveTemplateFileName(QStringLiteral("{date:yyyy}{date:MM}"), at), QStringLiteral("202403"));
  // A brace inside a format is no formatted placeholder: it stays open.
  EXPECT_THROW(resolveTemplateFileName(QStringLiteral("{date:a{b}"), at), JsonFormatError);
  EXPECT_EQ(previewTemplateFileName(QStringLiteral("   ")), std::nullopt);
  // An empty format throws in resolveTemplateFileName; the preview turns that into no name.
  EXPECT_EQ(previewTemplateFileName(QStringLiteral("{time:}")), std::nullopt);
  EXPECT_EQ(previewTemplateFileName(QStringLiteral("{date}")),
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")));
}

TEST(ClipboardDataTest, PageBytesGoUnderThePageType) {
  static int argc = 1;
  static char name[] = "application_tests";
  static char* argv[] = {name, nullptr};
  // The clipboard needs an application object, made here only if there is none yet; argc and argv
  // are static because QApplication keeps referring to them.
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
  writeClipboardData(*QGuiApplication::clipboard(), "{\"page\":1}");
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data);
  EXPECT_EQ(data->data(QStringLiteral("application/x-quillet-page")), QByteArray("{\"page\":1}"));
}

}  // namespace
}  // namespace quillet
