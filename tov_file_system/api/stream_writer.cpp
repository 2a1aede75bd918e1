/*
 * Runs a writer against an in-memory buffer and returns the bytes it wrote.
 */
#include <tov_file_system/api/stream_writer.h>

#include <QBuffer>

namespace quillet {

QByteArray collectStreamed(const StreamWriter& write) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  write(buffer);
  buffer.close();
  return bytes;
}

}  // namespace quillet
