/*
 * Checks how InputConfiguration chooses a mapping or shortcut for a pointer event, and how its
 * values survive conversion, JSON and copying. The lookup tests pass a pointer kind and a set of
 * button bits and compare the source chosen, for single and repeated taps alike. The remaining
 * tests fix the stored form: negative values with a special meaning, zero-based toolbar positions,
 * and the difference between an unset field and one holding an empty text.
 */
#include <application/cubits/settings/input_configuration.h>

#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using K = PointerKind;

// Every source set to a mapping of its own, so a lookup shows which it chose.
InputConfiguration distinct() {
  // Numbers from 10 up stay clear of the default mappings, which lie between -2 and 3, so a
  // default that slipped through would show as well.
  return InputConfiguration({.leftMouse = 10,
                             .middleMouse = 11,
                             .rightMouse = 12,
                             .backMouse = 13,
                             .forwardMouse = 14,
                             .pen = 15,
                             .invertedPen = 16,
                             .firstPenButton = 17,
                             .secondPenButton = 18,
                             .touch = 19});
}

TEST(InputConfigurationTest, PointerKindsAndButtonsPickTheirSource) {
  struct Case {
    PointerKind kind;
    std::int64_t buttons;
    std::optional<std::int64_t> expected;
  };
  // When several bits are set, one source wins. For the mouse, 0x03 is 0x01 with 0x02 and gives
  // the right button's 12, and 0x18 is 0x08 with 0x10 and gives forward's 14. For the stylus, 0x06
  // gives the second button's 18, as 0x20 does alone. Touch and the inverted stylus need no
  // button, but a mouse without one has no mapping.
  const Case cases[] = {
      {K::touch, 0, 19},
      {K::mouse, 0x01, 10},
      {K::mouse, 0x03, 12},
      {K::mouse, 0x05, 11},
      {K::mouse, 0x18, 14},
      {K::mouse, 0x08, 13},
      {K::mouse, 0, std::nullopt},
      {K::stylus, 0x01, 15},
      {K::stylus, 0x02, 17},
      {K::stylus, 0x06, 18},
      {K::stylus, 0x20, 18},
      {K::invertedStylus, 0, 16},
      {K::invertedStylus, 0x06, 16},
      {K::trackpad, 0x01, std::nullopt},
      {K::unknown, 0x01, std::nullopt},
  };
  const InputConfiguration config = distinct();
  for (const Case& c : cases) {
    const auto got = config.getPointerMapping(c.kind, c.buttons);
    EXPECT_EQ(got ? std::optional(got->value) : std::nullopt, c.expected)
        << "kind " << int(c.kind) << " buttons " << c.buttons;
  }
  // Forward wins over back even when only back is mapped.
  EXPECT_EQ(InputConfiguration({.backMouse = 5}).getPointerMapping(K::mouse, 0x18), std::nullopt);
}

TEST(InputConfigurationTest, RepeatedTapsFollowTheSameSources) {
  // Only two and three taps have shortcuts; one and four give none. Button bits are resolved as
  // for mappings, so 0x03 counts as the right button here too.
  const InputConfiguration config({.doubleRightMouseShortcut = QStringLiteral("undo"),
                                   .tripleRightMouseShortcut = QStringLiteral("redo"),
                                   .tripleInvertedPenShortcut = QStringLiteral("long_press"),
                                   .doubleTouchShortcut = QString()});
  EXPECT_EQ(config.getRepeatedTapShortcut(K::mouse, 0x03, 2), QStringLiteral("undo"));
  EXPECT_EQ(config.getRepeatedTapShortcut(K::mouse, 0x02, 3), QStringLiteral("redo"));
  EXPECT_EQ(config.getRepeatedTapShortcut(K::mouse, 0x02, 1), std::nullopt);
  EXPECT_EQ(config.getRepeatedTapShortcut(K::mouse, 0x02, 4), std::nullopt);
  EXPECT_EQ(config.getRepeatedTapShortcut(K::touch, 0, 2), QString());  // "" is a shortcut that does nothing
  EXPECT_EQ(config.getRepeatedTapShortcut(K::mouse, 0, 2), std::nullopt);
  EXPECT_EQ(config.getRepeatedTapShortcut(K::trackpad, 0x02, 2), std::nullopt);
  EXPECT_TRUE(config.hasRepeatedTapShortcut(K::invertedStylus, 0x20));  // triple only
  EXPECT_FALSE(config.hasRepeatedTapShortcut(K::stylus, 0x01));
}

TEST(InputConfigurationTest, ShortcutsListEveryReachedMappingOnce) {
  const auto values = [](const QList<InputMapping>& list) {
    std::vector<std::int64_t> out;
    for (const InputMapping& m : list) out.push_back(m.value);
    return out;
  };
  EXPECT_EQ(values(InputConfiguration().getShortcuts()), (std::vector<std::int64_t>{-2, -1, 1, 3, 2}));
  // The hold shortcuts come last. Mapping 8 is new and is appended, while mapping 1 is already
  // listed for the right mouse button and is not repeated.
  const InputConfiguration config({.forwardMouse = 7, .holdShortcuts = {HoldShortcut(65, 8), HoldShortcut(66, 1)}});
  EXPECT_EQ(values(config.getShortcuts()), (std::vector<std::int64_t>{-2, -1, 1, 7, 3, 2, 8}));
}

