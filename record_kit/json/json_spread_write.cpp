#include <record_kit/json/json_spread_write.h>

#include <record_kit/core/spread_work.h>
#include <record_kit/json/json_writer.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::json {

namespace {

thread_local bool serialLists = false;
thread_local ListSpreadLimits spreadLimits;

// Chunk buffers are cleared, not freed, between writes, so that writing a
// large page again touches no fresh memory. They go back to a common stock
// rather than stay with the thread that filled them: a helper may join
// another write before this one has copied its chunks out.
class BufferStock {
 public:
  std::unique_ptr<std::string> take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::make_unique<std::string>();
    auto buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }

  void give(std::unique_ptr<std::string> buffer) {
    // A buffer that grew past this is given back rather than kept for good.
    constexpr std::size_t kKept = std::size_t(64) << 20;
    if (buffer->capacity() > kKept) return;
    buffer->clear();
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::string>> free_;
};

BufferStock& stock() {
  static auto* made = new BufferStock;  // kept to the end: helpers may outlive statics
  return *made;
}

std::atomic<std::uint64_t> nextJob{1};

struct Chunk {
  const std::string* buffer = nullptr;
  std::size_t at = 0;
  std::size_t size = 0;
  std::string_view lastKey;
  std::exception_ptr failure;
};

class SpreadJob {
 public:
  explicit SpreadJob(std::size_t chunkCount) : chunks(chunkCount) {}
  ~SpreadJob() {
    for (auto& buffer : buffers_) stock().give(std::move(buffer));
  }

  // One buffer for every thread taking part: the chunks it writes follow one another in it.
  std::string& threadBuffer() {
    thread_local std::uint64_t job = 0;
    thread_local std::string* buffer = nullptr;
    if (job != id_) {
      auto taken = stock().take();
      buffer = taken.get();
      std::lock_guard lock(mutex_);
      buffers_.push_back(std::move(taken));
      job = id_;
    }
    return *buffer;
  }

  void fail(std::size_t chunk) {
    chunks[chunk].failure = std::current_exception();
    std::size_t seen = firstFailed.load();
    while (chunk < seen && !firstFailed.compare_exchange_weak(seen, chunk)) {
    }
  }

  std::vector<Chunk> chunks;
  // The lowest chunk that failed: its error is the one writing in order meets first.
  std::atomic<std::size_t> firstFailed{std::numeric_limits<std::size_t>::max()};

 private:
  const std::uint64_t id_ = nextJob.fetch_add(1);
  std::mutex mutex_;
  std::vector<std::unique_ptr<std::string>> buffers_;
};

}  // namespace

ListSpreadLimits listSpreadLimits() { return spreadLimits; }
void setListSpreadLimits(const ListSpreadLimits& to) { spreadLimits = to; }

SerialListWriting::SerialListWriting() : before_(serialLists) { serialLists = true; }
SerialListWriting::~SerialListWriting() { serialLists = before_; }

namespace detail {

void writeListItems(JsonWriter& writer, std::size_t count, const void* context, WriteItems writeItems) {
  if (serialLists || count == 0 || count < spreadLimits.minItems || spareCores() == 0) {
    writeItems(context, writer, 0, count);
    return;
  }
  // Lists inside these items are written in place, on whichever thread writes the item.
  const SerialListWriting inside;
  // The first items, written in place, tell what an item comes to.
  const std::size_t start = writer.outputSize();
  std::size_t sample = 0;
  do {
    writeItems(context, writer, sample, sample + 1);
    ++sample;
  } while (sample < std::min(spreadLimits.sampleItems, count) &&
           writer.outputSize() - start < spreadLimits.sampleBytes);
  const std::size_t rest = count - sample;
  const double perItem = double(writer.outputSize() - start) / double(sample);
  const double restBytes = perItem * double(rest);
  if (rest == 0 || restBytes < double(spreadLimits.minSpreadBytes)) {
    writeItems(context, writer, sample, count);
    return;
  }
  // Chunks of about chunkBytes, smaller where that leaves a core idle.
  const double chunkBytes = std::min(double(spreadLimits.chunkBytes), restBytes / double(spareCores() + 1));
  const std::size_t perChunk = std::clamp<std::size_t>(std::size_t(chunkBytes / std::max(perItem, 1.0)), 1, rest);
  const std::size_t chunkCount = (rest + perChunk - 1) / perChunk;

  SpreadJob job(chunkCount);
  spreadWork(chunkCount, spareCores(), [&](std::size_t c) {
    if (c > job.firstFailed.load()) return;  // an earlier chunk's error is the one to report
    const SerialListWriting inChunk;
    try {
      std::string& buffer = job.threadBuffer();
      Chunk& chunk = job.chunks[c];
      chunk.buffer = &buffer;
      chunk.at = buffer.size() + 1;  // past the '['
      JsonWriter part(buffer);
      part.beginArray();
      writeItems(context, part, sample + rest * c / chunkCount, sample + rest * (c + 1) / chunkCount);
      part.endArray();
      chunk.size = buffer.size() - 1 - chunk.at;
      chunk.lastKey = part.currentKey();
    } catch (...) {
      job.fail(c);
    }
  });
  if (const std::size_t failed = job.firstFailed.load(); failed < chunkCount)
    std::rethrow_exception(job.chunks[failed].failure);
  std::size_t total = 0;
  for (const Chunk& chunk : job.chunks) total += chunk.size + 1;
  writer.reserve(total);
  for (const Chunk& chunk : job.chunks)
    writer.appendItems(std::string_view(*chunk.buffer).substr(chunk.at, chunk.size), chunk.lastKey);
}

}  // namespace detail
}  // namespace quillet::json
