#pragma once

// What the editor page's tests share.

#include <application/services/tests/storage_fixture.h>
#include <application/views/navigation/page_navigator.h>
#include <application/shell/tests/widget_application.h>
#include <application/views/editor/editor_page.h>
#include <application/views/editor/full_editor_runtime.h>

#include <QSize>
#include <QTest>

#include <memory>

namespace quillet::test_support {

// A navigator that goes nowhere: the tests look at the page, not at routes.
class NoNavigator : public PageNavigator {
 public:
  bool canPop() const override { return false; }
  void pop() override {}
  void go(const QString&, std::any) override {}
  void push(const QString&, std::any) override {}
};

// Tests of a new note's editor page on the real runtime, over a test storage.
class NewEditorPageTest : public WidgetApplication, public StorageTest {
 protected:
  ~NewEditorPageTest() override {
    if (page) run(page->flush());
    page.reset();
  }

  // Shows the page at size: whether its window was exposed and its runtime
  // started within waitMs.
  bool openNewPage(QSize size, int waitMs) {
    EditorEnvironment environment;
    environment.factory = createEditorRuntime;
    environment.context = {
        .settings = cubit.get(), .fileSystem = fs.get(), .scheduler = &scheduler, .workers = &workers};
    page = std::make_unique<EditorPage>(ProjectPageOptions{.isNew = true}, std::move(environment), &navigator);
    QObject::connect(page.get(), &EditorPage::runtimeStarted, page.get(), [this] { started = true; });
    page->resize(size);
    page->show();
    return QTest::qWaitForWindowExposed(page.get(), waitMs) && QTest::qWaitFor(
                                                                   [&] {
                                                                     scheduler.runDue();
                                                                     return started;
                                                                   },
                                                                   waitMs);
  }

  std::unique_ptr<EditorPage> page;
  NoNavigator navigator;
  bool started = false;
};

}  // namespace quillet::test_support
