#pragma once

// A bloc over a document made by DocumentDefaults with the given pages, and
// a runtime that also records what the layer view asks of it.

#include "bloc_test_support.h"

#include <application/bloc/editor_session_access.h>
#include <application/bloc/layer_view_runtime.h>
#include <application/models/document_defaults.h>

namespace quillet::test_support {

// The layer view with the session's record of it.
class ViewRecordingRuntime : public RecordingRuntime, public LayerViewRuntime, public EditorSessionAccess {
 public:
  struct LayerView {
    std::optional<QString> collection, layer;
    std::optional<QSet<QString>> hidden;
    bool operator==(const LayerView&) const = default;
  };
  void updateLayer(std::optional<QString> collection, std::optional<QString> layer,
                   std::optional<QSet<QString>> hidden) override {
    sessionLayers.push_back({std::move(collection), std::move(layer), std::move(hidden)});
  }
  void renamePages(const QMap<QString, QString>&) override {}
  void removePage(const QString&) override {}
  void updateAutoThumbnail(bool) override {}
  void layerVisibilityChanged(DocumentLoadSuccessPtr) override { ++unbakes; }
  QCoro::Task<> currentLayerChanged(DocumentLoadSuccessPtr) override {
    ++fullBakes;
    co_return;
  }

  std::vector<LayerView> sessionLayers;
  int unbakes = 0, fullBakes = 0;
};

class LayerFixture : public BlocFixture {
 public:
  void openPages(std::vector<std::pair<QString, DocumentPage>> pages) {
    runtime = view;
    ports.layerView = view.get();
    ports.session = view.get();
    NoteData data = DocumentDefaults::createDocument("Notes", false);
    for (auto& [name, page] : pages) {
      auto [next, stem] = data.addPage(page, name);
      data = next;
      stems.push_back(stem);
    }
    openData(data);
  }
  DocumentPage storedPage(const QString& stem) const { return *editing()->data().getPage(stem); }
  // Undoes back to `before`, then redoes as many changes, checking both ends.
  void expectUndoRedo(const DocumentStatePtr& before) {
    const DocumentStatePtr after = bloc->state();
    std::size_t steps = 0;
    while (bloc->state() != before && bloc->undoCount() > 0) {
      bloc->sendUndo();
      ++steps;
    }
    ASSERT_GT(steps, 0u);
    EXPECT_EQ(bloc->state(), before);
    for (std::size_t i = 0; i < steps; ++i) bloc->sendRedo();
    EXPECT_EQ(bloc->state(), after);
    settle();
  }

  std::shared_ptr<ViewRecordingRuntime> view = std::make_shared<ViewRecordingRuntime>();
};

}  // namespace quillet::test_support
