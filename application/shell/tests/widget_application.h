#pragma once

#include <QApplication>

namespace quillet::test_support {

// Widgets need a QApplication before any fixture makes a core application.
struct WidgetApplication {
  WidgetApplication() {
    static int argc = 1;
    static char name[] = "application_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
  }
};

}  // namespace quillet::test_support
