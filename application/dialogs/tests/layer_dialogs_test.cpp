// The layer and collection dialogs over a real bloc: what each sends for what
// the user does, the names a new layer may take, and nothing for a cancel.

#include <application/bloc/tests/bloc_test_support.h>
#include <application/dialogs/collections_dialog.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/move_to_layer_dialog.h>
#include <application/renderers/tests/render_test_support.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/widgets/list_tile.h>
#include <quillet_api/protocol/document_event.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

namespace quillet {
namespace {

using test_support::layerOf;
using test_support::stroke;

// An element tagged with the collection the dialogs group by. The layer it lies in is decided
// separately, by whose content it is listed in.
PadElement in(QString id, QString collection) { return stroke(std::move(id)).withCollection(std::move(collection)); }

// The dialogs are children of `window`, which is how shown() finds them even when another dialog
// opened them. The page is read back through the bloc after each step, so a test sees what a
// dialog really changed, not only what it displays.
class LayerDialogsTest : public test_support::BlocFixture {
 protected:
  LayerDialogsTest() { test_support::ensureGuiApplication(); }
  ~LayerDialogsTest() override {
    // A dialog that asked for its own deletion still waits for this event. It is delivered here,
    // in the destructor's body, because `window` and the fixture's bloc are destroyed only
    // afterwards.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The open dialog of that type over the window, once it shows.
  template <class W>
  W* shown() {
    // The bound keeps a dialog that does not open from hanging the test: 200 turns of at most 5 ms
    // each are about a second, then the caller gets null and has to assert on it.
    for (int turn = 0; turn < 200; ++turn) {
      // A closed dialog can stay a child of the window until its deletion is delivered, so being
      // found is not enough; only a visible one counts.
      for (W* found : window.findChildren<W*>())
        if (found->isVisible()) return found;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return nullptr;
  }
  // Lets an answer travel all the way: a dialog's result arrives through Qt events, the bloc then
  // works on it, and the open dialogs react with events of their own. One round would not reliably
  // cover that chain, so the two alternate.
  void turn() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      settle();
    }
  }
  std::map<QString, QString> layerOfEach() const {
    std::map<QString, QString> where;
    // Maps each element's id to the name of its layer. Every element needs an id, as it is
    // dereferenced unchecked, and an id present in two layers would show only the later one.
    for (const DocumentLayer& layer : page().layers())
      for (const PadElement& element : layer.content()) where[*element.id()] = layer.name();
    return where;
  }

