/*
 * Models a listing as a tree: an entity holds either a file or a folder, and a folder's fields
 * hold a list of entities. File and folder each keep their fields in one const block behind a
 * shared pointer, so copies share it and a change builds a new block. The entity forwards the
 * common getters to whichever kind it holds, and a base template adds the path getters to all
 * three classes.
 */
#pragma once

// What a file system returns when it reads or lists: a file or a folder,
// generic over the value type of the system (bytes for the plain back ends,
// a decoded value for the typed ones). Entries are immutable handles: copying
// one is O(1).

#include <record_kit/core/list.h>
#include <record_kit/core/required.h>
#include <tov_file_system_api/location/asset_location.h>

#include <QDateTime>
#include <QString>

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace quillet {

// Declared ahead because a folder lists entities while an entity can itself hold a folder.
template <class T>
class FileSystemEntity;

// The getters that read through to the location, shared by every kind.
template <class Self>
class EntityLocationGetters {
 public:
  QString pathWithoutLeadingSlash() const { return self().location().pathWithoutLeadingSlash(); }
  QString parent() const { return self().location().parent(); }
  QString fileExtension() const { return self().location().fileExtension(); }
  QString identifier() const { return self().location().identifier(); }

 private:
  // The cast is valid only when Self is the class that derives from this base. It avoids virtual
  // calls; Self just has to offer location().
  const Self& self() const { return static_cast<const Self&>(*this); }
};

template <class T>
class FileSystemFile : public EntityLocationGetters<FileSystemFile<T>> {
 public:
  struct Fields {
    Required<AssetLocation> location;
    std::optional<QDateTime> lastModified;
    std::optional<QDateTime> created;
    // An absent size stays distinct from a size of 0.
    std::optional<std::int64_t> size;
    // The file's value; none when the content was not read.
    std::optional<T> data;
  };

  // Not explicit, so Fields converts to a file by itself. A moved-from file has a null d_, and the
  // getters dereference it unchecked, so it must not be read until it is assigned again.
  FileSystemFile(Fields fields) : d_(std::make_shared<const Fields>(std::move(fields))) {}  // NOLINT

  const AssetLocation& location() const { return d_->location; }
  const std::optional<QDateTime>& lastModified() const { return d_->lastModified; }
  const std::optional<QDateTime>& created() const { return d_->created; }
  const std::optional<std::int64_t>& size() const { return d_->size; }
  const std::optional<T>& data() const { return d_->data; }
  const Fields& fields() const { return *d_; }

  // Copies all the fields, lets fn edit the copy and wraps it in a new block; other handles to the
  // old block see no change. What fn returns is ignored.
  template <class Fn>
  FileSystemFile modified(Fn&& fn) const {
    Fields copy = *d_;
    fn(copy);
    return FileSystemFile(std::move(copy));
  }
  // Passing none drops the content. The other fields stay, size included: a file with size 3 still
  // reports 3 after it gets ten bytes.
  FileSystemFile withData(std::optional<T> data) const {
    return modified([&](Fields& f) { f.data = std::move(data); });
  }

  bool operator==(const FileSystemFile& other) const requires std::equality_comparable<T> {
    if (d_ == other.d_) return true;
    const Fields& a = *d_;
    const Fields& b = *other.d_;
    return a.location.get() == b.location.get() && a.lastModified == b.lastModified && a.created == b.created &&
           a.size == b.size && a.data == b.data;
  }

 private:
  // Const, since several handles may share the block. Equality also uses the pointer as a shortcut
  // before it compares field by field.
  std::shared_ptr<const Fields> d_;
};

template <class T>
class FileSystemDirectory : public EntityLocationGetters<FileSystemDirectory<T>> {
 public:
  struct Fields {
    Required<AssetLocation> location;
    std::optional<QDateTime> lastModified;
    std::optional<QDateTime> created;
    std::optional<std::int64_t> size;
    // The listed children in the back end's order; empty when not listed.
    List<FileSystemEntity<T>> assets;
  };

  // Takes ownership of the fields as a file does, with the same rule for a moved-from handle.
  FileSystemDirectory(Fields fields) : d_(std::make_shared<const Fields>(std::move(fields))) {}  // NOLINT

  const AssetLocation& location() const { return d_->location; }
  const std::optional<QDateTime>& lastModified() const { return d_->lastModified; }
  const std::optional<QDateTime>& created() const { return d_->created; }
  const std::optional<std::int64_t>& size() const { return d_->size; }
  const List<FileSystemEntity<T>>& assets() const { return d_->assets; }
  const Fields& fields() const { return *d_; }

  // The same folder (location, times, size) with the given children.
  FileSystemDirectory withAssets(List<FileSystemEntity<T>> assets) const {
    // The copy briefly shares or repeats the old children before they are replaced; this folder
    // keeps its own list.
    Fields copy = *d_;
    copy.assets = std::move(assets);
    return FileSystemDirectory(std::move(copy));
  }

  bool operator==(const FileSystemDirectory& other) const requires std::equality_comparable<T> {
    if (d_ == other.d_) return true;
    const Fields& a = *d_;
    const Fields& b = *other.d_;
    return a.location.get() == b.location.get() && a.lastModified == b.lastModified && a.created == b.created &&
           a.size == b.size && a.assets.vec() == b.assets.vec();
  }

 private:
  std::shared_ptr<const Fields> d_;
};

template <class T>
class FileSystemEntity : public EntityLocationGetters<FileSystemEntity<T>> {
 public:
  using File = FileSystemFile<T>;
  using Directory = FileSystemDirectory<T>;
  using Variant = std::variant<File, Directory>;

  FileSystemEntity(File file) : v_(std::move(file)) {}                 // NOLINT: every file is an entity
  FileSystemEntity(Directory directory) : v_(std::move(directory)) {}  // NOLINT: so is every folder

  const Variant& variant() const { return v_; }
  bool isFile() const { return std::holds_alternative<File>(v_); }
  bool isDirectory() const { return std::holds_alternative<Directory>(v_); }
  // Null when the entity is a folder. The pointer leads into this entity, so it must not outlive
  // it.
  const File* asFile() const { return std::get_if<File>(&v_); }
  const Directory* asDirectory() const { return std::get_if<Directory>(&v_); }
  // fn must accept both a file and a folder and return the same type for both, as std::visit
  // demands.
  template <class Fn>
  decltype(auto) visit(Fn&& fn) const {
    return std::visit(std::forward<Fn>(fn), v_);
  }

  const AssetLocation& location() const {
    // The spelled-out return type matters: without it the lambda would return a copy, and
    // location() would hand out a reference to a dead temporary. The getters below need theirs for
    // the same reason.
    return std::visit([](const auto& e) -> const AssetLocation& { return e.location(); }, v_);
  }
  const std::optional<QDateTime>& lastModified() const {
    return std::visit([](const auto& e) -> const std::optional<QDateTime>& { return e.lastModified(); }, v_);
  }
  const std::optional<QDateTime>& created() const {
    return std::visit([](const auto& e) -> const std::optional<QDateTime>& { return e.created(); }, v_);
  }
  const std::optional<std::int64_t>& size() const {
    return std::visit([](const auto& e) -> const std::optional<std::int64_t>& { return e.size(); }, v_);
  }

  // A file never equals a folder. Two folders compare their children through this operator again,
  // so the check goes down the tree and stops early where both sides share a block. The constraint
  // lets T be a type without equality, as long as nobody compares.
  bool operator==(const FileSystemEntity& other) const requires std::equality_comparable<T> { return v_ == other.v_; }

 private:
  Variant v_;
};

}  // namespace quillet
