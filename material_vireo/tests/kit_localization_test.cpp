/*
 * Checks that kit widgets take their texts from the catalogue installed on their window, and fall
 * back to English when there is none. One table row holds the expected texts for one catalogue,
 * and the parameterised tests run once per row, calling install() on the fixture's window and then
 * reading tooltips, labels and menus. Catalogues are installed both before and after the widgets
 * are built, since widgets must look them up through the window they belong to. The last test
 * replaces the texts of a window that is already shown.
 */
#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/window/window_cubit.h>
#include <material_vireo/window/window_manager.h>
#include <material_vireo/window/window_title_bar.h>

#include "kit_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {
namespace {

// The texts a few kit widgets show, by the catalogue installed on the window.
struct ShownTexts {
  const char* locale;  // nullptr: no catalogue installed
  const char* minimize;
  const char* maximize;
  const char* close;
  const char* alwaysOnTop;
  const char* fullScreen;
  const char* color;
  const char* red;
  const char* reset;
  const char* enterName;
  const char* name;
  const char* create;
  const char* copied;
};

// The rows fill the struct by position. A new text must go into the same place in every row, or
// the texts after it would shift to the wrong fields without a compile error.
const ShownTexts kShown[] = {
    {nullptr, "Minimize", "Maximize", "Close", "Always On Top", "Full Screen", "Color", "Red", "Reset",
     "Please enter a name", "Name", "Create", "Copied to clipboard"},
    {"de", "Minimieren", "Maximieren", "Schließen", "Immer oben", "Vollbild", "Farbe", "Rot", "Zurücksetzen",
     "Bitte geben Sie einen Namen ein", "Name", "Anlegen", "In Zwischenablage kopiert"},
    {"nl", "Minimaliseren", "Maximaliseren", "Afsluiten", "Altijd bovenaan", "Volledig scherm", "Kleur", "Rood",
     "Resetten", "Voer een naam in", "naam", "Aanmaken", "Gekopieerd naar klembord"},
};

// GoogleTest finds this by the type's namespace and uses it to name the row in a failure, instead
// of printing the struct's raw bytes.
void PrintTo(const ShownTexts& texts, std::ostream* os) { *os << (texts.locale ? texts.locale : "no catalogue"); }

class KitLocalizationTest : public ::testing::TestWithParam<ShownTexts> {
 protected:
  // Does nothing for the row without a locale, so the same test bodies also cover the fallback
  // texts.
  void install(QWidget& scope) {
    if (GetParam().locale) {
      VireoLocalizations::install(scope,
                                  lookupVireoLocalizations(LocaleTag::parse(QString::fromUtf8(GetParam().locale))));
    }
  }
  // The expected texts hold letters such as the ß of "Schließen", so they are decoded explicitly
  // as UTF-8.
  static QString text(const char* utf8) { return QString::fromUtf8(utf8); }

  // Must precede the window, which needs a running application.
  test_support::KitApp app;
  QWidget window;
};

// Collects labels at any depth and also hidden ones, so finding a text here shows that it was set,
// not that it can be seen.
QStringList labelTexts(const QWidget& root) {
  QStringList texts;
  for (const QLabel* label : root.findChildren<QLabel*>()) texts << label->text();
  return texts;
}

TEST_P(KitLocalizationTest, titleBarButtonsAndTheirMenus) {
  const ShownTexts& t = GetParam();
  WindowManager manager(&window);
  WindowCubit cubit(manager, false);
  auto* bar = new WindowTitleBar(manager, cubit, {.title = "Notes"}, false, &window);
  window.setLayout(new QVBoxLayout);
  window.layout()->addWidget(bar);
  // Installed after the bar was built: the texts are read when it is shown.
  install(window);
  test_support::showActive(window);
  WindowButtons* buttons = bar->windowButtons();
  EXPECT_EQ(buttons->minimizeButton()->toolTip(), text(t.minimize));
  EXPECT_EQ(buttons->maximizeButton()->toolTip(), text(t.maximize));
  EXPECT_EQ(buttons->closeButton()->toolTip(), text(t.close));
  // The press alone opens the menu; no release is sent.
  QTest::mousePress(buttons->maximizeButton(), Qt::RightButton);
  QMenu* menu = buttons->maximizeMenu();
  // The entries below are taken by index, which is pointless if the menu did not open.
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->actions()[0]->text(), text(t.alwaysOnTop));
  EXPECT_EQ(menu->actions()[1]->text(), text(t.fullScreen));
  menu->close();

