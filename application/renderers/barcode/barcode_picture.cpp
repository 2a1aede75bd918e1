/*
 * Turns a text into a grid of modules, and the grid into a picture. makeBarcode checks the text,
 * has ZXing encode it without a margin and copies the dark modules into a grid with its own quiet
 * zone; an encoding exception comes back as a message in the result. barcodeSvg and barcodeImage
 * draw from that grid, and both take a grid one module high to be a linear code, whose single row
 * they stretch into bars.
 */
#include <application/renderers/barcode/barcode_picture.h>

#include <application/renderers/svg_writer.h>

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>

#include <algorithm>
#include <exception>
#include <string>

namespace quillet {

namespace {

ZXing::BarcodeFormat formatOf(BarcodeType type) {
  switch (type) {
    case BarcodeType::qrCode: return ZXing::BarcodeFormat::QRCode;
    case BarcodeType::dataMatrix: return ZXing::BarcodeFormat::DataMatrix;
    case BarcodeType::code128: return ZXing::BarcodeFormat::Code128;
  }
  return ZXing::BarcodeFormat::QRCode;
}

// The quiet zone readers need around a code, in modules.
int quietZone(BarcodeType type) {
  switch (type) {
    case BarcodeType::qrCode: return 4;
    case BarcodeType::dataMatrix: return 2;
    case BarcodeType::code128: return 10;
  }
  // Pairs with the QR fallback of formatOf, so both treat a value outside the cases as a QR code.
  return 4;
}

}  // namespace

BarcodeResult makeBarcode(BarcodeType type, const QString& text) {
  BarcodeResult result;
  if (text.isEmpty()) {
    result.error = QStringLiteral("A barcode needs a text");
    return result;
  }
  // Code 128 holds bytes, which the writer takes as Latin-1.
  if (type == BarcodeType::code128) {
    // Checked per UTF-16 unit: "ü" is 0xFC, above 0x7E, so it is refused before the writer runs,
    // as are both halves of a surrogate pair.
    for (QChar c : text)
      if (c.unicode() > 0x7E || c.unicode() < 0x20) {
        result.error = QStringLiteral("Code 128 holds only printable ASCII characters");
        return result;
      }
  }
  try {
    ZXing::MultiFormatWriter writer(formatOf(type));
    writer.setMargin(0);
    if (type == BarcodeType::qrCode) writer.setEncoding(ZXing::CharacterSet::UTF8);
    // Width and height 0: one pixel per module, the code's own size.
    const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 0, 0);
    const int q = quietZone(type);
    BarcodeModules modules;
    modules.width = matrix.width() + 2 * q;
    // A linear code is one row of bars; give it a height for the picture.
    const bool linear = type == BarcodeType::code128;
    const int rows = linear ? 1 : matrix.height();
    // A linear code gets its quiet zone left and right only and stays one row high. A QR code of
    // 21 modules becomes 29 by 29, its top left module at index 4 * 29 + 4 = 120.
    modules.height = linear ? 1 : rows + 2 * q;
    modules.dark.assign(size_t(modules.width) * size_t(modules.height), false);
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < matrix.width(); ++x)
        if (matrix.get(x, linear ? 0 : y))
          modules.dark[size_t(linear ? 0 : y + q) * size_t(modules.width) + size_t(x + q)] = true;
    // Set only once the grid is complete, so a throw leaves modules empty and the error filled.
    result.modules = std::move(modules);
  } catch (const std::exception& error) {
    result.error = QStringLiteral("The barcode cannot be made: %1").arg(QString::fromUtf8(error.what()));
  }
  return result;
}

QByteArray barcodeSvg(const BarcodeModules& modules, BarcodeType type, SRGBColor color) {
  const double w = width(type);
  const double h = height(type);
  const bool linear = modules.height == 1;
  const double moduleW = w / modules.width;
  const double moduleH = linear ? h : h / modules.height;
  QString path;
  for (int y = 0; y < modules.height; ++y) {
    int x = 0;
    while (x < modules.width) {
      if (!modules.at(x, y)) {
        ++x;
        continue;
      }
      // Neighbouring dark modules of a row become one rectangle, which keeps the path short and
      // leaves no seams inside a bar: dark modules 4 to 10 give end = 11 and a width of 7 modules.
      int end = x;
      while (end < modules.width && modules.at(end, y)) ++end;
      path += QStringLiteral("M%1 %2h%3v%4h-%3z")
                  .arg(svgNumber(x * moduleW), svgNumber(y * moduleH), svgNumber((end - x) * moduleW), svgNumber(moduleH));
      x = end;
    }
  }
  const QString svg =
      QStringLiteral(
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\" "
          "shape-rendering=\"crispEdges\"><rect width=\"%1\" height=\"%2\" fill=\"#ffffff\"/>"
          "<path fill=\"%3\" fill-opacity=\"%4\" d=\"%5\"/></svg>")
          .arg(svgNumber(w), svgNumber(h), svgColor(color), svgOpacity(color), path);
  return svg.toUtf8();
}

QImage barcodeImage(const BarcodeModules& modules, int scale) {
  scale = std::max(1, scale);
  const bool linear = modules.height == 1;
  // Bars a quarter as high as the code is wide, quiet zone included: 77 modules give 19 rows, each
  // a repeat of row 0.
  const int rows = linear ? std::max(1, modules.width / 4) : modules.height;
  QImage image(modules.width * scale, rows * scale, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < modules.width; ++x)
      if (modules.at(x, linear ? 0 : y)) painter.fillRect(x * scale, y * scale, scale, scale, Qt::black);
  return image;
}

}  // namespace quillet
