#pragma once

// The message of the union error that reading text gives, after checking that
// the error names the union and the key "type"; "read" when nothing failed.

#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quillet {

template <class Union>
std::string unionErrorMessage(std::string_view text, std::string_view unionName) {
  try {
    Union::fromJsonText(text);
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.className(), unionName);
    EXPECT_EQ(e.key(), "type");
    return e.message();
  }
  return "read";
}

}  // namespace quillet
