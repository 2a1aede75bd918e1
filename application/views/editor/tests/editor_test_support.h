#pragma once

// What the editor page's tests share.

#include <application/shell/page_navigator.h>

namespace quillet::test_support {

// A navigator that goes nowhere: the tests look at the page, not at routes.
class NoNavigator : public PageNavigator {
 public:
  bool canPop() const override { return false; }
  void pop() override {}
  void go(const QString&, std::any) override {}
  void push(const QString&, std::any) override {}
};

}  // namespace quillet::test_support
