#pragma once

// The editor chrome's widget tests: one application on the offscreen
// platform, a real document bloc and a real tool runtime.

#include <application/bloc/tests/bloc_test_support.h>
#include <application/cubits/editor_tool.h>
#include <application/models/document_defaults.h>
#include <application/views/chrome/edit_toolbar.h>

#include <QApplication>
#include <QToolButton>

namespace quillet::test_support {

inline void ensureChromeApplication() {
  static int argc = 1;
  static char name[] = "application_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// Declared first in a fixture so the application exists before its widgets.
struct ChromeApp {
  ChromeApp() { ensureChromeApplication(); }
};

inline Tool penTool(QString id) { return PenTool({.id = id.isEmpty() ? std::nullopt : std::optional(id)}); }

// A bloc over a document with the given tool bar and a tool runtime at slot 0.
class ChromeFixture : public BlocFixture {
 public:
  ChromeFixture() { ensureChromeApplication(); }
  void openTools(std::vector<Tool> bar) {
    NoteData data = DocumentDefaults::createDocument("Notes");
    openData(data.setInfo(DocumentDefaults::createInfo().withTools(List<Tool>(std::move(bar)))));
  }
  QStringList barIds() const {
    QStringList ids;
    for (const auto& tool : editing()->info().tools()) ids.push_back(tool.id().value_or(QString()));
    return ids;
  }

  ToolCubit tools{scheduler, 0};
};

// The editor around the bar: choosing a tool moves the runtime's index the
// way the tool runtime does once the handler is made.
class RecordingToolbarHost : public EditToolbarHost {
 public:
  explicit RecordingToolbarHost(ToolCubit& tools) : tools_(tools) {}
  void changeTool(int index) override {
    changed.push_back(index);
    tools_.setIndex(index);
  }
  void openAddDialog() override { ++addDialogs; }
  bool fullScreen() const override { return full; }
  QWidget* createMainMenu(QWidget* parent, bool) override {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("mainMenu"));
    return button;
  }
  bool editable() const override { return canEdit; }

  std::vector<int> changed;
  int addDialogs = 0;
  bool full = false;
  bool canEdit = true;

 private:
  ToolCubit& tools_;
};

}  // namespace quillet::test_support
