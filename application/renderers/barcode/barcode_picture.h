#pragma once

// The barcode tool's codes: QR, Data Matrix and Code 128, made as a grid of
// modules and written as an SVG picture (what the tool places) or an image.

#include <quillet_api/models/tool/canvas_tools.h>
#include <record_kit/color/srgb_color.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace quillet {

// The dark modules of a code, row by row, with a quiet zone around them.
struct BarcodeModules {
  int width = 0;
  int height = 0;
  std::vector<bool> dark;
  bool at(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)]; }
};

// The code of the text, or an error naming why it cannot be made (empty
// text, text the kind cannot hold, such as Code 128 beyond Latin-1, or more
// than the kind holds).
struct BarcodeResult {
  std::optional<BarcodeModules> modules;
  QString error;
};
BarcodeResult makeBarcode(BarcodeType type, const QString& text);

// Dark modules in the colour on a white ground, drawn into the kind's
// picture size (BarcodeType width and height) with square modules where the
// kind has them.
QByteArray barcodeSvg(const BarcodeModules& modules, BarcodeType type, SRGBColor color);
// Each module as scale × scale pixels, black on white: for checks and previews.
QImage barcodeImage(const BarcodeModules& modules, int scale);

}  // namespace quillet
