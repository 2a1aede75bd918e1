#include <quillet_api/converter/xopp_decode.h>

#include <quillet_api/archive/zip_archive.h>
#include <quillet_api/converter/load_limits.h>
#include <quillet_api/converter/xopp_import.h>

#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillet::xopp_import {

namespace {

// Small enough for the allocator to reuse freed chunks instead of mapping
// fresh pages for each, large enough that handing one over costs nothing.
constexpr qsizetype kChunk = qsizetype(64) << 10;
// How far inflating may run ahead of the reader.
constexpr std::size_t kChunksAhead = 32;

[[noreturn]] void fail(const std::string& message) { throw XoppFormatError(message); }

[[noreturn]] void failTooLarge(qsizetype limit) {
  const std::string size =
      limit % (qsizetype(1) << 20) == 0 ? std::to_string(limit >> 20) + " MiB" : std::to_string(limit) + " bytes";
  fail("Xournal++ document is larger than " + size + " when unpacked");
}

[[noreturn]] void failUtf8() { fail("Xournal++ document is not valid UTF-8"); }

bool isGzipStart(const char* data, qsizetype size) {
  return size >= 2 && static_cast<unsigned char>(data[0]) == 0x1F && static_cast<unsigned char>(data[1]) == 0x8B;
}

QByteArray packageXml(const ZipArchive& archive, qsizetype maxXmlSize) {
  const auto index = archive.indexOf(QStringLiteral("content.xml"));
  if (!index || archive.entries()[*index].isFolder) fail("Xournal++ package has no content.xml");
  // The declared size is checked first so that nothing is inflated for a
  // document that would be refused anyway; the reader holds an entry to it.
  if (archive.entries()[*index].size > std::uint64_t(maxXmlSize)) failTooLarge(maxXmlSize);
  if (LoadBudget* budget = LoadBudget::current())
    budget->spend(archive.entries()[*index].size, QStringLiteral("content.xml"));
  QByteArray xml = archive.read(*index);
  if (xml.size() > maxXmlSize) failTooLarge(maxXmlSize);
  return xml;
}

// Inflates gzip data (one or more members), handing the output on in pieces
// of at most kChunk bytes; read, when given, follows the input taken. Throws
// XoppFormatError.
void inflateGzip(const QByteArray& bytes, qsizetype limit, const std::function<void(const char*, qsizetype)>& out,
                 std::atomic<qsizetype>* read = nullptr) {
  if (bytes.isEmpty()) fail("Xournal++ file is empty");
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) fail("Cannot start gzip decompression");
  struct Release {
    z_stream* stream;
    ~Release() { inflateEnd(stream); }
  } release{&stream};

  const char* input = bytes.constData();
  qsizetype consumed = 0;
  qsizetype size = 0;
  std::vector<char> buffer(static_cast<std::size_t>(kChunk));
  for (;;) {
    if (stream.avail_in == 0 && consumed < bytes.size()) {
      const qsizetype chunk = std::min<qsizetype>(bytes.size() - consumed, qsizetype(1) << 30);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input + consumed));
      stream.avail_in = uInt(chunk);
      consumed += chunk;
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = uInt(kChunk);
    const int status = inflate(&stream, Z_NO_FLUSH);
    const qsizetype produced = kChunk - qsizetype(stream.avail_out);
    if (read) read->store(consumed - qsizetype(stream.avail_in), std::memory_order_relaxed);
    size += produced;
    if (size > limit) failTooLarge(limit);
    if (produced > 0) out(buffer.data(), produced);
    if (status == Z_STREAM_END) {
      // gzip allows several members one after the other; anything else after
      // the first member is ignored, as gzip itself does with trailing bytes.
      const qsizetype left = qsizetype(stream.avail_in) + (bytes.size() - consumed);
      const char* next = input + (bytes.size() - left);
      if (!isGzipStart(next, left) || inflateReset(&stream) != Z_OK) break;
      continue;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == bytes.size()) {
      fail("Xournal++ file ends inside its gzip data");
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      fail(std::string("Xournal++ file is neither a ZIP package nor gzip data: ") +
           (stream.msg ? stream.msg : "inflate error " + std::to_string(status)));
    }
  }
}

// Whether text that comes in pieces is UTF-8, a sequence split between two
// pieces included.
class Utf8Check {
 public:
  bool accepts(const char* data, qsizetype size) {
    buffer_.resize(std::size_t(decoder_.requiredSpace(size)));
    decoder_.appendToBuffer(buffer_.data(), QByteArrayView(data, size));
    return !decoder_.hasError();
  }
  // A sequence left open at the end is an error too: what follows it then
  // cannot continue it.
  bool acceptsEnd() { return accepts("\n", 1); }

 private:
  QStringDecoder decoder_{QStringDecoder::Utf8};
  std::vector<QChar> buffer_;
};

struct Cancelled {};

}  // namespace

