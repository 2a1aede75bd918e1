#include <application/handlers/asset_handler.h>

#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/tests/render_test_support.h>

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using test_support::HandlerTestHost;

QByteArray pngOf(QSize size) {
  test_support::ensureGuiApplication();
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A user who picks the given files in the dialog at once.
class PickingHost : public HandlerTestHost {
 public:
  void pickFiles(FilePickRequest request, std::function<void(std::vector<PickedFile>)> done) override {
    requests.push_back(request);
    if (!files.empty()) done(files);
  }
  std::vector<PickedFile> files;
  std::vector<FilePickRequest> requests;
};

TEST(AssetHandlerTest, ImportedImagesLandWhereTheTapWas) {
  PickingHost host;
  host.transform.size = 2;
  host.transform.position = QPointF(100, 50);
  host.files = {{"one.png", pngOf(QSize(30, 20))}, {"two.png", pngOf(QSize(8, 9))}};
  AssetHandler handler{AssetTool({.importType = ImportType::image})};
  ASSERT_EQ(handler.onSelected(host), SelectState::normal);
  handler.onTapUp(TapUpDetails{.localPosition = QPointF(40, 60)}, host.context());

  ASSERT_EQ(host.requests.size(), 1u);
  EXPECT_TRUE(host.requests[0].multiple);
  EXPECT_TRUE(host.requests[0].nameFilters.join(' ').contains("*.png"));
  const auto created = host.eventsOf<ElementsCreated>();
  ASSERT_EQ(created.size(), 1u) << "one change for the whole batch";
  ASSERT_EQ(created[0].elements().size(), 2u);
  const auto* first = created[0].elements()[0].as<ImageElement>();
  const auto* second = created[0].elements()[1].as<ImageElement>();
  ASSERT_TRUE(first && second);
  // The view point (40, 60) is the document point (120, 80) under this camera.
  EXPECT_EQ(first->position(), QPointF(120, 80));
  EXPECT_EQ(first->width(), 30);
  EXPECT_EQ(first->height(), 20);
  EXPECT_GT(second->position().x(), first->position().x()) << "the second cascades beside the first";
  EXPECT_EQ(created[0].pageName(), "0.Page");
  EXPECT_EQ(created[0].layer(), "layer");
  // Each element's source names its bytes in the event.
  for (const PadElement& element : created[0].elements()) {
    const QString source = element.sources()[0];
    EXPECT_TRUE(source.startsWith("asset:")) << source.toStdString();
    EXPECT_TRUE(created[0].assets().contains(source));
  }
  EXPECT_NE(first->source(), second->source());
}

TEST(AssetHandlerTest, WhatCannotBeReadIsReportedAndNothingElseIsLost) {
  PickingHost host;
  host.files = {{"broken.png", QByteArray("not an image")}, {"fine.png", pngOf(QSize(4, 4))}};
  AssetHandler handler{AssetTool({.importType = ImportType::image})};
  handler.onTapUp(TapUpDetails{.localPosition = QPointF(0, 0)}, host.context());
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_TRUE(host.messages[0].contains("broken.png"));
  const auto created = host.eventsOf<ElementsCreated>();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].elements().size(), 1u);

  // A dismissed dialog, or a document no longer being edited, imports nothing.
  PickingHost dismissed;
  handler.onTapUp(TapUpDetails{.localPosition = QPointF(0, 0)}, dismissed.context());
  EXPECT_TRUE(dismissed.events.empty());
  PickingHost closed;
  closed.files = {{"fine.png", pngOf(QSize(4, 4))}};
  closed.leaveEditing();
  handler.onTapUp(TapUpDetails{.localPosition = QPointF(0, 0)}, closed.context());
  EXPECT_TRUE(closed.events.empty());
}

TEST(AssetHandlerTest, SvgPicturesTakeTheirDeclaredSize) {
  struct Case {
    const char* svg;
    std::optional<QSizeF> size;
  };
  const std::vector<Case> cases{
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="120px" height="80"/>)", QSizeF(120, 80)},
      {R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 32"/>)", QSizeF(64, 32)},
      {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", QSizeF(300, 300)},
      {R"(<html/>)", std::nullopt},
      {R"(<!DOCTYPE svg [<!ENTITY big "x">]><svg width="&big;" height="3"/>)", std::nullopt},
  };
  for (const Case& c : cases) {
    const ImportedFile imported = importPickedFile(ImportType::svg, {"a.svg", c.svg}, QPointF(1, 2), 0);
    if (!c.size) {
      EXPECT_FALSE(imported.element) << c.svg;
      EXPECT_FALSE(imported.error.isEmpty()) << c.svg;
      continue;
    }
    ASSERT_TRUE(imported.element) << c.svg;
    const auto* svg = imported.element->as<SvgElement>();
    ASSERT_TRUE(svg);
    EXPECT_EQ(QSizeF(svg->width(), svg->height()), *c.size) << c.svg;
    EXPECT_EQ(svg->position(), QPointF(1, 2));
  }
}

TEST(AssetHandlerTest, KindsWithoutAnImportYetSaySo) {
  HandlerTestHost host;
  for (ImportType type : {ImportType::file, ImportType::pdf, ImportType::camera, ImportType::markdown}) {
    host.messages.clear();
    AssetHandler handler{AssetTool({.importType = type})};
    EXPECT_EQ(handler.onSelected(host), SelectState::none);
    EXPECT_EQ(host.messages.size(), 1u);
  }
}

}  // namespace
}  // namespace quillet