  QWidget window;
};

TEST_F(LayerDialogsTest, ALayerTapMovesAndANewLayerNeedsAFreeName) {
  open({{"P", DocumentPage({.layers = {DocumentLayer({.id = "a", .name = "Ink", .content = {stroke("s"), stroke("t")}}),
                                       DocumentLayer({.name = ""})}})}});
  window.show();
  {
    MoveToLayerDialog dialog(&window, *bloc, {"s"});
    ASSERT_EQ(dialog.layerRows().size(), 2);
    EXPECT_EQ(dialog.layerRows()[0]->title(), "Layer") << "the top layer first, an unnamed one as \"Layer\"";
    EXPECT_EQ(dialog.layerRows()[1]->title(), "Ink");
    // The argument is a row of the dialog, not a position in the page. Rows run from the top layer
    // down, so row 0 is the page's last layer and "s" leaves "Ink" for the unnamed one.
    dialog.moveTo(0);
    settle();
  }
  EXPECT_EQ(layerOfEach(), (std::map<QString, QString>{{"s", ""}, {"t", "Ink"}})) << "a layer without id is \"\"";

  auto* dialog = new MoveToLayerDialog(&window, *bloc, {"t"});
  // The dialog may delete itself once it closes. The guarded pointer then becomes null, so the
  // checks below can still ask about it and the final delete is either a no-op or frees a dialog
  // that is still there.
  QPointer<MoveToLayerDialog> open(dialog);
  dialog->show();
  // Returns while the name is still being asked for, which lets the test fill in the second dialog
  // itself.
  dialog->createLayer();
  NameDialog* name = shown<NameDialog>();
  ASSERT_TRUE(name);
  // "Layer" is how the unnamed layer shows: a second one would look the same.
  for (const QString& refused : {QString(""), QString("Ink"), QString("Layer")}) {
    // Each refused name leaves the same dialog open, so the next one is typed into it. The error
    // read after the loop therefore belongs to the last name, "Layer".
    name->field()->setText(refused);
    name->submit();
    EXPECT_TRUE(name->isVisible()) << refused.toStdString();
  }
  EXPECT_EQ(name->errorLabel()->text(), "This element already exists");
  name->field()->setText("Sketch");
  name->submit();
  turn();
  EXPECT_TRUE(!open || !open->isVisible()) << "the move dialog closes with the new layer";
  // The new layer joins the two existing ones at the end of the page's list, which makes it the
  // top one, and "t" moves into it in the same step.
  ASSERT_EQ(page().layers().size(), 3u);
  EXPECT_EQ(page().layers()[2].name(), "Sketch");
  EXPECT_TRUE(page().layers()[2].id()) << "a new layer gets an id";
  EXPECT_EQ(layerOfEach().at("t"), "Sketch");
  delete open.data();

  // Cancelling the name closes the move dialog and changes nothing.
  auto* cancelled = new MoveToLayerDialog(&window, *bloc, {"t"});
  QPointer<MoveToLayerDialog> second(cancelled);
  cancelled->show();
  cancelled->createLayer();
  NameDialog* asked = shown<NameDialog>();
  ASSERT_TRUE(asked);
  asked->reject();
  turn();
  EXPECT_TRUE(!second || !second->isVisible());
  // Still the three layers from the first half, "Sketch" included.
  EXPECT_EQ(page().layers().size(), 3u);
  delete second.data();
}

TEST_F(LayerDialogsTest, CollectionsListThePagesOwnAndTheCurrentOneAndActOnIt) {
  open({{"P", DocumentPage({.layers = {DocumentLayer(
                                {.id = "l", .content = {in("a", ""), in("b", "Plants"), in("c", "Trees"), in("d", "Plants")}})}})}});
  window.show();
  // Made current before the dialog is built, so that the first listing already has to include a
  // collection without elements.
  add(CurrentCollectionChanged({.name = "Later"}));
  settle();
  auto* dialog = new CollectionsDialog(&window, *bloc, nullptr);
  QPointer<CollectionsDialog> open(dialog);
  dialog->show();
  // "Plants" holds both "b" and "d" but is listed once.
  EXPECT_EQ(dialog->collections(), (QStringList{"", "Plants", "Trees", "Later"}));
  ASSERT_EQ(dialog->rows().size(), 4);
  EXPECT_EQ(dialog->rows()[0]->title(), "Default collection");
  EXPECT_TRUE(dialog->rows()[3]->isSelected()) << "a current collection no element has is listed, last, selected";

  // A tap makes it current and the list follows; the dialog stays.
  Q_EMIT dialog->rows()[1]->tapped();
  settle();
  turn();
  EXPECT_EQ(editing()->currentCollection(), "Plants");
  EXPECT_TRUE(dialog->rows()[1]->isSelected());
  EXPECT_EQ(dialog->rows().size(), 3) << "\"Later\" is gone once it is not current";

  // Rename: any text, sent with the old name and the page.
  dialog->renameCollection();
  NameDialog* name = shown<NameDialog>();
  ASSERT_TRUE(name);
  // The rename applies to the current collection, so its name is already in the field.
  EXPECT_EQ(name->field()->text(), "Plants");
  name->field()->setText("Herbs");
  name->submit();
  turn();
  EXPECT_EQ(editing()->currentCollection(), "Herbs");
  // "Plants" is gone from the list, so both of its elements took the new name, and the current
  // collection followed.
  EXPECT_EQ(dialog->collections(), (QStringList{"", "Herbs", "Trees"}));

  // A custom collection may be the empty text: the default one.
  dialog->selectCustomCollection();
  name = shown<NameDialog>();
  ASSERT_TRUE(name);
  name->field()->setText("");
  name->submit();
  turn();
  EXPECT_EQ(editing()->currentCollection(), "");
  // Deleting works on the current collection, so "Herbs" has to be current again before the
  // question is asked.
  add(CurrentCollectionChanged({.name = "Herbs"}));
  settle();
  turn();

  // Deleting asks first; no keeps everything, yes removes the collection's elements.
  dialog->deleteElements();
  DeleteDialog* question = shown<DeleteDialog>();
  ASSERT_TRUE(question);
  question->findChild<QPushButton*>("deleteNo")->click();
  turn();
  EXPECT_EQ(page().content().size(), 4u);
  // Answering no closes only the question. The collections dialog has to survive it, since the
  // next lines use it again.
  ASSERT_TRUE(open && open->isVisible());
  dialog->deleteElements();
  // The first question is no longer visible, so this finds the new one.
  question = shown<DeleteDialog>();
  ASSERT_TRUE(question);
  question->findChild<QPushButton*>("deleteYes")->click();
  turn();
  QStringList left;
  for (const PadElement& element : page().content()) left << *element.id();
  // "b" and "d" were the two in "Herbs"; the other collections keep their elements.
  EXPECT_EQ(left, (QStringList{"a", "c"}));
  EXPECT_EQ(editing()->currentCollection(), "") << "the removed collection is current no more";
  EXPECT_TRUE(!open || !open->isVisible());
  delete open.data();
}

TEST_F(LayerDialogsTest, MovingACollectionOpensTheLayerDialogForItsElements) {
  open({{"P", DocumentPage({.layers = {DocumentLayer({.id = "l", .name = "One",
                                                      .content = {in("a", "x"), in("b", ""), in("c", "x")}}),
                                       DocumentLayer({.id = "m", .name = "Two"})}})}});
  window.show();
  // Chooses what will be moved: "a" and "c" are in "x", while "b" shares their layer but not their
  // collection and must stay behind.
  add(CurrentCollectionChanged({.name = "x"}));
  settle();
  auto* dialog = new CollectionsDialog(&window, *bloc, nullptr);
  QPointer<CollectionsDialog> open(dialog);
  dialog->show();
  dialog->moveToLayer();
  MoveToLayerDialog* move = shown<MoveToLayerDialog>();
  ASSERT_TRUE(move);
  // Row 0 is the top layer, "Two", the last in the page.
  move->moveTo(0);
  turn();
  EXPECT_EQ(layerOfEach(), (std::map<QString, QString>{{"a", "Two"}, {"b", "One"}, {"c", "Two"}}));
  EXPECT_TRUE(!open || !open->isVisible()) << "the collections dialog closes after the move";
  delete open.data();
}

}  // namespace
}  // namespace quillet
