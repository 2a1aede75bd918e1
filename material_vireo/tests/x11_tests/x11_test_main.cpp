// The X11 tests share one application with the kit's look.
#include <material_vireo/look/material_style.h>

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(new quillet::MaterialStyle);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