  // The system window menu of the free space.
  manager.popUpWindowMenu(window.mapToGlobal(QPoint(10, 10)));
  // Looks only at the window's own children, so a menu that belongs to a button deeper in the
  // title bar cannot be picked up by mistake.
  QMenu* windowMenu = window.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(windowMenu, nullptr);
  QStringList entries;
  for (const QAction* action : windowMenu->actions()) {
    // Separators are actions too and would add empty entries to the list.
    if (!action->isSeparator()) entries << action->text();
  }
  // Comparing the whole list also fixes the order and shows that this menu has no full screen
  // entry.
  EXPECT_EQ(entries, QStringList({text(t.minimize), text(t.maximize), text(t.alwaysOnTop), text(t.close)}));
  windowMenu->close();
}

TEST_P(KitLocalizationTest, colourPickerAndNameDialog) {
  const ShownTexts& t = GetParam();
  window.resize(1200, 900);
  install(window);
  test_support::showActive(window);
  ColorPicker picker(&window, {});
  picker.open();
  EXPECT_EQ(picker.windowTitle(), text(t.color));
  const QStringList labels = labelTexts(picker);
  // On a failure the labels that were found are printed, joined by bars.
  EXPECT_TRUE(labels.contains(text(t.color))) << labels.join(u'|').toStdString();
  EXPECT_TRUE(labels.contains(text(t.red))) << labels.join(u'|').toStdString();
  // The sliders are built apart from the dialog and still read its catalogue.
  EXPECT_EQ(picker.slider(ColorPickerTab::rgb, 0)->resetButton()->toolTip(), text(t.reset));
  // The button is used right after this, so a missing one must end the test here.
  ASSERT_NE(picker.findChild<QAbstractButton*>("reset"), nullptr);
  EXPECT_EQ(picker.findChild<QAbstractButton*>("reset")->toolTip(), text(t.reset));
  // Texts the catalogue does not hold stay as the platform labels them.
  EXPECT_EQ(picker.findChild<QPushButton*>("cancel")->text(), "Cancel");
  EXPECT_EQ(picker.findChild<QPushButton*>("ok")->text(), "OK");
  picker.copyHex();
  // The labels are collected again because the confirmation appears only after the copy; the list
  // taken above is older.
  EXPECT_TRUE(labelTexts(picker).contains(text(t.copied)));
  picker.reject();

  NameDialog dialog(&window, {});
  // The dialog is never opened here, so its texts must be in place once the constructor returns.
  EXPECT_EQ(dialog.windowTitle(), text(t.enterName));
  EXPECT_EQ(dialog.field()->placeholderText(), text(t.name));
  EXPECT_EQ(dialog.submitButton()->text(), text(t.create));
  // The caller's own texts win over the catalogue's.
  NameDialog own(&window, {.title = "Rename", .hint = "Title", .button = "Save"});
  EXPECT_EQ(own.windowTitle(), "Rename");
  EXPECT_EQ(own.field()->placeholderText(), "Title");
  EXPECT_EQ(own.submitButton()->text(), "Save");
}

INSTANTIATE_TEST_SUITE_P(Catalogues, KitLocalizationTest, ::testing::ValuesIn(kShown),
                         [](const ::testing::TestParamInfo<ShownTexts>& info) {
                           // The locale becomes the last part of the test's name. The row without
                           // one needs a word of its own, because a std::string cannot be made
                           // from a null pointer.
                           return std::string(info.param.locale ? info.param.locale : "none");
                         });

TEST(KitLocalizationChange, aShownTitleBarFollowsANewCatalogueOnALanguageChange) {
  test_support::KitApp app;
  QWidget window;
  WindowManager manager(&window);
  WindowCubit cubit(manager, false);
  auto* bar = new WindowTitleBar(manager, cubit, {.title = "Notes"}, false, &window);
  // The default value gives the slider a reset button, whose tooltip is checked at the end.
  auto* slider = new ExactSlider(1, {.header = "Width", .defaultValue = 1}, &window);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(bar);
  layout->addWidget(slider);
  test_support::showActive(window);
  // Confirms the starting text, so the French one below can only come from the change.
  EXPECT_EQ(bar->windowButtons()->minimizeButton()->toolTip(), "Minimize");
  VireoLocalizations::install(window, lookupVireoLocalizations(LocaleTag::parse(u"fr")));
  QEvent change(QEvent::LanguageChange);
  // Sent to the window alone: QWidget passes a language change on to its child widgets, which is
  // how the bar and the slider learn of it. The call returns after delivery, so the texts can be
  // read at once.
  QApplication::sendEvent(&window, &change);
  EXPECT_EQ(bar->windowButtons()->minimizeButton()->toolTip(), "Minimiser");
  EXPECT_EQ(bar->windowButtons()->closeButton()->toolTip(), "Fermer");
  EXPECT_EQ(slider->resetButton()->toolTip(), QString::fromUtf8("Réinitialiser"));
}

}  // namespace
}  // namespace quillet
