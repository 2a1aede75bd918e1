/*
 * Drives the settings view, its generated pages and the settings dialog through real widgets. The
 * view switches between a wide layout, which shows a page beside the destinations, and a narrow
 * one, which hands the page to a callback or pushes it onto the dialog's navigator. Search hits
 * take the same two ways and carry the setting to focus. New settings are passed down with
 * setSettings and must update existing rows in place. Layout, focus and closing may finish in the
 * event loop, so many checks wait for their result.
 */
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/settings/settings_vireo_view.h>

#include "kit_test_support.h"
#include "settings_test_tree.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace quillet {
namespace {

using settings_test::T;

// One call of the open-page callback. An empty focused means that the page was opened without a
// setting to focus, as from a section heading.
struct OpenedPage {
  QString pageId;
  std::optional<QString> focused;
};

struct SettingsViewFixture : ::testing::Test {
  test_support::KitApp app;
  QWidget window;
  SettingsVireoTree<T> tree = settings_test::testTree();
  T settings;
  std::vector<OpenedPage> opened;

  SettingsVireoViewBase::Options options(double breakpoint = 600, bool inDialog = false) {
    SettingsVireoViewBase::Options o;
    o.titleBuilder = settings_test::text("Settings");
    o.searchHintBuilder = settings_test::text("Search");
    o.inDialog = inDialog;
    // The button hands itself to closeOf when clicked, so the factory needs no dialog pointer. The
    // view can therefore be built before the dialog that will hold it.
    o.closeButton = [](QWidget* parent) {
      auto* button = new QToolButton(parent);
      button->setObjectName(QStringLiteral("close"));
      QObject::connect(button, &QToolButton::clicked, button, [button] { SettingsVireoDialog::closeOf(button); });
      return button;
    };
    o.breakpoint = breakpoint;
    o.emptyText = QStringLiteral("No results");
    return o;
  }

  // The window is the parent and deletes the view. With external set, page openings are recorded
  // in opened; otherwise the view gets an empty callback.
  SettingsVireoView<T>* view(int width, bool external = true, bool inDialog = false) {
    window.resize(width, 600);
    auto* v = new SettingsVireoView<T>(
        tree, settings, options(600, inDialog),
        external ? SettingsVireoView<T>::OpenPage([this](QWidget*, const QString& id, auto, const std::optional<QString>& f) {
          opened.push_back({id, f});
        })
                 : SettingsVireoView<T>::OpenPage(),
        &window);
    // The window has no layout, so the view is given its size by hand.
    v->resize(width, 600);
    test_support::showActive(window);
    v->show();
    return v;
  }

