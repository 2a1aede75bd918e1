#include <onenote_reader/package/notebook_reader.h>

#include <onenote_reader/one/section_reader.h>

#include <algorithm>
#include <map>
#include <set>

namespace quillet::onenote_reader {
namespace {

constexpr char kRecycleBin[] = "OneNote_RecycleBin";

bool endsWithIgnoringCase(const std::string& text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b)); });
}

struct Folder {
  std::map<std::string, const PackageFile*> files;
  std::map<std::string, Folder> folders;
};

class NotebookBuilder {
 public:
  explicit NotebookBuilder(std::vector<ReaderWarning>& warnings) : warnings_(warnings) {}

  std::vector<ReaderEntry> readFolder(const Folder& folder, const std::string& path, int depth) {
    std::vector<ReaderEntry> entries;
    if (depth > kMaxSectionGroupDepth) {
      warnings_.push_back({"Section groups nested more than " + std::to_string(kMaxSectionGroupDepth) +
                               " levels deep were left out",
                           std::nullopt});
      return entries;
    }
    std::vector<TocEntry> order;
    for (const auto& [name, file] : folder.files) {
      if (!endsWithIgnoringCase(name, ".onetoc2")) continue;
      try {
        RevisionStore store(file->bytes);
        order = readTableOfContents(store);
      } catch (const ParseError& error) {
        warnings_.push_back({"The table of contents of \"" + path + "\" could not be read (" + error.what() +
                                 "); its sections are listed by name",
                             std::nullopt});
      }
      break;
    }
    if (order.empty()) {
      for (const auto& [name, file] : folder.files) {
        if (endsWithIgnoringCase(name, ".one")) order.push_back({name, std::nullopt});
      }
      for (const auto& [name, sub] : folder.folders) order.push_back({name, std::nullopt});
    }
    std::set<std::string> listed;
    for (const TocEntry& entry : order) {
      if (entry.fileName == kRecycleBin) continue;
      // A table of contents that names one entry again adds nothing.
      if (!listed.insert(entry.fileName).second) continue;
      auto file = folder.files.find(entry.fileName);
      auto sub = folder.folders.find(entry.fileName);
      if (file != folder.files.end() && endsWithIgnoringCase(entry.fileName, ".one")) {
        std::string name = entry.fileName.substr(0, entry.fileName.size() - 4);
        try {
          ReaderSection section = readSectionBytes(file->second->bytes, name);
          // The table of contents' colour, when it gives one, over the section's own.
          if (entry.color) section.color = entry.color;
          entries.emplace_back(std::move(section));
        } catch (const ParseError& error) {
          warnings_.push_back({"The section \"" + name + "\" could not be read and was left out: " + error.what(),
                               std::nullopt});
        }
      } else if (sub != folder.folders.end()) {
        ReaderSectionGroup group;
        group.name = entry.fileName;
        group.entries = readFolder(sub->second, path.empty() ? entry.fileName : path + "/" + entry.fileName, depth + 1);
        entries.emplace_back(std::move(group));
      } else {
        warnings_.push_back({"The notebook lists \"" + entry.fileName + "\", which the package does not hold",
                             std::nullopt});
      }
    }
    return entries;
  }

 private:
  std::vector<ReaderWarning>& warnings_;
};

}  // namespace

ReaderNotebook readNotebook(UnpackedPackage&& package) {
  ReaderNotebook notebook;
  for (std::string& warning : package.warnings) notebook.warnings.push_back({std::move(warning), std::nullopt});
  Folder root;
  for (const PackageFile& file : package.files) {
    Folder* folder = &root;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t slash = file.path.find('/'); slash != std::string::npos; slash = file.path.find('/', start)) {
      // Deeper folders than groups can nest are never read.
      if (++depth > kMaxSectionGroupDepth + 1) break;
      folder = &folder->folders[file.path.substr(start, slash - start)];
      start = slash + 1;
    }
    folder->files[file.path.substr(start)] = &file;
  }
  const bool hasToc = std::any_of(root.files.begin(), root.files.end(),
                                  [](const auto& entry) { return endsWithIgnoringCase(entry.first, ".onetoc2"); });
  if (!hasToc) throw ParseError("The package holds no notebook table of contents (.onetoc2)");
  NotebookBuilder builder(notebook.warnings);
  notebook.entries = builder.readFolder(root, "", 0);
  return notebook;
}

ReaderNotebook readNotebookPackage(Bytes bytes) { return readNotebook(unpackCabinet(bytes)); }

}  // namespace quillet::onenote_reader
