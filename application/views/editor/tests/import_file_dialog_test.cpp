/*
 * Checks how a file dialog's name filters become bare extensions: groups flattened in order,
 * without star or dot, and a catch-all giving none.
 */
#include <application/views/editor/import_file_dialog.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(ImportFileDialog, TheDialogFiltersToTheExtensionsOfTheNameFilters) {
  EXPECT_EQ(nameFilterExtensions({"Images (*.png *.jpg *.jpeg)", "SVG (*.svg)"}),
            (QStringList{"png", "jpg", "jpeg", "svg"}));
  EXPECT_TRUE(nameFilterExtensions({"All files (*)"}).isEmpty()) << "no extension, no filter";
}

}  // namespace
}  // namespace quillet
