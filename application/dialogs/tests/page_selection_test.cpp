/*
 * Checks the conversion between typed page ranges and page indices in both directions. Text counts
 * pages from 1 and indices count from 0, so "1-3, 5" stands for 0, 1, 2, 4. Parsing also takes the
 * page count, and the last check feeds parsed text back into the formatter.
 */
#include <application/dialogs/page_selection.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using Pages = std::optional<std::vector<int>>;

TEST(PageSelection, RangeTextsAsTheyParse) {
  struct Case {
    QString text;
    int count;
    Pages expected;
  };
  // An empty list means a valid selection of no pages, nullopt a refused text. Accepted pages come
  // out ascending and once each, so "2, 2, 1-2" gives 0, 1. One bad part or a page beyond the
  // count refuses the whole text.
  const Case cases[] = {
      {"1-3, 5", 10, std::vector<int>{0, 1, 2, 4}},
      {QString::fromUtf8("[1\xe2\x80\x93" "3 ; 5]"), 10, std::vector<int>{0, 1, 2, 4}},
      {QString::fromUtf8("2\xe2\x80\x94" "4"), 10, std::vector<int>{1, 2, 3}},
      {"3-1", 10, std::vector<int>{0, 1, 2}},
      {"2, 2, 1-2", 10, std::vector<int>{0, 1}},
      {"+2, 0x3", 4, std::vector<int>{1, 2}},
      {"", 4, std::vector<int>{}},
      {"   ", 4, std::vector<int>{}},
      {"[]", 4, std::vector<int>{}},
      {"[ ]", 4, std::nullopt},
      {"5", 4, std::nullopt},
      {"1-5", 4, std::nullopt},
      {"0", 4, std::nullopt},
      {"1,", 4, std::nullopt},
      {",1", 4, std::nullopt},
      {"1,,2", 4, std::nullopt},
      {"1-", 4, std::nullopt},
      {"1-2-3", 4, std::nullopt},
      {"a", 4, std::nullopt},
      {"1.5", 4, std::nullopt},
      {"1 2", 4, std::nullopt},
      {"99999999999999999999", 4, std::nullopt},
      {"-1", 4, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parsePageSelection(c.text, c.count), c.expected) << c.text.toStdString();
}

TEST(PageSelection, IndicesWriteAsRuns) {
  EXPECT_EQ(formatPageSelection({0, 1, 2, 4}), "1-3, 5");
  EXPECT_EQ(formatPageSelection({0, 1}), "1-2");
  EXPECT_EQ(formatPageSelection({4, 2, 0}), "1, 3, 5");
  // Input order and repeats do not matter.
  EXPECT_EQ(formatPageSelection({3, 1, 2, 0, 3}), "1-4");
  EXPECT_EQ(formatPageSelection({}), "");
  // "[2–4 ; 1]" reads back as "1-4".
  EXPECT_EQ(formatPageSelection(*parsePageSelection(QString::fromUtf8("[2\xe2\x80\x93" "4 ; 1]"), 10)), "1-4");
}

}  // namespace
}  // namespace quillet
