#include <application/cubits/settings/hold_shortcut_keys.h>

#include <Qt>

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(HoldShortcutKeysTest, StoredIdsReadAsTheQtKeysTheyNameAndRecordedKeysStoreTheSameIds) {
  struct Case {
    qint64 stored;
    int qt;
  };
  const Case cases[] = {
      {'h', Qt::Key_H},                     // letters by their lower-case code point
      {' ', Qt::Key_Space},                 //
      {'1', Qt::Key_1},                     //
      {0x3b, Qt::Key_Semicolon},            //
      {0x44f, 0x42f},                       // a Cyrillic letter: я, read as Я
      {0x0010000001b, Qt::Key_Escape},      //
      {0x00100000302, Qt::Key_Left},        //
      {0x00100000801, Qt::Key_F1},          //
      {0x0010000080c, Qt::Key_F12},         //
      {0x00100000505, Qt::Key_Menu},        //
      {0x00200000100, Qt::Key_Control},     // the left control key
      {0x00200000102, Qt::Key_Shift},       //
      {0x00200000104, Qt::Key_Alt},         //
      {0x00200000106, Qt::Key_Meta},        //
      {0x0020000020d, Qt::Key_Enter},       // the numpad's enter
      {Qt::Key_MediaPlay, Qt::Key_MediaPlay},  // a key the table lacks, as Qt numbers it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qtKeyOfHoldShortcut(c.stored), std::optional<int>(c.qt)) << std::hex << c.stored;
    EXPECT_EQ(holdShortcutIdOfQtKey(c.qt), c.stored) << std::hex << c.qt;
  }
}

TEST(HoldShortcutKeysTest, SynonymsReadAsOneQtKeyAndUnknownIdsNameNone) {
  EXPECT_EQ(qtKeyOfHoldShortcut(0x00200000101), std::optional<int>(Qt::Key_Control));  // right control
  EXPECT_EQ(qtKeyOfHoldShortcut(0x002000001f0), std::optional<int>(Qt::Key_Control));  // either
  EXPECT_EQ(qtKeyOfHoldShortcut(0x00200000235), std::optional<int>(Qt::Key_5));        // numpad 5
  // The numpad's digit is recorded as the digit itself.
  EXPECT_EQ(holdShortcutIdOfQtKey(Qt::Key_5), qint64('5'));
  for (const qint64 unknown : {qint64(0), qint64(-3), qint64(0x01100000042), qint64(0x00100000a05), qint64(0xD800)}) {
    EXPECT_EQ(qtKeyOfHoldShortcut(unknown), std::nullopt) << std::hex << unknown;
  }
}

}  // namespace
}  // namespace quillet
