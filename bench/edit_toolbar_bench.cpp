// The edit toolbar of a document with 50 tools: the median time of a tool
// bar change in the document bloc together with the bar's rebuild that
// follows it (its buttons and icons are kept), and of a rebuild alone. One
// frame is 16.7 ms. Beside it, for reference, the whole bar built afresh,
// as a bar without kept buttons and icons would on every change. It guards
// the code against itself: the budget is one frame over the change with its
// rebuild.

#include "bench_support.h"

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_tool.h>
#include <application/models/document_defaults.h>
#include <application/renderers/asset_service.h>
#include <application/views/chrome/edit_toolbar.h>

#include <async_state/core/log_sink.h>
#include <async_state/time/manual_scheduler.h>
#include <quillet_api/protocol/document_event.h>
#include <tov_file_system_api/location/asset_location.h>

#include <QApplication>

#include <memory>
#include <vector>

using namespace quillet;

namespace {

constexpr int kTools = 50;

class BenchHost : public EditToolbarHost {
 public:
  void changeTool(int) override {}
  void openAddDialog() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ScopedLogSink quiet([](LogLevel, const QString&, const QString&) {});

  std::vector<Tool> tools;
  for (int i = 0; i < kTools; ++i) tools.push_back(PenTool({.id = QStringLiteral("t%1").arg(i)}));
  NoteData data = DocumentDefaults::createDocument("Bench");
  data = data.setInfo(DocumentDefaults::createInfo().withTools(List<Tool>(std::move(tools))));

  ManualScheduler scheduler;
  DocumentBloc bloc(nullptr, {}, nullptr, AssetLocation::local("/bench.qlet"), std::make_shared<AssetService>(),
                    {.data = data}, {.scheduler = &scheduler});
  {
    auto loading = bloc.load();
    scheduler.runDue();
  }
  ToolCubit toolCubit(scheduler, 0);
  BenchHost host;
  EditToolbar bar({.bloc = bloc, .tools = toolCubit, .host = host}, {});
  bar.resize(1200, bar.height());
  bar.show();
  QApplication::processEvents();
  if (bar.toolCount() != kTools) {
    std::fprintf(stderr, "the bar shows %d tools, not %d\n", bar.toolCount(), kTools);
    return 2;
  }

  int round = 0;
  const double change = bench::medianSeconds(41, [&] {
    // Move the first tool to the end: every slot changes its place.
    bloc.add(ToolReordered({.id = QStringLiteral("t%1").arg(round++ % kTools), .newIndex = kTools}));
    scheduler.runDue();
  });
  const double rebuild = bench::medianSeconds(41, [&] { bar.rebuild(); });
  const double fresh = bench::medianSeconds(11, [&] {
    EditToolbar another({.bloc = bloc, .tools = toolCubit, .host = host}, {});
    another.resize(1200, another.height());
  });

  bench::figure("tool bar change with rebuild (50 tools)", change * 1000, "ms");
  bench::figure("rebuild alone", rebuild * 1000, "ms");
  bench::figure("fresh bar (reference, same code)", fresh * 1000, "ms");
  bench::figure("one frame", 1000.0 / 60.0, "ms");
  bench::budget(1000.0 / 60.0, change * 1000, "ms");
  return change * 1000 < 1000.0 / 60.0 ? 0 : 1;
}
