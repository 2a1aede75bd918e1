#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

namespace quillet {

// The free-name search of the file and key stores: the path itself, or the
// first of "base (1).ext", "base (2).ext", … in the same folder for which
// exists answers false. The extension is the last segment's from its last
// ".", so "/a.tar.gz" gives "/a.tar (1).gz".
QCoro::Task<QString> findFreeName(QString path, std::function<QCoro::Task<bool>(QString)> exists);

}  // namespace quillet
