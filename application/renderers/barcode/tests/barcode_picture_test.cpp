/*
 * Checks the barcode pictures by reading them back. Each case goes through makeBarcode, and both
 * its image and its rendered SVG must give the original text in ZXing's reader; where zbarimg is
 * installed and knows the kind, the saved image must pass there too. The other tests cover refused
 * texts and the size and colour written into the SVG.
 */
#include <application/renderers/barcode/barcode_picture.h>

#include <application/renderers/tests/render_test_support.h>

#include <application/renderers/barcode/tests/barcode_read_back.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::readBarcode;
using test_support::renderedSvg;

struct Case {
  BarcodeType type;
  QString text;
  const char* zbarKind;  // zbar's name of the kind; none: zbar has no reader for it
};

const std::vector<Case> cases{
    {BarcodeType::qrCode, QStringLiteral("https://example.org/notes?page=3"), "qrcode"},
    {BarcodeType::qrCode, QStringLiteral("Grüße, 日本"), "qrcode"},
    {BarcodeType::code128, QStringLiteral("QUILLET-128 abc"), "code128"},
    {BarcodeType::dataMatrix, QStringLiteral("Data Matrix 42"), nullptr},
};

TEST(BarcodePictureTest, EveryKindReadsBackToItsText) {
  test_support::ensureGuiApplication();
  const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Case& c : cases) {
    const BarcodeResult made = makeBarcode(c.type, c.text);
    ASSERT_TRUE(made.modules) << made.error.toStdString();
    const QImage image = barcodeImage(*made.modules, 4);
    EXPECT_EQ(readBarcode(image), c.text) << c.text.toStdString();
    EXPECT_EQ(readBarcode(renderedSvg(barcodeSvg(*made.modules, c.type, SRGBColor(0xFF000000)))), c.text)
        << "the SVG, " << c.text.toStdString();
    // Leaves out only the zbar half; the ZXing checks above have already run for this case.
    if (!c.zbarKind || zbar.isEmpty()) continue;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(image.save(path));
    QProcess process;
    // All of zbar's kinds are switched off and then just the expected one on, so a match under
    // another kind cannot pass. Raw output is the bare text, and trimming drops its line end.
    process.start(zbar, {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                         QStringLiteral("-S%1.enable").arg(QString::fromLatin1(c.zbarKind)), path});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), c.text) << c.zbarKind;
  }
  // Placed after the loop, so the ZXing checks still count before the test reports itself as
  // skipped.
  if (zbar.isEmpty()) GTEST_SKIP() << "zbarimg is not installed; read back with ZXing alone";
}

// The refusals come by different routes: the empty and the umlaut text fail makeBarcode's own
// checks, while the 8000 digits reach the writer and depend on its exception being caught.
TEST(BarcodePictureTest, TextsAKindCannotHoldAreRefused) {
  EXPECT_FALSE(makeBarcode(BarcodeType::qrCode, QString()).modules);
  const BarcodeResult umlaut = makeBarcode(BarcodeType::code128, QStringLiteral("Grüße"));
  EXPECT_FALSE(umlaut.modules);
  EXPECT_FALSE(umlaut.error.isEmpty());
  // More than the largest QR code holds.
  EXPECT_FALSE(makeBarcode(BarcodeType::qrCode, QString(8000, QLatin1Char('7'))).modules);
}

TEST(BarcodePictureTest, TheSvgHasTheKindsSizeAndColour) {
  const BarcodeResult made = makeBarcode(BarcodeType::code128, QStringLiteral("A1"));
  ASSERT_TRUE(made.modules);
  const QByteArray svg = barcodeSvg(*made.modules, BarcodeType::code128, SRGBColor(0x80123456));
  EXPECT_TRUE(svg.contains("width=\"400.0\" height=\"150.0\""));
  // The alpha byte 0x80 is 128 / 255 = 0.502. The closing quote is left out, so further decimals
  // would still match.
  EXPECT_TRUE(svg.contains("fill=\"#123456\" fill-opacity=\"0.50"));
}

}  // namespace
}  // namespace quillet
