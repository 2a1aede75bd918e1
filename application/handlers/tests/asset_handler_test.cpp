/*
 * Checks that a tap with an asset tool starts exactly one import, of the tool's own kind and at
 * the tapped point in document coordinates. A host that records import requests instead of running
 * them lets the test read back what the handler asked for.
 */
#include <application/handlers/asset_handler.h>

#include <application/handlers/tests/handler_test_host.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

// Records the imports a handler starts.
class WizardHost : public HandlerTestHost {
 public:
  struct Run {
    ImportType type;
    bool advanced;
    std::optional<QPointF> position;
  };
  void runImportWizard(ImportType type, bool advanced, std::optional<QPointF> position) override {
    runs.push_back({type, advanced, position});
  }
  std::vector<Run> runs;
};

TEST(AssetHandlerTest, ATapRunsTheImportOfTheToolsKindAtTheTappedDocumentPoint) {
  for (const ImportType type : {ImportType::image, ImportType::pdf, ImportType::camera, ImportType::svgText}) {
    WizardHost host;
    // A zoom and an offset together expose a view point passed on unconverted: 40 / 2 + 100 = 120
    // and 60 / 2 + 50 = 80.
    host.transform.size = 2;
    host.transform.position = QPointF(100, 50);
    AssetHandler handler{AssetTool({.importType = type, .advanced = false})};
    ASSERT_EQ(handler.onSelected(host), SelectState::normal) << "every kind can be chosen";
    handler.onTapUp(TapUpDetails{.localPosition = QPointF(40, 60)}, host.context());

    ASSERT_EQ(host.runs.size(), 1u);
    EXPECT_EQ(host.runs[0].type, type);
    EXPECT_FALSE(host.runs[0].advanced);
    // The view point (40, 60) is the document point (120, 80) under this camera.
    EXPECT_EQ(host.runs[0].position, QPointF(120, 80));
  }
}

}  // namespace
}  // namespace quillet
