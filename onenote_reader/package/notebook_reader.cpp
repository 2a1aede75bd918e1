/*
 * Builds a notebook tree from a flat list of paths and bytes. readNotebook turns the paths into
 * nested Folder maps, then NotebookBuilder walks them, reading sections and recursing into groups.
 * In each folder the table of contents gives the first entries and the maps' name order gives the
 * rest. Cabinets and loose files come in by different functions but meet in readNotebook. A
 * section that fails to parse becomes a warning, while a package without a table of contents at
 * the top throws.
 */
#include <onenote_reader/package/notebook_reader.h>

#include <onenote_reader/one/section_reader.h>

#include <algorithm>
#include <map>
#include <set>

namespace quillet::onenote_reader {
namespace {

constexpr char kRecycleBin[] = "OneNote_RecycleBin";

// The length test keeps the start iterator inside text. The casts are needed because std::tolower
// is undefined for negative char values.
bool endsWithIgnoringCase(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b)); });
}

// The file pointers borrow from the package's list, which must stay in place while the tree is
// used. The maps sort by name, and readFolder relies on that for unlisted entries.
struct Folder {
  std::map<std::string, const PackageFile*> files;
  std::map<std::string, Folder> folders;
};

// readFolder and addGroup call each other down the tree, and both share one borrowed warning list
// that must outlive the builder.
class NotebookBuilder {
 public:
  explicit NotebookBuilder(std::vector<ReaderWarning>& warnings) : warnings_(warnings) {}

  // The folder's sections and section groups: those its table of contents
  // lists, in its order, then the others the folder holds (sections, then
  // groups, each by name). A sub-folder is a group when the table lists it
  // or when it holds a section somewhere inside.
  std::vector<ReaderEntry> readFolder(const Folder& folder, const std::string& path, int depth) {
    std::vector<ReaderEntry> entries;
    // The root has depth 0, so groups at depths 1 to 32 are read and one at depth 33 gives this
    // warning and no entries.
    if (depth > kMaxSectionGroupDepth) {
      warnings_.push_back({"Section groups nested more than " + std::to_string(kMaxSectionGroupDepth) +
                               " levels deep were left out",
                           std::nullopt});
      return entries;
    }
    std::vector<TocEntry> order;
    // Only the first table of contents by name is tried, even when it fails. After a failure the
    // order stays empty, and the two loops at the end list everything by name.
    for (const auto& [name, file] : folder.files) {
      if (!endsWithIgnoringCase(name, ".onetoc2")) continue;
      try {
        RevisionStore store(file->bytes);
        order = readTableOfContents(store);
      } catch (const ParseError& error) {
        warnings_.push_back({(path.empty() ? std::string("The notebook's table of contents")
                                           : "The table of contents of \"" + path + "\"") +
                                 " could not be read (" + error.what() + "); its sections are listed by name",
                             std::nullopt});
      }
      break;
    }
    // Holds names as the folder spells them. A name enters before its section is read, so one that
    // fails is not tried again by the later loops.
    std::set<std::string> listed;
    for (const TocEntry& entry : order) {
      const std::string name = actualName(folder, entry.fileName);
      if (name == kRecycleBin) continue;
      // A table of contents that names one entry again adds nothing.
      if (!listed.insert(name).second) continue;
      if (folder.files.count(name) != 0 && endsWithIgnoringCase(name, ".one")) {
        addSection(entries, *folder.files.at(name), name, entry.color);
      } else if (auto sub = folder.folders.find(name); sub != folder.folders.end()) {
        addGroup(entries, sub->second, name, path, depth);
      } else {
        warnings_.push_back({"The notebook lists \"" + entry.fileName + "\", which is not there", std::nullopt});
      }
    }
    for (const auto& [name, file] : folder.files) {
      // The insert stands last because it marks the name as used; it should run only for names
      // that pass the suffix test.
      if (endsWithIgnoringCase(name, ".one") && listed.insert(name).second) addSection(entries, *file, name, std::nullopt);
    }
    for (const auto& [name, sub] : folder.folders) {
      // Folders without a section inside are passed over here, but one named by the table of
      // contents becomes a group without this test.
      if (name != kRecycleBin && holdsSection(sub, 0) && listed.insert(name).second) addGroup(entries, sub, name, path, depth);
    }
    return entries;
  }