  static QStringList titles(const QList<VireoListTile*>& rows) {
    QStringList out;
    for (VireoListTile* row : rows) out << row->title();
    return out;
  }
};

// The breakpoint itself belongs to the wide layout: 600 is wide, 599 is narrow.
TEST_F(SettingsViewFixture, TheWideLayoutStartsAtTheBreakpoint) {
  EXPECT_TRUE(view(600)->isWide());
  // Removes the first view, so that the window holds just the one under test.
  delete window.findChild<SettingsVireoViewBase*>();
  EXPECT_FALSE(view(599)->isWide());
}

TEST_F(SettingsViewFixture, TheViewFollowsTheWindowAcrossTheBreakpoint) {
  SettingsVireoView<T>* v = view(700);
  EXPECT_TRUE(v->isWide());
  // Only the window is resized here, and no layout passes that on, so the view has to react to its
  // window by itself.
  window.resize(500, 600);
  QTRY_VERIFY(!v->isWide());
  // The disabled page "secret" is in the tree but gets no row.
  EXPECT_EQ(titles(v->pageRows()), (QStringList{"General", "Inputs", "Behaviors"}));
  window.resize(800, 600);
  QTRY_VERIFY(v->isWide());
}

TEST_F(SettingsViewFixture, SpacesAreNoSearchAndAQueryShowsItsHitsOrTheEmptyText) {
  SettingsVireoView<T>* v = view(500);
  v->searchField()->setText(QStringLiteral("   "));
  EXPECT_FALSE(v->inSearchMode());
  EXPECT_EQ(v->pageRows().size(), 3);
  // Every key goes on into the field, which the first one's hits rebuilt around.
  v->searchField()->clear();
  v->searchField()->setFocus();
  for (const char key : {'d', 'a', 'r', 'k'}) {
    // The focus widget is looked up again for each key. Sending the keys straight to the search
    // field would hide a focus lost when the first hits rebuild the view around it.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << key;
    QTest::keyClick(focus, key);
  }
  EXPECT_EQ(v->searchField()->text(), QStringLiteral("dark"));
  QTRY_COMPARE(titles(v->hitRows()), QStringList{"Dark mode"});
  EXPECT_EQ(v->hitRows()[0]->subtitleLabel()->text(), QStringLiteral("General / Dark mode"));
  v->searchField()->setText(QStringLiteral("xyz"));
  // Looked up without a wait: the empty text has to be there as soon as setText returns.
  QLabel* empty = v->findChild<QLabel*>(QStringLiteral("settingsVireoEmpty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), QStringLiteral("No results"));
}

// The highlight is an index among the destinations General 0, Inputs 1 and Behaviors 2, or -1 for
// none. It comes from the first part of the selected id, so "inputs.nothing" still highlights 1
// although no such page exists, and the page at 1 is shown.
TEST_F(SettingsViewFixture, WideSelectionsShowTheirPageAndHighlightTheirTopLevelPage) {
  SettingsVireoView<T>* v = view(900);
  // Nothing selected: the first page, highlighted.
  EXPECT_EQ(v->shownPageId(), QStringLiteral("general"));
  EXPECT_EQ(v->highlightedDestination(), 0);
  // A sub-page: its top-level destination.
  v->select(QStringLiteral("general.advanced"));
  EXPECT_EQ(v->shownPageId(), QStringLiteral("general.advanced"));
  EXPECT_EQ(v->highlightedDestination(), 0);
  v->select(QStringLiteral("inputs"));
  EXPECT_EQ(v->highlightedDestination(), 1);
  // An id that resolves to nothing: the page at the highlighted index, else the first.
  v->select(QStringLiteral("inputs.nothing"));
  EXPECT_EQ(v->shownPageId(), QStringLiteral("inputs"));
  v->select(QStringLiteral("nothing"));
  EXPECT_EQ(v->highlightedDestination(), -1);
  // shownPageId names the page on screen, not the id last selected, so after the fallback it reads
  // "general".
  EXPECT_EQ(v->shownPageId(), QStringLiteral("general"));
  // A disabled page that resolves is shown, with no destination highlighted.
  v->select(QStringLiteral("secret"));
  EXPECT_EQ(v->shownPageId(), QStringLiteral("secret"));
  EXPECT_EQ(v->highlightedDestination(), -1);
}

// The hit has to do three things in one tap: leave the search, select the page and ask the
// setting's row for focus. The focus may come later, once the row is laid out, hence the wait on
// focusRequests.
TEST_F(SettingsViewFixture, AWideHitClearsTheSearchAndFocusesItsRow) {
  SettingsVireoView<T>* v = view(900);
  v->searchField()->setText(QStringLiteral("invert"));
  ASSERT_EQ(v->hitRows().size(), 1);
  Q_EMIT v->hitRows()[0]->tapped();
  EXPECT_TRUE(v->searchField()->text().isEmpty());
  EXPECT_EQ(v->shownPageId(), QStringLiteral("inputs"));
  SettingsVireoSettingTile* row = v->shownPage()->rowFor(QStringLiteral("inputs.mouse.setting1"));
  ASSERT_NE(row, nullptr);
  QTRY_COMPARE(row->focusRequests(), 1);
  EXPECT_TRUE(row->tile()->hasFocus());
  // A redraw with the focus still set does not focus again.
  settings.invert = true;
  v->setSettings(settings);
  // Runs the events already queued, so that a second focus request would have been counted by now.
  QTest::qWait(0);
  EXPECT_EQ(row->focusRequests(), 1);
  // The same row object must survive the new settings; a replaced row would lose the keyboard
  // focus.
  EXPECT_EQ(v->shownPage()->rowFor(QStringLiteral("inputs.mouse.setting1")), row);
}

TEST_F(SettingsViewFixture, NarrowHitsOpenTheirPageWithTheSettingAndHeadingsWithout) {
  SettingsVireoView<T>* v = view(500);
  v->searchField()->setText(QStringLiteral("always"));
  ASSERT_EQ(v->hitRows().size(), 2);
  // Both hits score 120, so the breadcrumb decides: "General / Autosave choice / Always" is 0 and
  // "General / Startup / Always" is 1. Tapping an option focuses the setting it belongs to, not
  // the option's own id.
  Q_EMIT v->hitRows()[1]->tapped();  // Startup / Always
  v->searchField()->setText(QStringLiteral("mouse"));
  for (VireoListTile* hit : v->hitRows()) {
    // The query also finds settings, so the section heading is picked by its title.
    if (hit->title() == QStringLiteral("Mouse")) Q_EMIT hit->tapped();
  }
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0].pageId, QStringLiteral("general"));
  EXPECT_EQ(opened[0].focused, QStringLiteral("general.appearance.setting1"));
  EXPECT_EQ(opened[1].pageId, QStringLiteral("inputs"));
  EXPECT_EQ(opened[1].focused, std::nullopt);
  // The narrow search text stays.
  EXPECT_EQ(v->searchField()->text(), QStringLiteral("mouse"));
}

TEST_F(SettingsViewFixture, APageFollowsNewSettingsInPlaceAndShowsRowsThatBecomeEnabled) {
  // Lives on the stack with the window as parent. It is destroyed before the fixture's window and
  // leaves the parent's child list, so it is not deleted twice.
  SettingsVireoGeneratedPage<T> page(tree.pageById(QStringLiteral("general")), settings,
                                     {QStringLiteral("general"), std::nullopt, false, false}, &window);
  SettingsVireoSettingTile* dark = page.rowFor(QStringLiteral("general.appearance.darkMode"));
  ASSERT_NE(dark, nullptr);
  // Kept to compare later: the tile must be the same object after setSettings, with just its
  // switch changed.
  QWidget* tile = dark->tile();
  EXPECT_EQ(page.rowFor(QStringLiteral("general.appearance.setting2")), nullptr);
  settings.dark = true;
  settings.showHidden = true;
  page.setSettings(settings);
  EXPECT_EQ(dark->tile(), tile);
  EXPECT_TRUE(qobject_cast<SettingsVireoBoolTile*>(tile)->switchButton()->isChecked());
  EXPECT_NE(page.rowFor(QStringLiteral("general.appearance.setting2")), nullptr);
  // In the section's order: the hidden row comes back between Startup and Scale.
  page.resize(600, 2000);
  test_support::showActive(window);
  page.show();
  // Positions are mapped to the page because rows may have different parents, whose own
  // coordinates could not be compared. They mean something only after the page has a size and is
  // shown.
  const auto top = [&page](const char* id) { return page.rowFor(QString::fromLatin1(id))->mapTo(&page, QPoint()).y(); };
  EXPECT_GT(top("general.appearance.setting2"), top("general.appearance.setting1"));
  EXPECT_LT(top("general.appearance.setting2"), top("general.appearance.setting3"));
}

// Without a page id the row ids start at the section, "mouse.setting1", so the full id given as
// the setting to focus matches no row.
TEST_F(SettingsViewFixture, APageWithoutIdNeverFocusesASearchHitAndAResetGetsTheSettings) {
  auto page = tree.pageById(QStringLiteral("inputs"));
  // Empty until the callback runs, so a reset that is never called differs from one that gets the
  // default 1.0.
  std::optional<double> resetWith;
  page->onReset = [&](SettingsVireoContext, const T& s) { resetWith = s.sensitivity; };
  SettingsVireoGeneratedPage<T> withoutId(page, settings, {std::nullopt, QStringLiteral("inputs.mouse.setting1"), false, false},
                                          &window);
  // Gives a queued focus request the chance to run before the rows are checked for having none.
  QTest::qWait(0);
  for (SettingsVireoSettingTile* row : withoutId.rows()) EXPECT_FALSE(row->focused()) << row->settingId().toStdString();
  EXPECT_NE(withoutId.rowFor(QStringLiteral("mouse.setting1")), nullptr);
  ASSERT_NE(withoutId.resetButton(), nullptr);
  EXPECT_EQ(withoutId.resetButton()->toolTip(), QStringLiteral("Reset"));
  withoutId.resetButton()->click();
  EXPECT_EQ(resetWith, 1.0);
}

// A section with fillPage takes the whole page: the row of "other" is left out and there is no
// scroll area. The remaining setting is still numbered within its own section, hence setting0.
TEST_F(SettingsViewFixture, OneFillingSectionIsThePageAlone) {
  auto page = std::make_shared<SettingsVireoPage<T>>();
  page->titleBuilder = settings_test::text("Logs");
  auto a = settings_test::titled<SettingsVireoBoolSetting<T>>("A");
  a->value = [](const T&) { return false; };
  auto b = settings_test::titled<SettingsVireoBoolSetting<T>>("B");
  b->value = [](const T&) { return false; };
  page->sections.add(QStringLiteral("other"), {{}, {a}});
  SettingsVireoSection<T> fill{{}, {b}};
  fill.fillPage = true;
  page->sections.add(QStringLiteral("content"), fill);
  SettingsVireoGeneratedPage<T> shown(page, settings, {QStringLiteral("logs")}, &window);
  QStringList ids;
  for (SettingsVireoSettingTile* row : shown.rows()) ids << row->settingId();
  EXPECT_EQ(ids, QStringList{"logs.content.setting0"});
  EXPECT_EQ(shown.scrollArea(), nullptr);
}

struct SettingsDialogFixture : SettingsViewFixture {
  // The wait is checked with EXPECT because ASSERT macros return without a value and cannot be
  // used in a function that returns one.
  SettingsVireoDialog* open(QWidget* first) {
    window.resize(1100, 800);
    test_support::showActive(window);
    SettingsVireoDialog* dialog = showSettingsVireoDialog(&window, first);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
    return dialog;
  }
  // Sends the key where a real keyboard would, to the focused widget, and to the active window if
  // nothing has focus.
  static void escape() {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : QApplication::activeWindow(), Qt::Key_Escape);
  }
};

