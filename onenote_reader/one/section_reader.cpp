/*
 * Turns a parsed revision store into the reader's section, or into the entries of a table of
 * contents. readSection checks the store's kind and root node, then follows object ids from the
 * section to its page series and on to the page spaces, where readPage builds one page with a
 * PageWalker for the content. Objects that are missing or of another node type are skipped or
 * reported along the way. A page that fails to parse becomes a warning, while a store of the wrong
 * kind throws.
 */
#include <onenote_reader/one/section_reader.h>

#include <onenote_reader/one/page_walker.h>
#include <onenote_reader/one/property_ids.h>
#include <onenote_reader/one/property_values.h>

#include <algorithm>
#include <unordered_set>

namespace quillet::onenote_reader {
namespace {

constexpr std::uint32_t kContentRole = 1;
constexpr std::uint32_t kMetadataRole = 2;

// Gives null when the space has no root in this role, so callers test one pointer for a missing
// role and a missing object alike.
const StoredObject* rootObject(const RevisionStore& store, const ObjectSpace& space, std::uint32_t role) {
  auto found = space.roots.find(role);
  return found == space.roots.end() ? nullptr : store.object(space, found->second);
}

// Throws ParseError when the space's content root is not a page manifest; readSection turns that
// into a warning. sectionMetadata is the section's copy of this page's metadata and may be null.
ReaderPage readPage(const RevisionStore& store, const ObjectSpace& space, const PropertySet* sectionMetadata,
                    std::vector<ReaderWarning>& warnings) {
  ReaderPage page;
  page.id = space.id.guid;
  PropertySet metadata;
  // The page's own metadata wins, and the section's copy is used only when the page has none. With
  // neither, the set stays empty and the defaults below apply.
  if (const StoredObject* object = rootObject(store, space, kMetadataRole)) {
    metadata = store.propertySet(*object);
  } else if (sectionMetadata != nullptr) {
    metadata = *sectionMetadata;
  }
  page.title = propertyString(metadata, prop::cachedTitleString);
  page.level = static_cast<std::int32_t>(propertyU32(metadata, prop::pageLevel).value_or(1));
  // The 32-bit time is preferred to the 64-bit one. When both are absent, createdAt keeps its
  // default of zero seconds, which is 1970-01-01.
  if (auto created = propertyU32(metadata, prop::creationTimeStamp)) {
    page.createdAt = UtcTime::fromTime32(*created);
  } else if (auto topology = propertyU64(metadata, prop::topologyCreationTimeStamp)) {
    page.createdAt = UtcTime::fromFileTime(*topology);
  }

  PageWalker walker(store, space);
  const StoredObject* manifest = rootObject(store, space, kContentRole);
  if (manifest == nullptr || manifest->jcid.value != jcid::pageManifestNode) {
    throw ParseError("The page has no content root");
  }
  const PropertySet manifestSet = store.propertySet(*manifest);
  // Only the first child that is a page node is read: other children are passed over, and the
  // break at the end stops the search. Without such a node the page is still returned, with no
  // contents.
  for (const ExGuid& id : propertyIds(manifestSet, prop::contentChildNodes)) {
    const StoredObject* object = walker.find(id);
    if (object == nullptr || object->jcid.value != jcid::pageNode) continue;
    const PropertySet node = store.propertySet(*object);
    // The node's title only fills a gap; one found in the metadata stays.
    if (!page.title) page.title = propertyString(node, prop::cachedTitleString);
    page.height = propertyF32(node, prop::pageHeight);
    page.author = propertyString(node, prop::author);
    if (auto modified = propertyU32(node, prop::lastModifiedTime)) {
      page.updatedAt = UtcTime::fromTime32(*modified);
    } else if (auto stamp = propertyU64(node, prop::lastModifiedTimeStamp)) {
      page.updatedAt = UtcTime::fromFileTime(*stamp);
    }
    page.contents = walker.pageContents(node);
    break;
  }
  // This has to follow pageContents, which is the walker's work that can raise warnings, and the
  // title lookup, since each warning carries the final title.
  for (std::string& message : walker.takeWarnings()) {
    warnings.push_back({std::move(message), PageContext{page.id, page.title.value_or("")}});
  }
  return page;
}

}  // namespace

ReaderSection readSection(const RevisionStore& store, std::string name) {
  if (store.kind() != StoreKind::section) {
    throw ParseError("This is a notebook's table of contents (.onetoc2), not a section file");
  }
  const ObjectSpace* root = store.space(store.rootSpaceId());
  const StoredObject* sectionNode = root == nullptr ? nullptr : rootObject(store, *root, kContentRole);
  if (sectionNode == nullptr || sectionNode->jcid.value != jcid::sectionNode) {
    throw ParseError("The file holds no OneNote section");
  }
  ReaderSection section;
  section.name = std::move(name);
  // The store's own warnings come first and belong to no page.
  for (const std::string& message : store.warnings()) section.warnings.push_back({message, std::nullopt});
  if (const StoredObject* metadata = rootObject(store, *root, kMetadataRole)) {
    if (auto color = propertyU32(store.propertySet(*metadata), prop::sectionColor)) section.color = colorFromColorRef(*color);
  }
  const PropertySet sectionSet = store.propertySet(*sectionNode);
  // Shared by the whole section, so a page listed in two different series is also read just once.
  std::unordered_set<ExGuid, ExGuidHash> readSpaces;
  for (const ExGuid& seriesId : propertyIds(sectionSet, prop::elementChildNodes)) {
    const StoredObject* seriesObject = store.object(*root, seriesId);
    if (seriesObject == nullptr || seriesObject->jcid.value != jcid::pageSeriesNode) continue;
    const PropertySet series = store.propertySet(*seriesObject);
    // The section keeps a copy of each page's metadata, in page order.
    std::vector<PropertySet> metadata;
    for (const ExGuid& id : propertyIds(series, prop::metaDataObjectsAboveGraphSpace)) {
      const StoredObject* object = store.object(*root, id);
      // An empty set holds the place of a missing object. Without it the later entries would move
      // up and metadata[i] would describe another page than pageSpaces[i].
      metadata.push_back(object == nullptr ? PropertySet{} : store.propertySet(*object));
    }
    std::vector<ReaderPage> pages;
    const auto& pageSpaces = propertyIds(series, prop::childGraphSpaceElementNodes);
    for (std::size_t i = 0; i < pageSpaces.size(); ++i) {
      const ObjectSpace* space = store.space(pageSpaces[i]);
      if (space == nullptr) {
        section.warnings.push_back({"A page that the section lists is missing from the file", std::nullopt});
        continue;
      }
      // The id is recorded before the page is read, so a page that fails is not tried again when
      // it is listed a second time.
      if (!readSpaces.insert(space->id).second) {
        section.warnings.push_back({"A page listed twice in the section was read once", std::nullopt});
        continue;
      }
      try {
        // The metadata list may be shorter than the page list; pages past its end get null.
        pages.push_back(readPage(store, *space, i < metadata.size() ? &metadata[i] : nullptr, section.warnings));
      } catch (const TooComplexError&) {
        // Caught ahead of ParseError so that it ends the whole read instead of costing one page.
        throw;
      } catch (const ParseError& error) {
        // readPage hands over the walker's warnings only at its end, so a page that throws leaves
        // just this one. Its title can come only from the section's copy.
        PageContext context{space->id.guid, ""};
        if (i < metadata.size()) context.title = propertyString(metadata[i], prop::cachedTitleString).value_or("");
        section.warnings.push_back({std::string("A page could not be read and was left out: ") + error.what(), context});
      }
    }
    // A series is kept even when none of its pages could be read.
    section.pageSeries.push_back(std::move(pages));
  }
  return section;
}

ReaderSection readSectionBytes(Bytes bytes, std::string name) {
  RevisionStore store(bytes);
  return readSection(store, std::move(name));
}

std::vector<TocEntry> readTableOfContents(const RevisionStore& store) {
  if (store.kind() != StoreKind::tableOfContents) throw ParseError("This is not a notebook's table of contents");
  std::vector<TocEntry> entries;
  const ObjectSpace* root = store.space(store.rootSpaceId());
  const StoredObject* container = root == nullptr ? nullptr : rootObject(store, *root, kContentRole);
  if (container == nullptr) return entries;
  const PropertySet set = store.propertySet(*container);
  std::vector<std::pair<std::uint32_t, TocEntry>> ordered;
  std::uint32_t fallbackOrder = 0;
  for (const ExGuid& id : propertyIds(set, prop::tocChildren)) {
    const StoredObject* object = store.object(*root, id);
    if (object == nullptr) continue;
    const PropertySet child = store.propertySet(*object);
    auto fileName = propertyString(child, prop::folderChildFilename);
    if (!fileName || fileName->empty()) continue;
    TocEntry entry{*fileName, std::nullopt};
    if (auto color = propertyU32(child, prop::sectionColor)) entry.color = colorFromColorRef(*color);
    // An entry without an ordering id takes the number of entries kept before it. With ids 2, none
    // and 1 the keys are 2, 1 and 1.
    ordered.emplace_back(propertyU32(child, prop::notebookElementOrderingId).value_or(fallbackOrder), std::move(entry));
    ++fallbackOrder;
  }
  // Stability keeps equal keys in stored order: keys 2, 1, 1 put the second entry first, then the
  // third, then the first.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [order, entry] : ordered) entries.push_back(std::move(entry));
  return entries;
}

}  // namespace quillet::onenote_reader
