#pragma once

#include <material_vireo/look/material_style.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillet::test_support {

// One application for the whole test program, with the kit's look.
inline QApplication& kitApplication() {
  static int argc = 1;
  static char name[] = "material_vireo_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setStyle(new MaterialStyle);
    return a;
  }();
  return *app;
}

// Declared first in a fixture so the application exists before its widgets.
struct KitApp {
  KitApp() { kitApplication(); }
};

// A shown, active top-level window, so focus and key events behave as for a user.
inline void showActive(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

}  // namespace quillet::test_support