TEST_F(SettingsDialogFixture, EscapeStepsBackAPageThenClosesTheDialog) {
  auto* first = new QLabel(QStringLiteral("first"));
  // The dialog deletes itself when it closes. The QPointer then turns null, which is what the last
  // check waits for.
  QPointer<SettingsVireoDialog> dialog = open(first);
  SettingsVireoDialogNavigator* navigator = dialog->navigator();
  EXPECT_EQ(SettingsVireoDialogNavigator::of(first), navigator);
  auto* second = new QLabel(QStringLiteral("second"));
  EXPECT_TRUE(SettingsVireoDialogNavigator::maybePush(first, second));
  EXPECT_EQ(navigator->depth(), 2);
  // Escape goes to the focused widget, so the pushed page should be on screen first.
  QTRY_VERIFY(second->isVisible());
  escape();
  QTRY_COMPARE(navigator->depth(), 1);
  EXPECT_TRUE(dialog);
  escape();
  QTRY_VERIFY(!dialog);
}

TEST_F(SettingsDialogFixture, TheBackActionBehavesLikeEscapeAndATapOutsideCloses) {
  QPointer<SettingsVireoDialog> dialog = open(new QLabel(QStringLiteral("first")));
  SettingsVireoDialogNavigator::maybePush(dialog->navigator()->currentPage(), new QLabel(QStringLiteral("second")));
  dialog->reject();
  EXPECT_EQ(dialog->navigator()->depth(), 1);
  SettingsVireoDialogNavigator::maybePush(dialog->navigator()->currentPage(), new QLabel(QStringLiteral("third")));
  // Until the box has its geometry, the point (5, 5) cannot be known to lie outside it.
  QTRY_VERIFY(!dialog->box()->geometry().isEmpty());
  // Two pages are open here, yet the tap closes the dialog outright, where Escape or reject would
  // step back one page.
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
  QTRY_VERIFY(!dialog);
}

