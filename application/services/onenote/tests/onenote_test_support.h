/*
 * Loads a sample, drives a converter task on the calling thread until it ends, and narrows one
 * page of the result down to typed elements and their text.
 */
#pragma once

// What the OneNote tests share: the sample files, running a task to its end
// with Qt's event loop turning (the reader library answers through it), and
// the elements of a converted page.

#include <async_state/tests/event_wait.h>
#include <async_state/tests/task_probe.h>

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <stdexcept>
#include <type_traits>
#include <vector>

namespace quillet::test_support {

inline QByteArray oneNoteSample(const char* name) {
  QFile file(QStringLiteral(ONENOTE_SAMPLES_DIR "/") + QString::fromUtf8(name));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("no sample ") + name);
  return file.readAll();
}

template <class T>
T runWithEvents(QCoro::Task<T> task) {
  TaskProbe<T> probe(std::move(task));
  QElapsedTimer clock;
  clock.start();
  // Ends after 60 seconds of wall time, so a task that never completes fails its test instead of
  // turning the loop for ever.
  while (!probe.done() && clock.elapsed() < 60000)
    turnEventLoop();
  if (!probe.done()) throw std::runtime_error("the task did not finish");
  if (probe.failed()) std::rethrow_exception(probe.error());
  if constexpr (!std::is_void_v<T>) return *probe.value();
}

inline std::vector<PadElement> elementsOf(const NoteData& document, const QString& page) {
  const std::optional<DocumentPage> found = document.getPage(page);
  // A missing page and a page without layers both give an empty list; otherwise the first layer
  // alone is read.
  if (!found || found->layers().empty()) return {};
  const auto content = found->layers()[0].content();
  return std::vector<PadElement>(content.begin(), content.end());
}

// Keeps the elements of type T in their page order, as copies, so the result does not depend on
// the list passed in.
template <class T>
std::vector<T> only(const std::vector<PadElement>& elements) {
  std::vector<T> found;
  for (const PadElement& element : elements)
    if (const auto typed = element.as<T>()) found.push_back(*typed);
  return found;
}

inline QString textOf(const TextElement& text) {
  QString all;
  for (const InlineSpan& span : text.area().paragraph().textSpans()) all += span.text();
  return all;
}

}  // namespace quillet::test_support
