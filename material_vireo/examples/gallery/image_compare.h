#pragma once

#include <QImage>
#include <QString>

namespace quillet {

struct ImageDifference {
  bool sameSize = false;
  double differingFraction = 1;  // pixels whose channels differ by more than the threshold
};

ImageDifference compareImages(const QImage& a, const QImage& b, int channelThreshold = 40);

}  // namespace quillet
