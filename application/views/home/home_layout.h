#pragma once

#include <QSize>

namespace quillet {

// The home page's screen classes: mobile when the shortest side is below
// 600 (landscape when also wider than high), desktop above 1200 wide.
struct HomeLayout {
  bool mobile = false;
  bool landscape = false;
  bool desktop = false;
  bool operator==(const HomeLayout&) const = default;
};

HomeLayout homeLayoutFor(QSize size);

}  // namespace quillet
