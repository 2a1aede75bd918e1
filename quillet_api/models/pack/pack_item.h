#pragma once

#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/pack/named_item.h>
#include <quillet_api/models/pack/pack_asset.h>
#include <quillet_api/models/pack/pack_asset_location.h>

#include <memory>

namespace quillet {

// An item found in a pack, with the pack document that holds it and where it
// lives. Never stored as such: where one is written, only its location is.
// Compares by identity: copies of one item are equal, separately built ones
// are not, and an item never equals a bare location.
template <PackAsset T>
class PackItem {
 public:
  PackItem(PackAssetLocation location, NoteData pack, T item)
      : d_(std::make_shared<const Data>(Data{std::move(location), std::move(pack), std::move(item)})) {}

  const PackAssetLocation& location() const { return d_->location; }
  const NoteData& pack() const { return d_->pack; }
  const T& item() const { return d_->item; }
  const QString& namespace_() const { return location().namespace_(); }
  const QString& key() const { return location().key(); }

  // The item under its key, as tools and elements embed it.
  NamedItem<T> toNamed() const { return NamedItem<T>(key(), item()); }

  bool operator==(const PackItem& other) const { return d_ == other.d_; }
  std::size_t hash() const { return std::hash<const void*>{}(d_.get()); }
  QString toString() const {
    QString out = QStringLiteral("PackItem(location: ") + location().toString() + QStringLiteral(", item: ");
    appendValue(out, item());
    return out + u')';
  }

  // The location's JSON.
  void writeJson(JsonWriter& writer) const { location().writeJson(writer); }
  std::string toJsonText() const { return location().toJsonText(); }

 private:
  struct Data {
    PackAssetLocation location;
    NoteData pack;
    T item;
  };
  std::shared_ptr<const Data> d_;
};

// The named item as found in pack under namespace_: its key is the item's name.
template <PackAsset T>
PackItem<T> toPack(const NamedItem<T>& named, NoteData pack, QString namespace_) {
  return PackItem<T>(PackAssetLocation({.namespace_ = std::move(namespace_), .key = named.name()}), std::move(pack),
                     named.item());
}

}  // namespace quillet