TEST(InputConfigurationTest, MappingsConvertBetweenStoredAndShownForms) {
  using C = InputMappingCategory;
  // Positions are shown from 1 and stored from 0, so 3 becomes 2. Input outside the range is
  // bounded: 0 and no position give 0, and 150 gives 98. The hand and active tool ignore the
  // position and have the fixed values -1 and -2.
  EXPECT_EQ(InputMapping::fromUIData(C::toolOnToolbar, 0).value, 0);
  EXPECT_EQ(InputMapping::fromUIData(C::toolOnToolbar, 150).value, 98);
  EXPECT_EQ(InputMapping::fromUIData(C::toolOnToolbar, std::nullopt).value, 0);
  EXPECT_EQ(InputMapping::fromUIData(C::toolOnToolbar, 3).value, 2);
  EXPECT_EQ(InputMapping::fromUIData(C::handTool, 7).value, -1);
  EXPECT_EQ(InputMapping::fromUIData(C::activeTool, 7).value, -2);
  EXPECT_EQ(InputMapping(0).getToolDisplayPosition(), 1);
  EXPECT_EQ(InputMapping(-1).getToolDisplayPosition(), std::nullopt);
  EXPECT_EQ(InputMapping(-2).getToolPositionIndex(), std::nullopt);
  EXPECT_EQ(InputMapping(-7).getCategory(), C::toolOnToolbar);
}

TEST(InputConfigurationTest, JsonHasEveryMemberAndReadsBackEqual) {
  const std::string text = InputConfiguration().toJsonText();
  // Searching backwards from position 0 can match only at the start, so this tests a prefix and
  // fixes the order of the members as well.
  EXPECT_EQ(text.rfind(R"({"leftMouse":-2,"middleMouse":-1,"rightMouse":1,"backMouse":null,"forwardMouse":null,)", 0),
            0u);
  EXPECT_NE(text.find(R"("holdShortcuts":[],"doubleLeftMouseShortcut":null)"), std::string::npos);
  EXPECT_NE(text.find(R"("threeFingerTouchShortcut":null})"), std::string::npos);

  // The empty text must come back as a set value; read as null, it would compare unequal.
  const InputConfiguration changed({.backMouse = 4,
                                    .holdShortcuts = {HoldShortcut(17, -1)},
                                    .doublePenShortcut = QStringLiteral("tool_3"),
                                    .twoFingerTouchShortcut = QString()});
  EXPECT_EQ(InputConfiguration::fromJsonText(changed.toJsonText()), changed);
  EXPECT_EQ(InputConfiguration::fromJsonText("{}"), InputConfiguration());
  // Fractions are cut towards zero: 2.9 gives 2, and -2.5 gives -2 where rounding down would give
  // -3. Unknown members are ignored.
  EXPECT_EQ(InputConfiguration::fromJsonText(R"({"leftMouse": 2.9, "pen": -2.5, "unknown": 1})").leftMouse(), 2);
  EXPECT_EQ(InputConfiguration::fromJsonText(R"({"pen": -2.5})").pen(), -2);
}

TEST(InputConfigurationTest, ReaderRejectsWrongKinds) {
  // A missing member is not always replaced by a default: a hold shortcut without its mapping is
  // an error, though an empty object is a valid configuration.
  for (const char* bad : {R"({"holdShortcuts":[{"keyId":1}]})", R"({"holdShortcuts":{}})", R"({"holdShortcuts":[3]})",
                          R"({"leftMouse":"1"})", R"({"doublePenShortcut":1})"})
    EXPECT_THROW(InputConfiguration::fromJsonText(bad), JsonReadError) << bad;
}

TEST(InputConfigurationTest, CopyTellsClearedFromKeptAndListsCompareInOrder) {
  const InputConfiguration config({.doubleTouchShortcut = QStringLiteral("undo")});
  EXPECT_EQ(config.withDoubleTouchShortcut(std::nullopt).doubleTouchShortcut(), std::nullopt);
  EXPECT_EQ(config.withTouch(3).doubleTouchShortcut(), QStringLiteral("undo"));
  const InputConfiguration ab({.holdShortcuts = {HoldShortcut(1, 2), HoldShortcut(3, 4)}});
  const InputConfiguration ba({.holdShortcuts = {HoldShortcut(3, 4), HoldShortcut(1, 2)}});
  EXPECT_NE(ab, ba);
  EXPECT_EQ(HoldShortcut(1, 2).toString(), QStringLiteral("HoldShortcut(keyId: 1, mapping: 2)"));
}

}  // namespace
}  // namespace quillet
