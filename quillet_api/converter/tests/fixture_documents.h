#pragma once

// Hand-written documents of older file versions, kept as folders of readable
// entries next to the tests and zipped here by the archive writer.

#include <quillet_api/models/document/note_data.h>

#include <record_kit/json/json_value.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace quillet::test_support {

inline QString fixtureFolder(const QString& name) {
  return QStringLiteral(QUILLET_API_SOURCE_DIR "/converter/tests/data/") + name;
}

inline QByteArray fixtureFile(const QString& name, const QString& entry) {
  QFile file(fixtureFolder(name) + u'/' + entry);
  if (!file.open(QIODevice::ReadOnly)) ADD_FAILURE() << "missing fixture " << file.fileName().toStdString();
  return file.readAll();
}

// The folder's files as entries, in name order.
inline NoteData fixtureData(const QString& name) {
  const QDir root(fixtureFolder(name));
  EXPECT_TRUE(root.exists()) << root.path().toStdString();
  QStringList entries;
  QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) entries.push_back(root.relativeFilePath(it.next()));
  entries.sort();
  NoteData document;
  for (const QString& entry : entries) document = document.setAsset(entry, fixtureFile(name, entry));
  return document;
}

inline QByteArray fixtureBytes(const QString& name) { return fixtureData(name).exportAsBytes(); }

// An entry's decoded JSON object; empty when absent or not an object.
inline JsonObject entryObject(const NoteData& document, const QString& path) {
  const auto bytes = document.getAsset(path);
  if (!bytes) return {};
  return JsonValue::parse(bytes->toStdString()).toObject();
}

// The value at a path of keys and list indices, such as {"tools", 0, "type"}.
struct Step {
  Step(const char* key) : key(QString::fromUtf8(key)) {}  // NOLINT
  Step(int index) : index(index) {}                       // NOLINT
  QString key;
  int index = -1;
};

inline JsonValue at(JsonValue value, std::initializer_list<Step> path) {
  for (const Step& step : path) {
    if (step.index >= 0) {
      const auto& list = value.toArray();
      value = std::size_t(step.index) < list.size() ? list[std::size_t(step.index)] : JsonValue();
    } else {
      const JsonValue* member = value.toObject().find(step.key);
      value = member ? *member : JsonValue(QStringLiteral("<absent>"));
    }
  }
  return value;
}

inline JsonValue solid(std::int64_t color) { return JsonObject{{"type", "solid"}, {"color", color}}; }

}  // namespace quillet::test_support
