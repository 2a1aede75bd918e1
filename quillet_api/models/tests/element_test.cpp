#include <quillet_api/models/element/pad_element.h>
#include <gtest/gtest.h>
TEST(Smoke, Builds) { quillet::PenElement e; EXPECT_EQ(e.points().size(), 0u); }
