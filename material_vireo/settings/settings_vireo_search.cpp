/*
 * Ranks a settings node against a typed query. The query is normalised and cut into tokens, then
 * settingsVireoScore looks for each token in the node's texts and adds up the points. Tokens are
 * compared with normalised text as they stand, so both steps need the same normalizer.
 */
#include <material_vireo/settings/settings_vireo_search.h>

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace quillet {

namespace {

struct ScoreSteps {
  int exact, prefix, contains;
};

// Gives nothing, not 0, for a missing text or a miss, which tells the caller to try the next
// field. Equality is tested before prefix and prefix before containment, since each case includes
// the one before it.
std::optional<int> scoreSearchText(const std::optional<QString>& text, const QString& token, ScoreSteps steps,
                                   const SettingsVireoTextNormalizer& normalize) {
  if (!text || text->isEmpty()) return std::nullopt;
  const QString normalized = normalize(*text);
  if (normalized == token) return steps.exact;
  if (normalized.startsWith(token)) return steps.prefix;
  if (normalized.contains(token)) return steps.contains;
  return std::nullopt;
}

}  // namespace

QString defaultSettingsVireoTextNormalizer(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                             QRegularExpression::UseUnicodePropertiesOption);
  return text.toLower().replace(separators, QStringLiteral(" ")).trimmed();
}

QStringList settingsVireoTokens(const QString& query, const SettingsVireoTextNormalizer& normalize) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  return normalize(query).split(space, Qt::SkipEmptyParts);
}

int settingsVireoScore(const SettingsVireoSearchTexts& texts, const QStringList& tokens,
                       const SettingsVireoTextNormalizer& normalize) {
  // The path is normalised once joined; an empty one is skipped.
  const std::optional<QString> path = texts.path.isEmpty() ? std::nullopt : std::optional<QString>(texts.path);
  // An empty token list leaves this at 0, the same result as no match.
  int total = 0;
  for (const QString& token : tokens) {
    std::optional<int> score = scoreSearchText(texts.name, token, {120, 90, 70}, normalize);
    if (!score) score = scoreSearchText(texts.description, token, {55, 40, 25}, normalize);
    if (!score) score = scoreSearchText(texts.help, token, {55, 40, 25}, normalize);
    if (!score) score = scoreSearchText(path, token, {35, 30, 20}, normalize);
    if (!score) {
      for (const QString& keyword : texts.keywords) {
        score = scoreSearchText(keyword, token, {50, 35, 25}, normalize);
        if (score) break;
      }
    }
    if (!score) return 0;
    // For the name "Dark mode" the tokens "dark" and "mode" give 90 + 70 = 160.
    total += *score;
  }
  return total;
}

namespace settings_vireo_detail {

QString numberKey(double value) {
  // Infinities and NaN fail the first test and take the general form below, as do fractions and
  // magnitudes from 1e15 up.
  if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15) {
    return QString::number(value, 'f', 1);
  }
  return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace settings_vireo_detail

}  // namespace quillet
