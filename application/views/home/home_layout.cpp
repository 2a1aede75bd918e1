/*
 * Sorts a window size into screen classes: 700x500 is mobile and landscape, 1200x800 none of the
 * three.
 */
#include <application/views/home/home_layout.h>

#include <algorithm>

namespace quillet {

HomeLayout homeLayoutFor(QSize size) {
  HomeLayout layout;
  layout.mobile = std::min(size.width(), size.height()) < 600;
  layout.landscape = layout.mobile && size.width() > size.height();
  layout.desktop = !layout.mobile && size.width() > 1200;
  return layout;
}

}  // namespace quillet
