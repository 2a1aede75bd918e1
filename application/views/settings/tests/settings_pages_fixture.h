#pragma once

#include <application/cubits/settings/tests/settings_cubit_fixture.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_page.h>
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/settings/settings_vireo_generated_page.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/list_tile.h>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace quillet::test_support {

// The settings pages as the user meets them: rows on a shown details page,
// changed through their controls, the holder saving to a real preferences
// file.
class SettingsPagesFixture : public test_support::SettingsCubitTest {
 protected:
  SettingsPagesFixture() {
    environment.settings = cubit.get();
    provideSettingsEnvironment(window, &environment);
    window.resize(700, 900);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  ~SettingsPagesFixture() override {
    delete details;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<BottomSheet*>(w)) delete w;
    }
  }

  SettingsVireoGeneratedPage<QuilletSettings>& open(const char* pageId) {
    delete details;
    details = new SettingsDetailsPage(environment, QString::fromLatin1(pageId), std::nullopt, false, &window);
    details->resize(window.size());
    details->show();
    return *details->page();
  }
  QWidget* tile(const QString& id) {
    SettingsVireoSettingTile* row = details->page()->rowFor(id);
    return row ? row->tile() : nullptr;
  }
  template <class W>
  W* tileAs(const char* id) {
    return qobject_cast<W*>(tile(QString::fromLatin1(id)));
  }
  BottomSheet* sheet() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* s = qobject_cast<BottomSheet*>(w); s && s->isVisible()) return s;
    }
    return nullptr;
  }
  // Chooses the option titled `title` in the choice sheet of a row.
  void choose(const char* id, const char* title) {
    auto* row = tileAs<VireoListTile>(id);
    ASSERT_NE(row, nullptr) << id;
    Q_EMIT row->tapped();
    ASSERT_NE(sheet(), nullptr) << id;
    for (VireoListTile* option : sheet()->findChildren<VireoListTile*>()) {
      if (option->title() == QString::fromUtf8(title)) {
        Q_EMIT option->tapped();
        scheduler.runDue();
        QTRY_COMPARE(sheet(), nullptr);
        return;
      }
    }
    FAIL() << "no option " << title;
  }
  // Ends a change of a page slider with a typed or dragged value.
  void endChange(const char* id, double value) {
    auto* slider = tileAs<ExactSlider>(id);
    ASSERT_NE(slider, nullptr) << id;
    Q_EMIT slider->changeEnded(value);
    scheduler.runDue();
  }

  test_support::WidgetApplication app;
  QWidget window;
  SettingsEnvironment environment;
  SettingsDetailsPage* details = nullptr;
};

}  // namespace quillet::test_support
