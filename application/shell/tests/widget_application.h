#pragma once

#include <QApplication>

namespace quillet::testing {

// Widgets need a QApplication before any fixture makes a core application.
struct WidgetApplication {
  WidgetApplication() {
    static int argc = 1;
    static char name[] = "application_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
};

}  // namespace quillet::testing
