/*
 * Compresses a byte array with zlib's streaming interface, collecting the output through a fixed
 * buffer.
 */
#include <quillet_api/converter/xopp_gzip.h>

#include <zlib.h>

#include <limits>
#include <stdexcept>

namespace quillet::xopp_export {

QByteArray gzipCompress(const QByteArray& bytes) {
  z_stream stream{};
  // 16 + MAX_WBITS asks for the gzip wrapper instead of zlib's own.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("Could not start compressing");
  QByteArray out;
  const auto* next = reinterpret_cast<const Bytef*>(bytes.constData());
  qsizetype left = bytes.size();
  char buffer[64 * 1024];
  int status = Z_OK;
  do {
    // avail_in is a uInt, so larger input goes in by pieces. Z_FINISH comes with the last piece;
    // empty input finishes at once and still gives a complete gzip member.
    const auto chunk = uInt(std::min<qsizetype>(left, std::numeric_limits<uInt>::max()));
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = chunk;
    const int flush = chunk == left ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      status = deflate(&stream, flush);
      if (status == Z_STREAM_ERROR) {
        deflateEnd(&stream);
        throw std::runtime_error("Could not compress");
      }
      // A completely filled buffer may mean that more output is waiting, so deflate runs again
      // until it leaves room.
      out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0);
    next += chunk;
    left -= chunk;
  } while (status != Z_STREAM_END);
  deflateEnd(&stream);
  return out;
}

}  // namespace quillet::xopp_export
