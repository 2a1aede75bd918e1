// Mapping the layers of a page through asynchronous work.

#include <quillet_api/models/page/document_page_async.h>

#include <QCoreApplication>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace quillet {
namespace {

using namespace std::chrono_literals;

// Later layers finish first: the delay shrinks with the layer's name.
QCoro::Task<DocumentLayer> slowRename(DocumentLayer layer) {
  co_await QCoro::sleepFor(std::chrono::milliseconds(30 - 10 * layer.name().toInt()));
  if (layer.name() == "bad") throw std::runtime_error("bad layer");
  co_return layer.withName(layer.name() + "!");
}

// Whether the mapping fails with a runtime error. (QCoro 0.8's waitFor never
// returns from a task that throws, so the error is caught inside a coroutine.)
QCoro::Task<bool> failsWithRuntimeError(QCoro::Task<DocumentPage> task) {
  try {
    co_await std::move(task);
    co_return false;
  } catch (const std::runtime_error&) {
    co_return true;
  }
}

DocumentPage pageOf(std::initializer_list<const char*> names) {
  std::vector<DocumentLayer> layers;
  for (const char* name : names) layers.push_back(DocumentLayer({.name = name}));
  return DocumentPage({.layers = List<DocumentLayer>(std::move(layers))});
}

TEST(PageAsyncTest, KeepsTheLayerOrderAndFailsWithTheFirstError) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  const DocumentPage mapped = QCoro::waitFor(mapLayersAsync(pageOf({"0", "1", "2"}), slowRename));
  ASSERT_EQ(mapped.layers().size(), 3u);
  EXPECT_EQ(mapped.layers()[0].name(), "0!");
  EXPECT_EQ(mapped.layers()[2].name(), "2!");

  int calls = 0;
  const auto counting = [&calls](const DocumentLayer& layer) {
    ++calls;
    return slowRename(layer);
  };
  EXPECT_TRUE(QCoro::waitFor(failsWithRuntimeError(mapLayersAsync(pageOf({"0", "bad", "2"}), counting))));
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace quillet
