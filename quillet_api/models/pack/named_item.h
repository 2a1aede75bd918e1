#pragma once

#include <record_kit/core/value_ops.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_writer.h>

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// A pack item with its name, the item held by value (not a reference into a
// pack). Generic over the kind of item: text style sheets, components, tools.
template <class T>
class NamedItem {
 public:
  NamedItem(QString name, T item) : name_(std::move(name)), item_(std::move(item)) {}

  const QString& name() const { return name_; }
  const T& item() const { return item_; }
  NamedItem withName(QString name) const { return NamedItem(std::move(name), item_); }
  NamedItem withItem(T item) const { return NamedItem(name_, std::move(item)); }

  bool operator==(const NamedItem& other) const { return name_ == other.name_ && equalValues(item_, other.item_); }
  std::size_t hash() const { return hashCombine(qHash(name_), hashValue(item_)); }
  // "NamedItem<Type>(name: …, item: …)": the item type is the name its own
  // string form starts with ("Tool" also for "Tool.pen(…)").
  QString toString() const {
    QString item;
    appendValue(item, item_);
    qsizetype typeEnd = 0;
    while (typeEnd < item.size() && item[typeEnd] != u'(' && item[typeEnd] != u'.') ++typeEnd;
    return QStringLiteral("NamedItem<") + item.left(typeEnd) + QStringLiteral(">(name: ") + name_ +
           QStringLiteral(", item: ") + item + u')';
  }

  // {"name": ..., "item": ...}; writeItem writes the item's value.
  template <class WriteItem>
  void writeJson(JsonWriter& writer, WriteItem writeItem) const {
    writer.beginObject();
    writer.key("name");
    writer.value(name_);
    writer.key("item");
    writeItem(writer, item_);
    writer.endObject();
  }
  void writeJson(JsonWriter& writer) const {
    writeJson(writer, [](JsonWriter& w, const T& item) { item.writeJson(w); });
  }
  std::string toJsonText() const {
    std::string out;
    JsonWriter writer(out);
    writeJson(writer);
    return out;
  }

  // "name" must be a string; the value of "item" (nullopt when the key is
  // missing) goes to readItem, whose failure fails the read.
  template <class ReadItem>
  static NamedItem fromJson(const json::In& object, ReadItem readItem) {
    json::expectObject(object, "NamedItem");
    const auto name = object.find("name");
    if (!name || !name->isString()) {
      if (name) json::throwTypeError(*name, "name", "a string");
      json::throwMissing("name");
    }
    return NamedItem(name->stringValue(), readItem(object.find("item")));
  }
  static NamedItem fromJson(const json::In& object) {
    return fromJson(object, [](const std::optional<json::In>& item) {
      return json::readRecord<T>(json::requireValue(item, "item"), "item");
    });
  }

 private:
  QString name_;
  T item_;
};

}  // namespace quillet
