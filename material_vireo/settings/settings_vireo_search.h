#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillet {

using SettingsVireoTextNormalizer = std::function<QString(const QString&)>;

// The search form of a text: lower case, every run of characters that are
// neither letters nor digits one space, trimmed ("Dark-Mode (beta)!" gives
// "dark mode beta").
QString defaultSettingsVireoTextNormalizer(const QString& text);

// The query's tokens in order: normalised, split at white space, repeats kept.
QStringList settingsVireoTokens(const QString& query, const SettingsVireoTextNormalizer& normalize);

// What one node offers the search.
struct SettingsVireoSearchTexts {
  QString name;
  std::optional<QString> description;
  std::optional<QString> help;
  QString path;  // the display names above the node, joined with spaces
  QStringList keywords;
};

// The node's score for the tokens: per token the first field that holds it
// (name 120/90/70 for equal, prefix, inside; description and help 55/40/25;
// path 35/30/20; the first keyword that scores 50/35/25), summed; 0 as soon
// as one token is found nowhere.
int settingsVireoScore(const SettingsVireoSearchTexts& texts, const QStringList& tokens,
                       const SettingsVireoTextNormalizer& normalize);

namespace settings_vireo_detail {
// "1.5"; a whole number keeps one decimal ("1.0").
QString numberKey(double value);
}  // namespace settings_vireo_detail

}  // namespace quillet