// Without a navigator above the context, maybePush returns false and withDismissAction returns its
// argument. Neither may take the page over: it lives on the stack, and a new owner would delete it
// a second time.
TEST_F(SettingsDialogFixture, OutsideTheDialogNothingIsPushedOrWrapped) {
  QLabel outside(QStringLiteral("page"), &window);
  QLabel page(QStringLiteral("page"));
  EXPECT_FALSE(SettingsVireoDialogNavigator::maybePush(&outside, &page));
  EXPECT_EQ(SettingsVireoDialogNavigator::withDismissAction(&outside, &page), &page);
  EXPECT_EQ(page.parent(), nullptr);
}

TEST_F(SettingsDialogFixture, TheViewInTheDialogPushesItsPagesThereAndItsCloseButtonClosesIt) {
  window.resize(700, 800);
  // The empty callback leaves the view to find the dialog's navigator by itself.
  auto* v = new SettingsVireoView<T>(tree, settings, options(800, true), {});
  QPointer<SettingsVireoDialog> dialog = open(v);
  // open has widened the window to 1100, over this view's breakpoint of 800. Back at 700 the view
  // turns narrow, and only then do its rows push pages.
  window.resize(700, 800);
  QTRY_VERIFY(!v->isWide());
  ASSERT_EQ(v->pageRows().size(), 3);
  Q_EMIT v->pageRows()[1]->tapped();
  ASSERT_EQ(dialog->navigator()->depth(), 2);
  // Searched for below the current page, because the navigator may hold the generated page inside
  // a wrapper.
  auto* page = dialog->navigator()->currentPage()->findChild<SettingsVireoGeneratedPageBase*>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->options().embedded);
  // The pushed page follows new settings.
  settings.invert = true;
  // Goes to the view alone, which has to pass the settings on to the page it pushed.
  v->setSettings(settings);
  auto* invert = qobject_cast<SettingsVireoBoolTile*>(page->rowFor(QStringLiteral("inputs.mouse.setting1"))->tile());
  EXPECT_TRUE(invert->switchButton()->isChecked());
  // The back button of the pushed page steps back.
  auto* back = page->findChild<QToolButton*>(QStringLiteral("settingsVireoBack"));
  ASSERT_NE(back, nullptr);
  QTRY_VERIFY(back->isVisible());
  back->click();
  QTRY_COMPARE(dialog->navigator()->depth(), 1);
  v->findChild<QToolButton*>(QStringLiteral("close"))->click();
  QTRY_VERIFY(!dialog);
}

}  // namespace
}  // namespace quillet
