/*
 * Translates between the key ids kept in settings and Qt's key numbers. Both directions share one
 * table for keys that are not plain characters, while characters are converted by changing their
 * case. Reading tries the table first, writing tries the character rule first, and that difference
 * keeps numpad ids readable without ever recording them. Keys outside the table travel under Qt's
 * own number.
 */
#include <application/cubits/settings/hold_shortcut_keys.h>

#include <QChar>
#include <Qt>

#include <array>
#include <utility>

namespace quillet {

namespace {

// Both bases lie above what a 32-bit int can hold, so ids built on them cannot meet a code point
// or a Qt key number.
constexpr qint64 kUnprintable = 0x00100000000;
constexpr qint64 kSynonyms = 0x00200000000;
// Qt's own numbers of its non-character keys.
constexpr qint64 kQtSpecialFirst = 0x01000000;
// This range starts far above the last code point, so a number in it cannot be taken for a
// character.
constexpr qint64 kQtSpecialLast = 0x01FFFFFF;
constexpr qint64 kLastCodePoint = 0x10FFFF;

// The stored id needs 64 bits because the bases exceed 32; the Qt side fits an int. One Qt key may
// appear in several pairs, but a stored id appears once.
struct KeyPair {
  qint64 storedId;
  int qtKey;
};

// The first pair of a non-character Qt key gives the id it is recorded with;
// later pairs only read (the right-hand modifiers). Characters, the numpad's
// included, are recorded as their code points.
constexpr std::array kKeys = {
    KeyPair{kUnprintable + 0x008, Qt::Key_Backspace},
    KeyPair{kUnprintable + 0x009, Qt::Key_Tab},
    KeyPair{kUnprintable + 0x00d, Qt::Key_Return},
    KeyPair{kUnprintable + 0x01b, Qt::Key_Escape},
    KeyPair{kUnprintable + 0x07f, Qt::Key_Delete},
    KeyPair{kUnprintable + 0x103, Qt::Key_AltGr},
    KeyPair{kUnprintable + 0x104, Qt::Key_CapsLock},
    KeyPair{kUnprintable + 0x108, Qt::Key_Hyper_L},
    KeyPair{kUnprintable + 0x10a, Qt::Key_NumLock},
    KeyPair{kUnprintable + 0x10c, Qt::Key_ScrollLock},
    KeyPair{kUnprintable + 0x10e, Qt::Key_Super_L},
    KeyPair{kUnprintable + 0x301, Qt::Key_Down},
    KeyPair{kUnprintable + 0x302, Qt::Key_Left},
    KeyPair{kUnprintable + 0x303, Qt::Key_Right},
    KeyPair{kUnprintable + 0x304, Qt::Key_Up},
    KeyPair{kUnprintable + 0x305, Qt::Key_End},
    KeyPair{kUnprintable + 0x306, Qt::Key_Home},
    KeyPair{kUnprintable + 0x307, Qt::Key_PageDown},
    KeyPair{kUnprintable + 0x308, Qt::Key_PageUp},
    KeyPair{kUnprintable + 0x401, Qt::Key_Clear},
    KeyPair{kUnprintable + 0x402, Qt::Key_Copy},
    KeyPair{kUnprintable + 0x404, Qt::Key_Cut},
    KeyPair{kUnprintable + 0x407, Qt::Key_Insert},
    KeyPair{kUnprintable + 0x408, Qt::Key_Paste},
    KeyPair{kUnprintable + 0x409, Qt::Key_Redo},
    KeyPair{kUnprintable + 0x40a, Qt::Key_Undo},
    KeyPair{kUnprintable + 0x504, Qt::Key_Cancel},
    KeyPair{kUnprintable + 0x505, Qt::Key_Menu},
    KeyPair{kUnprintable + 0x506, Qt::Key_Execute},
    KeyPair{kUnprintable + 0x507, Qt::Key_Find},
    KeyPair{kUnprintable + 0x508, Qt::Key_Help},
    KeyPair{kUnprintable + 0x509, Qt::Key_Pause},
    KeyPair{kUnprintable + 0x50a, Qt::Key_Play},
    KeyPair{kUnprintable + 0x50c, Qt::Key_Select},
    KeyPair{kUnprintable + 0x50d, Qt::Key_ZoomIn},
    KeyPair{kUnprintable + 0x50e, Qt::Key_ZoomOut},
    KeyPair{kUnprintable + 0x608, Qt::Key_Print},
    KeyPair{kUnprintable + 0x801, Qt::Key_F1},
    KeyPair{kUnprintable + 0x802, Qt::Key_F2},
    KeyPair{kUnprintable + 0x803, Qt::Key_F3},
    KeyPair{kUnprintable + 0x804, Qt::Key_F4},
    KeyPair{kUnprintable + 0x805, Qt::Key_F5},
    KeyPair{kUnprintable + 0x806, Qt::Key_F6},
    KeyPair{kUnprintable + 0x807, Qt::Key_F7},
    KeyPair{kUnprintable + 0x808, Qt::Key_F8},
    KeyPair{kUnprintable + 0x809, Qt::Key_F9},
    KeyPair{kUnprintable + 0x80a, Qt::Key_F10},
    KeyPair{kUnprintable + 0x80b, Qt::Key_F11},
    KeyPair{kUnprintable + 0x80c, Qt::Key_F12},
    KeyPair{kUnprintable + 0x80d, Qt::Key_F13},
    KeyPair{kUnprintable + 0x80e, Qt::Key_F14},
    KeyPair{kUnprintable + 0x80f, Qt::Key_F15},
    KeyPair{kUnprintable + 0x810, Qt::Key_F16},
    KeyPair{kUnprintable + 0x811, Qt::Key_F17},
    KeyPair{kUnprintable + 0x812, Qt::Key_F18},
    KeyPair{kUnprintable + 0x813, Qt::Key_F19},
    KeyPair{kUnprintable + 0x814, Qt::Key_F20},
    KeyPair{kUnprintable + 0x815, Qt::Key_F21},
    KeyPair{kUnprintable + 0x816, Qt::Key_F22},
    KeyPair{kUnprintable + 0x817, Qt::Key_F23},
    KeyPair{kUnprintable + 0x818, Qt::Key_F24},
    // Qt does not tell the left and right modifier keys apart.
    KeyPair{kSynonyms + 0x100, Qt::Key_Control},
    KeyPair{kSynonyms + 0x101, Qt::Key_Control},
    KeyPair{kSynonyms + 0x1f0, Qt::Key_Control},
    KeyPair{kSynonyms + 0x102, Qt::Key_Shift},
    KeyPair{kSynonyms + 0x103, Qt::Key_Shift},
    KeyPair{kSynonyms + 0x1f2, Qt::Key_Shift},
    KeyPair{kSynonyms + 0x104, Qt::Key_Alt},
    KeyPair{kSynonyms + 0x105, Qt::Key_Alt},
    KeyPair{kSynonyms + 0x1f4, Qt::Key_Alt},
    KeyPair{kSynonyms + 0x106, Qt::Key_Meta},
    KeyPair{kSynonyms + 0x107, Qt::Key_Meta},
    KeyPair{kSynonyms + 0x1f6, Qt::Key_Meta},
    KeyPair{kSynonyms + 0x20d, Qt::Key_Enter},
    // Qt gives the numpad's keys the main keys' numbers (with a modifier).
    KeyPair{kSynonyms + 0x228, Qt::Key_ParenLeft},
    KeyPair{kSynonyms + 0x229, Qt::Key_ParenRight},
    KeyPair{kSynonyms + 0x22a, Qt::Key_Asterisk},
    KeyPair{kSynonyms + 0x22b, Qt::Key_Plus},
    KeyPair{kSynonyms + 0x22c, Qt::Key_Comma},
    KeyPair{kSynonyms + 0x22d, Qt::Key_Minus},
    KeyPair{kSynonyms + 0x22e, Qt::Key_Period},
    KeyPair{kSynonyms + 0x22f, Qt::Key_Slash},
    KeyPair{kSynonyms + 0x230, Qt::Key_0},
    KeyPair{kSynonyms + 0x231, Qt::Key_1},
    KeyPair{kSynonyms + 0x232, Qt::Key_2},
    KeyPair{kSynonyms + 0x233, Qt::Key_3},
    KeyPair{kSynonyms + 0x234, Qt::Key_4},
    KeyPair{kSynonyms + 0x235, Qt::Key_5},
    KeyPair{kSynonyms + 0x236, Qt::Key_6},
    KeyPair{kSynonyms + 0x237, Qt::Key_7},
    KeyPair{kSynonyms + 0x238, Qt::Key_8},
    KeyPair{kSynonyms + 0x239, Qt::Key_9},
    KeyPair{kSynonyms + 0x23d, Qt::Key_Equal},
};

// The range test must come before the casts: 0x100000041 cut to 32 bits would become 0x41 and pass
// as the letter A. Zero, negative numbers, surrogates and unprintable code points are refused.
bool isCharacter(qint64 code) {
  return code > 0 && code <= kLastCodePoint && !QChar::isSurrogate(char32_t(code)) && QChar::isPrint(char32_t(code));
}

}  // namespace

// Looks in the table, then among characters, then in Qt's special range. Stored 0x61 (a) becomes
// 0x41, the number of Qt::Key_A, and the numpad id 0x200000231 becomes Qt::Key_1.
std::optional<int> qtKeyOfHoldShortcut(qint64 storedId) {
  for (const KeyPair& pair : kKeys) {
    if (pair.storedId == storedId) return pair.qtKey;
  }
  // Qt numbers a letter key by its upper-case letter.
  if (isCharacter(storedId)) return int(QChar::toUpper(char32_t(storedId)));
  // Reads back keys that were recorded without a table entry. Qt::Key_Backtab, for example, is
  // stored as 0x01000002 and returns here unchanged.
  if (storedId >= kQtSpecialFirst && storedId <= kQtSpecialLast) return int(storedId);
  return std::nullopt;
}

// The character test has to run before the table. Qt::Key_1 is 0x31 and is also listed with a
// numpad id, so a table search first would record 0x200000231 instead of 0x31.
qint64 holdShortcutIdOfQtKey(int qtKey) {
  // A character is stored as itself, never as its numpad twin.
  if (isCharacter(qtKey)) return qint64(QChar::toLower(char32_t(qtKey)));
  // The first match wins, so the order of the pairs decides what is written. Qt::Key_Control gives
  // 0x200000100 although two further ids read as the same key; putting another of them first would
  // change newly recorded settings.
  for (const KeyPair& pair : kKeys) {
    if (pair.qtKey == qtKey) return pair.storedId;
  }
  // Qt's number is kept as it is, and the special range in qtKeyOfHoldShortcut accepts it again.
  return qtKey;
}

}  // namespace quillet
