/*
 * Turns off the automatic background fill of a scroll area, its viewport and, if set, its content.
 */
#include <material_vireo/widgets/see_through_scroll.h>

#include <QScrollArea>

namespace quillet {

void makeSeeThrough(QScrollArea* area) {
  area->setAutoFillBackground(false);
  area->viewport()->setAutoFillBackground(false);
  if (QWidget* content = area->widget()) content->setAutoFillBackground(false);
}

}  // namespace quillet
