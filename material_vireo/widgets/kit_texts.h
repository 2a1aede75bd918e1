#pragma once

#include <QString>

// The widget kit's own user-visible texts, in English. Every kit widget reads
// its texts from here, so the translated tables can take over in one place.
namespace quillet::KitTexts {

inline QString alwaysOnTop() { return QStringLiteral("Always On Top"); }
inline QString blue() { return QStringLiteral("Blue"); }
inline QString close() { return QStringLiteral("Close"); }
inline QString color() { return QStringLiteral("Color"); }
inline QString copyMessage() { return QStringLiteral("Copied to clipboard"); }
inline QString create() { return QStringLiteral("Create"); }
inline QString enterName() { return QStringLiteral("Please enter a name"); }
inline QString exitAlwaysOnTop() { return QStringLiteral("Exit Always On Top"); }
inline QString exitFullScreen() { return QStringLiteral("Exit Full Screen"); }
inline QString fullScreen() { return QStringLiteral("Full Screen"); }
inline QString green() { return QStringLiteral("Green"); }
inline QString maximize() { return QStringLiteral("Maximize"); }
inline QString minimize() { return QStringLiteral("Minimize"); }
inline QString name() { return QStringLiteral("Name"); }
inline QString red() { return QStringLiteral("Red"); }
inline QString reset() { return QStringLiteral("Reset"); }
inline QString restore() { return QStringLiteral("Restore"); }
// The platform's standard labels.
inline QString cancel() { return QStringLiteral("Cancel"); }
inline QString ok() { return QStringLiteral("OK"); }
inline QString copy() { return QStringLiteral("Copy"); }
inline QString paste() { return QStringLiteral("Paste"); }

}  // namespace quillet::KitTexts
