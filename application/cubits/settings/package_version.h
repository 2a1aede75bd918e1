#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

namespace quillet {

// The running application's version text, without the build number.
class PackageVersion {
 public:
  virtual ~PackageVersion() = default;
  // Fails when the package information cannot be read.
  virtual QCoro::Task<QString> version() = 0;
};

}  // namespace quillet
