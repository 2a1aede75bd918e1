/*
 * Feeds pointer samples to a pen handler and checks what ends up in the document. Events sent by
 * the handler pass through BlocHost to the fixture's document bloc, and settle() runs before the
 * page is read so that they have been applied. One test saves the document and parses the bytes
 * again; the other walks a recognised shape back and forth through undo and redo.
 */
#include <application/bloc/tests/bloc_test_support.h>
#include <application/handlers/pen_handler.h>
#include <application/handlers/tests/handler_test_host.h>
#include <application/renderers/tests/render_test_support.h>
#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/models/element/shape_element.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace quillet {
namespace {

// The editor around the pen, with the real document bloc behind it.
class BlocHost : public test_support::HandlerTestHost {
 public:
  // Keeps a reference, so the fixture must outlive the host. Each test builds the host as a local
  // with *this, which guarantees that order.
  explicit BlocHost(test_support::BlocFixture& fixture) : fixture_(fixture) {}
  DocumentLoadSuccessPtr state() const override { return fixture_.editing(); }
  void addDocumentEvent(DocumentEvent event) override { fixture_.add(std::move(event)); }

 private:
  test_support::BlocFixture& fixture_;
};

class PenDocumentTest : public test_support::BlocFixture {
 protected:
  // Gives the document one page with one layer, which is why the tests can read their strokes from
  // layers()[0].
  void SetUp() override {
    test_support::ensureGuiApplication();
    open({{"Page", DocumentPage({.layers = {test_support::layerOf("l")}})}});
  }
};

TEST_F(PenDocumentTest, PressureStrokesAreSavedAndComeBack) {
  BlocHost host(*this);
  PenHandler pen{PenTool({.property = PenProperty({.strokeWidth = 3})})};
  auto sample = [](QPointF p, double pressure) {
    return PointerEvent{.pointer = 7,
                        .localPosition = p,
                        .kind = PointerDeviceKind::stylus,
                        .pressure = pressure,
                        .pressureMin = 0,
                        .pressureMax = 1};
  };
  pen.onPointerDown(sample({10, 10}, 0.2), host.context());
  pen.onPointerMove(sample({20, 12}, 0.6), host.context());
  pen.onPointerMove(sample({30, 15}, 0.9), host.context());
  pen.onPointerUp(sample({40, 15}, 0.4), host.context());
  settle();

  const DocumentLayer& layer = page().layers()[0];
  ASSERT_EQ(layer.content().size(), 1u);
  const PenElement drawn = *layer.content()[0].as<PenElement>();
  ASSERT_EQ(drawn.points().size(), 4u);

  // Blocks until the bytes are ready, then parses them into separate note data. The checks below
  // therefore compare a stroke that went through saving and loading, not the one in memory.
  const NoteData reopened = noteDataMigrator(QCoro::waitFor(editing()->saveBytes()));
  const auto stored = reopened.getPage(editing()->pageName());
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->layers()[0].content().size(), 1u);
  const PenElement* back = stored->layers()[0].content()[0].as<PenElement>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id(), drawn.id());
  EXPECT_EQ(back->property().strokeWidth(), 3);
  // The first sample takes the second's pressure, as the default setting asks.
  const std::vector<double> pressures = {0.6, 0.6, 0.9, 0.4};
  for (std::size_t i = 0; i < pressures.size(); ++i) {
    EXPECT_DOUBLE_EQ(back->points()[i].pressure(), pressures[i]) << i;
    EXPECT_EQ(back->points()[i].toPoint(), drawn.points()[i].toPoint()) << i;
  }
}

TEST_F(PenDocumentTest, ARecognisedShapeIsOneUndoAwayFromItsInk) {
  BlocHost host(*this);
  PenHandler pen{PenTool({.shapeDetectionEnabled = true})};
  // An ellipse, 90 wide and 80 high from its centre, in steps of 4.5 degrees. Sample 80 is a full
  // turn, so it lands back on sample 0 and closes the outline.
  auto sample = [](int i) {
    const double a = 2 * std::numbers::pi * i / 80;
    return PointerEvent{.pointer = 1, .localPosition = QPointF(300 + 90 * std::cos(a), 200 + 80 * std::sin(a))};
  };
  pen.onPointerDown(sample(0), host.context());
  for (int i = 1; i <= 80; ++i) pen.onPointerMove(sample(i), host.context());
  // The tool keeps its default rest time, and the host's clock moves by hand, so this step
  // triggers the recognition while the pointer is still down.
  host.clock.advance(Duration(500));
  settle();
  // Reads the page afresh on each call, because undo and redo change what the layer holds.
  const auto content = [&] { return page().layers()[0].content(); };
  ASSERT_EQ(content().size(), 1u);
  ASSERT_TRUE(content()[0].is<ShapeElement>());
  EXPECT_EQ(bloc->undoCount(), 2u) << "the ink, then the shape in its place";

  bloc->sendUndo();
  settle();
  ASSERT_EQ(content().size(), 1u);
  const PenElement* ink = content()[0].as<PenElement>();
  ASSERT_TRUE(ink) << "undo brings the handwriting back";
  // One point from the pointer down and 80 from the moves.
  EXPECT_EQ(ink->points().size(), 81u);
  bloc->sendRedo();
  settle();
  ASSERT_EQ(content().size(), 1u);
  EXPECT_TRUE(content()[0].is<ShapeElement>());
}

}  // namespace
}  // namespace quillet
