#pragma once

// Mapping the layers of a page through asynchronous work, apart from the
// page header so that only its users see the coroutine library.

#include <quillet_api/models/page/document_page.h>

#include <qcoro/qcorotask.h>

#include <exception>
#include <vector>

namespace quillet {

// The page with every layer replaced by what fn (a layer -> QCoro::Task of a
// layer) gives for it. fn is called for every layer before any result is
// awaited, so the calls run side by side; the layers keep their order
// whichever finishes first. A failure fails the page once all calls have
// finished, with the error of the first layer (in page order) that failed.
template <class Fn>
QCoro::Task<DocumentPage> mapLayersAsync(DocumentPage page, Fn fn) {
  std::vector<QCoro::Task<DocumentLayer>> pending;
  std::vector<std::exception_ptr> errors(page.layers().size());
  pending.reserve(page.layers().size());
  for (std::size_t i = 0; i < page.layers().size(); ++i) {
    try {
      pending.push_back(fn(page.layers()[i]));
    } catch (...) {
      errors[i] = std::current_exception();
      pending.emplace_back();
    }
  }
  std::vector<DocumentLayer> layers;
  layers.reserve(pending.size());
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (errors[i]) continue;
    try {
      layers.push_back(co_await std::move(pending[i]));
    } catch (...) {
      errors[i] = std::current_exception();
    }
  }
  for (const auto& error : errors)
    if (error) std::rethrow_exception(error);
  co_return page.withLayers(List<DocumentLayer>(std::move(layers)));
}

}  // namespace quillet