 private:
  // The name as the folder holds it: a table of contents written on a
  // system that ignores case may name it otherwise.
  static std::string actualName(const Folder& folder, const std::string& listed) {
    // An exact match goes first, so where names differ only in case the listed spelling decides.
    if (folder.files.count(listed) != 0 || folder.folders.count(listed) != 0) return listed;
    // With equal lengths the suffix covers the whole name, which makes this a full comparison
    // ignoring case.
    const auto same = [&listed](const std::string& name) {
      return name.size() == listed.size() && endsWithIgnoringCase(name, listed);
    };
    for (const auto& [name, file] : folder.files)
      if (same(name)) return name;
    for (const auto& [name, sub] : folder.folders)
      if (same(name)) return name;
    return listed;
  }

  static bool holdsSection(const Folder& folder, int depth) {
    if (depth > kMaxSectionGroupDepth) return false;
    for (const auto& [name, file] : folder.files)
      if (endsWithIgnoringCase(name, ".one")) return true;
    for (const auto& [name, sub] : folder.folders)
      if (name != kRecycleBin && holdsSection(sub, depth + 1)) return true;
    return false;
  }

  void addSection(std::vector<ReaderEntry>& entries, const PackageFile& file, const std::string& fileName,
                  const std::optional<onenote::OneNoteColor>& color) {
    // Callers have checked that the name ends in ".one", so cutting 4 characters turns "Notes.one"
    // into "Notes".
    std::string name = fileName.substr(0, fileName.size() - 4);
    try {
      ReaderSection section = readSectionBytes(file.bytes, name);
      // The table of contents' colour, when it gives one, over the section's own.
      if (color) section.color = color;
      entries.emplace_back(std::move(section));
    } catch (const ParseError& error) {
      warnings_.push_back({"The section \"" + name + "\" could not be read and was left out: " + error.what(),
                           std::nullopt});
    }
  }

  void addGroup(std::vector<ReaderEntry>& entries, const Folder& folder, const std::string& name,
                const std::string& path, int depth) {
    ReaderSectionGroup group;
    group.name = name;
    // The path is used only in warning texts; the depth carries the nesting limit. A group whose
    // folder yields no entries is still added, empty.
    group.entries = readFolder(folder, path.empty() ? name : path + "/" + name, depth + 1);
    entries.emplace_back(std::move(group));
  }

  std::vector<ReaderWarning>& warnings_;
};

}  // namespace

ReaderNotebook readNotebook(UnpackedPackage&& package) {
  ReaderNotebook notebook;
  // The package's warnings go in first, ahead of those the builder adds to the same list.
  for (std::string& warning : package.warnings) notebook.warnings.push_back({std::move(warning), std::nullopt});
  Folder root;
  for (const PackageFile& file : package.files) {
    Folder* folder = &root;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', start)) {
      // Deeper folders than groups can nest are never read.
      if (++depth > kMaxSectionGroupDepth + 1) break;
      // For "a/b.one" this enters folder "a" and leaves start at 2, so the file is stored there as
      // "b.one". One level past the limit is still built, with the rest of a deeper path as the
      // file name, so that readFolder meets it and warns.
      folder = &folder->folders[file.path.substr(start, slash - start)];
      start = slash + 1;
    }
    // When two files share a path, the later one replaces the earlier.
    folder->files[file.path.substr(start)] = &file;
  }
  const bool hasToc = std::any_of(root.files.begin(), root.files.end(),
                                  [](const auto& entry) { return endsWithIgnoringCase(entry.first, ".onetoc2"); });
  // Only the top folder needs a table of contents; a group without one is listed by name.
  if (!hasToc) throw ParseError("The package holds no notebook table of contents (.onetoc2)");
  NotebookBuilder builder(notebook.warnings);
  notebook.entries = builder.readFolder(root, "", 0);
  return notebook;
}

ReaderNotebook readNotebookPackage(Bytes bytes) { return readNotebook(unpackCabinet(bytes)); }

// Loose files have not passed through unpackCabinet, so the same path check and size cap are
// applied here before the shared reader runs.
ReaderNotebook readNotebookFiles(std::vector<PackageFile> files) {
  UnpackedPackage package;
  std::uint64_t total = 0;
  for (PackageFile& file : files) {
    std::string path = safePackagePath(file.path);
    if (path.empty()) {
      package.warnings.push_back("The notebook file \"" + file.path + "\" has an unsafe name and was left out");
      continue;
    }
    total += file.bytes.size();
    if (total > kMaxUnpackedBytes) throw ParseError("The notebook's files hold more than 1 GiB, which is refused");
    package.files.push_back({std::move(path), std::move(file.bytes)});
  }
  return readNotebook(std::move(package));
}

}  // namespace quillet::onenote_reader
