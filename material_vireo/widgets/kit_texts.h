#pragma once

#include <QString>

// The few labels the kit shows that its catalogue (VireoLocalizations) does
// not hold: the platform's standard button labels and the colour picker's
// clipboard actions. Every other kit text comes from the catalogue.
namespace quillet::KitTexts {

inline QString cancel() { return QStringLiteral("Cancel"); }
inline QString ok() { return QStringLiteral("OK"); }
inline QString close() { return QStringLiteral("Close"); }
inline QString copy() { return QStringLiteral("Copy"); }
inline QString paste() { return QStringLiteral("Paste"); }

}  // namespace quillet::KitTexts
