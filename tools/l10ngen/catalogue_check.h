#pragma once

// For the catalogues' tests: checks a generated catalogue against the data
// files it was generated from. Header-only, so that each package's tests use
// it without a library of their own.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace quillet::l10ncheck {

inline QJsonObject readTexts(const QString& folder, const QString& locale) {
  QFile file(folder + u'/' + locale + QStringLiteral(".json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// A locale's texts as the catalogue reads them: an empty one counts as
// missing, unless `keptEmpty` (the catalogue's "emptyTexts") names it.
inline QJsonObject readOwnTexts(const QString& folder, const QString& locale, const QJsonObject& keptEmpty) {
  QJsonObject texts = readTexts(folder, locale);
  const QJsonArray kept = keptEmpty.value(locale).toArray();
  for (const QString& key : texts.keys())
    if (texts.value(key).toString().isEmpty() && !kept.contains(QJsonValue(key))) texts.remove(key);
  return texts;
}

// Every variant of Catalogue gives, for every English key, its own text, else
// (Brazilian Portuguese, Traditional Chinese) its parent's, else the English
// one; every key of a locale's file is an English key. Messages named in
// `patterns` are compared with their stored patterns only by their keys.
template <typename Catalogue, typename Lookup>
void expectMatchesData(const QString& folder, Lookup lookup, const QJsonObject& patterns = {},
                       const QJsonObject& keptEmpty = {}) {
  const QJsonObject english = readTexts(folder, QStringLiteral("en"));
  ASSERT_EQ(english.size(), Catalogue::messageCount);
  for (const auto& locale : Catalogue::supportedLocales()) {
    const auto catalogue = lookup(locale);
    const QString name = catalogue->variantName();
    const QJsonObject own = readOwnTexts(folder, name, keptEmpty);
    const QString parentName = name == u"pt_BR"     ? QStringLiteral("pt")
                               : name == u"zh_Hant" ? QStringLiteral("zh")
                                                    : QString();
    const QJsonObject parent = parentName.isEmpty() ? QJsonObject() : readOwnTexts(folder, parentName, keptEmpty);
    for (auto it = own.begin(); it != own.end(); ++it) {
      EXPECT_TRUE(english.contains(it.key())) << name.toStdString() << " " << it.key().toStdString();
    }
    for (auto it = english.begin(); it != english.end(); ++it) {
      const auto message = Catalogue::messageForKey(it.key());
      ASSERT_TRUE(message) << it.key().toStdString();
      EXPECT_EQ(Catalogue::messageKey(*message), it.key());
      if (patterns.contains(it.key())) continue;
      const QString expected = own.contains(it.key())      ? own[it.key()].toString()
                               : parent.contains(it.key()) ? parent[it.key()].toString()
                                                           : it.value().toString();
      EXPECT_EQ(catalogue->messageText(*message), expected) << name.toStdString() << " " << it.key().toStdString();
    }
  }
}

}  // namespace quillet::l10ncheck
