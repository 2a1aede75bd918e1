#pragma once

namespace quillet {

struct DisplayMetrics;

// The zoom that shows document units (96 per inch) at their real size on the
// display. Throws std::invalid_argument for a ratio that is not finite and positive.
double actualSizeZoom(const DisplayMetrics& metrics, double devicePixelRatio);

}  // namespace quillet
