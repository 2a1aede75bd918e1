#pragma once

#include <QByteArray>

#include <functional>

class QIODevice;

namespace quillet {

// Writes a file's content to a device as it is made, so that a large file
// never sits whole in memory. It may run on a worker thread: it captures
// copies of immutable values only. Throws when the content cannot be made or
// the device fails.
using StreamWriter = std::function<void(QIODevice&)>;

// The content write makes, whole, for a store that needs it as bytes.
QByteArray collectStreamed(const StreamWriter& write);

}  // namespace quillet
