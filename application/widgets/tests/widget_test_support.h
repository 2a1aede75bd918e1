#pragma once

// The shared widgets' tests: one application on whatever platform the run
// chose (offscreen in CI), made by whichever test comes first.

#include <QApplication>

namespace quillet::test_support {

inline void ensureWidgetApplication() {
  static int argc = 1;
  static char name[] = "application_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Declared first in a fixture so the application exists before its widgets.
struct WidgetApp {
  WidgetApp() { ensureWidgetApplication(); }
};

}  // namespace quillet::test_support
