/*
 * Pins how file names are built and checked, and how byte lists are read from JSON. A table drives
 * the name conversion, accepted and refused names are listed side by side, and the validator and
 * decoder cases spell out the exact result for empty, missing and malformed input.
 */
#include <tov_file_system_api/mapping/uint8_list_mapper.h>
#include <tov_file_system_api/names/file_names.h>
#include <tov_file_system_api/names/name_validators.h>

#include <record_kit/json/json_value.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

// Stands in for the fallback name, fixed so that the expected paths stay constant.
QString unnamed() { return QStringLiteral("2026-03-05"); }

TEST(FileNames, ConvertNameToFile) {
  struct Row {
    std::optional<QString> name;
    FileNameOptions options;
    const char* expected;
  };
  // A null and an absent name both take the fallback, but three spaces count as a name. Each
  // refused character becomes its own underscore: the tab, the bar and 0x7f give "Tab_here__".
  // "/Notes" and "/Notes/" both join with a single slash.
  const Row rows[] = {
      {QStringLiteral("a/b:c"), {.directory = "/Notes", .suffix = ".qlet"}, "/Notes/a_b_c.qlet"},
      {QString(), {.suffix = ".qlet"}, "2026-03-05.qlet"},
      {std::nullopt, {.directory = "/Notes/"}, "/Notes/2026-03-05"},
      {QStringLiteral("<>"), {.suffix = ".qlet"}, "__.qlet"},
      {QStringLiteral("   "), {}, "   "},
      {QStringLiteral("Tab\there|\x7f"), {}, "Tab_here__"},
      {QStringLiteral(".."), {.directory = "/Notes"}, "/Notes/.."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(convertNameToFile(row.name, row.options, unnamed), row.expected);
  }
}

TEST(FileNames, InvalidCharacters) {
  for (const char* name : {"a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\x01", "a\x1f", ".", ".."})
    EXPECT_TRUE(hasInvalidFileName(QString::fromLatin1(name))) << name;
  // Dots are refused only as the whole names "." and "..", so "..." and "..a" pass.
  for (const char* name : {"Plan.qlet", "a b", "ä-ß", "(1)", ".hidden", "...", "..a"})
    EXPECT_FALSE(hasInvalidFileName(QString::fromUtf8(name))) << name;
}

TEST(NameValidators, KeepTheInitialNameAndRefuseTakenOrInvalidOnes) {
  const NameValidatorMessages messages;
  // The first call takes the names in use, the second the initial name. "Plan" is in both, so
  // keeping it is no clash, while "Report" is refused.
  const auto file = defaultFileNameValidator(messages, {"Plan", "Report"})(QStringLiteral("Plan"));
  EXPECT_EQ(file(QStringLiteral("Plan")), std::nullopt);
  EXPECT_EQ(file(QStringLiteral("Report")), messages.alreadyExists);
  EXPECT_EQ(file(QStringLiteral("a|b")), messages.invalidName);
  EXPECT_EQ(file(QString()), messages.shouldNotEmpty);
  EXPECT_EQ(file(std::nullopt), messages.shouldNotEmpty);
  EXPECT_EQ(file(QStringLiteral("New")), std::nullopt);

  // The plain validator accepts any characters.
  const auto plain = defaultNameValidator(messages, {"Plan"})(std::nullopt);
  EXPECT_EQ(plain(QStringLiteral("a|b")), std::nullopt);
  EXPECT_EQ(plain(QStringLiteral("Plan")), messages.alreadyExists);
  EXPECT_EQ(messages.shouldNotEmpty, "This value should not be empty");
}

TEST(Uint8ListMapper, DecodesLenientlyAndNeverFails) {
  // The explicit length keeps the leading zero byte, which would otherwise end the literal.
  EXPECT_EQ(Uint8ListMapper::encode(QByteArray("\x00\xff", 2)), "AP8=");
  EXPECT_EQ(Uint8ListMapper::decode(JsonValue("AP8=")), QByteArray("\x00\xff", 2));
  EXPECT_EQ(Uint8ListMapper::decode(JsonValue("not base64!")), QByteArray());
  // Numbers keep their low eight bits: 256 becomes 0.
  EXPECT_EQ(Uint8ListMapper::decode(JsonValue::parse("[256, 1]")), QByteArray("\x00\x01", 2));
  // One unusable element empties the whole result, not just its own place.
  EXPECT_EQ(Uint8ListMapper::decode(JsonValue::parse("[1, \"x\"]")), QByteArray());
  EXPECT_EQ(Uint8ListMapper::decode(JsonValue::parse("[1.5]")), QByteArray());
  EXPECT_EQ(Uint8ListMapper::decode(JsonValue::parse("{}")), QByteArray());
  EXPECT_EQ(Uint8ListMapper::decode(JsonValue(true)), QByteArray());
}

}  // namespace
}  // namespace quillet
