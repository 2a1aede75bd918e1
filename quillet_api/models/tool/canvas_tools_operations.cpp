#include <quillet_api/models/tool/canvas_tools.h>

namespace quillet {

// Square symbologies get a square picture; Code 128 is a wide strip.
double width(BarcodeType type) {
  switch (type) {
    case BarcodeType::qrCode: return 256;
    case BarcodeType::dataMatrix: return 256;
    case BarcodeType::code128: return 400;
  }
  return 256;
}

double height(BarcodeType type) {
  switch (type) {
    case BarcodeType::qrCode: return 256;
    case BarcodeType::dataMatrix: return 256;
    case BarcodeType::code128: return 150;
  }
  return 256;
}

}  // namespace quillet