QByteArray gunzip(const QByteArray& bytes, qsizetype limit) {
  QByteArray out;
  inflateGzip(bytes, limit, [&](const char* data, qsizetype size) { out.append(data, size); });
  return out;
}

struct XoppTextSource::Impl {
  std::shared_ptr<const ZipArchive> archive;
  // The package form: its whole content.xml, handed out in pieces.
  QByteArray packageText;
  std::atomic<qsizetype> packageAt = 0;
  Utf8Check packageCheck;

  // The gzip form: what the inflating thread has made and the reader not yet taken.
  std::mutex mutex;
  std::condition_variable changed;
  // Each with the input the inflating had taken when it was made.
  std::deque<std::pair<QByteArray, qsizetype>> chunks;
  bool done = false;
  bool cancelled = false;
  std::exception_ptr error;
  std::thread inflating;
  std::function<void()> chunkHook;
  // Of the gzip form: its size, how much of it the inflating has taken, and
  // how much the chunks the reader took were made of.
  qsizetype inputSize = 0;
  std::atomic<qsizetype> inputRead = 0;
  std::atomic<qsizetype> inputTaken = 0;

  void push(const char* data, qsizetype size) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return chunks.size() < kChunksAhead || cancelled; });
    if (cancelled) throw Cancelled();
    chunks.emplace_back(QByteArray(data, size), inputRead.load(std::memory_order_relaxed));
    changed.notify_all();
  }

  void inflateAll(const QByteArray& bytes, qsizetype maxXmlSize) {
    std::exception_ptr failure;
    try {
      Utf8Check check;
      bool utf8 = true;
      inflateGzip(
          bytes, maxXmlSize,
          [&](const char* data, qsizetype size) {
            // After a UTF-8 error the rest is still inflated: its own errors win.
            if (utf8 && !check.accepts(data, size)) utf8 = false;
            if (utf8) {
              push(data, size);
            } else {
              const std::lock_guard lock(mutex);
              if (cancelled) throw Cancelled();
            }
          },
          &inputRead);
      if (!utf8 || !check.acceptsEnd()) failUtf8();
    } catch (const Cancelled&) {
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard lock(mutex);
    error = failure;
    done = true;
    changed.notify_all();
  }
};

XoppTextSource::XoppTextSource(const QByteArray& bytes, qsizetype maxXmlSize) : d_(std::make_unique<Impl>()) {
  if (bytes.size() >= 4 && bytes.startsWith(QByteArrayView("PK\x03\x04", 4))) {
    d_->archive = ZipArchive::open(bytes);
    d_->packageText = packageXml(*d_->archive, maxXmlSize);
    d_->done = true;
    return;
  }
  d_->inputSize = bytes.size();
  d_->inflating = std::thread([impl = d_.get(), bytes, maxXmlSize] { impl->inflateAll(bytes, maxXmlSize); });
}

XoppTextSource::~XoppTextSource() {
  {
    const std::lock_guard lock(d_->mutex);
    d_->cancelled = true;
    d_->changed.notify_all();
  }
  if (d_->inflating.joinable()) d_->inflating.join();
}

const std::shared_ptr<const ZipArchive>& XoppTextSource::archive() const { return d_->archive; }

double XoppTextSource::readShare() const {
  const qsizetype size = d_->archive ? d_->packageText.size() : d_->inputSize;
  const qsizetype read = d_->archive ? d_->packageAt.load() : d_->inputTaken.load(std::memory_order_relaxed);
  return size > 0 ? std::clamp(double(read) / double(size), 0.0, 1.0) : 1.0;
}

void XoppTextSource::setChunkHook(std::function<void()> hook) { d_->chunkHook = std::move(hook); }

bool XoppTextSource::next(QByteArray& chunk) {
  if (d_->chunkHook) d_->chunkHook();
  if (d_->archive) {
    const qsizetype at = d_->packageAt;
    const qsizetype left = d_->packageText.size() - at;
    if (left == 0) {
      if (!d_->packageCheck.acceptsEnd()) failUtf8();
      return false;
    }
    const qsizetype size = std::min(left, kChunk);
    const char* data = d_->packageText.constData() + at;
    d_->packageAt = at + size;
    if (!d_->packageCheck.accepts(data, size)) failUtf8();
    chunk = QByteArray(data, size);
    return true;
  }
  std::unique_lock lock(d_->mutex);
  d_->changed.wait(lock, [&] { return !d_->chunks.empty() || d_->done; });
  if (!d_->chunks.empty()) {
    chunk = std::move(d_->chunks.front().first);
    d_->inputTaken.store(d_->chunks.front().second, std::memory_order_relaxed);
    d_->chunks.pop_front();
    d_->changed.notify_all();
    return true;
  }
  if (d_->error) std::rethrow_exception(d_->error);
  d_->inputTaken.store(d_->inputSize, std::memory_order_relaxed);
  return false;
}

void XoppTextSource::drain() {
  QByteArray chunk;
  while (next(chunk)) {
  }
}

}  // namespace quillet::xopp_import
