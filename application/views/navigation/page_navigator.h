#pragma once

#include <QString>

#include <any>
#include <functional>

class QWidget;

namespace quillet {

// What a page may ask of the router that shows it.
class PageNavigator {
 public:
  virtual ~PageNavigator() = default;
  virtual bool canPop() const = 0;
  virtual void pop() = 0;
  // Replaces the whole page stack by the location's page.
  virtual void go(const QString& location, std::any extra = {}) = 0;
  virtual void push(const QString& location, std::any extra = {}) = 0;
};

// Builds a page's app bar with its title; the shell's doubles as the window's
// title bar when the system's own is off.
using AppBarFactory = std::function<QWidget*(const QString& title, QWidget* parent)>;

// A plain app bar: the title in the title style, for pages outside a window.
QWidget* plainAppBar(const QString& title, QWidget* parent);

}  // namespace quillet
