#pragma once

// Walks the objects of one page's object space into the model's page
// content: outlines with their groups and elements, paragraphs with their
// style runs, tables, pictures, attached files and ink. Content the walker
// does not know becomes the model's unknown variant in its place.
//
// The objects of a damaged or hostile file can refer to each other in a
// loop, or nest far deeper than any page: an object already walked on the
// page is not walked again, and nesting stops at kMaxContentDepth, each
// with a warning of the page, so the walk always ends with a bounded stack.

#include <onenote_reader/one/reader_values.h>
#include <onenote_reader/store/revision_store.h>

#include <map>
#include <set>
#include <unordered_set>

namespace quillet::onenote_reader {

inline constexpr int kMaxContentDepth = 64;

class PageWalker {
 public:
  PageWalker(const RevisionStore& store, const ObjectSpace& space) : store_(store), space_(space) {}

  // The page node's top-level content (its title block left out: the
  // title is the page's own field).
  std::vector<onenote::OneNotePageContent> pageContents(const PropertySet& pageNode);

  // The warnings met, each once, in the order first met.
  std::vector<std::string> takeWarnings();

  // The object with id, or null (counted as missing) when the page lacks it.
  const StoredObject* find(const ExGuid& id);
  PropertySet properties(const StoredObject& object) const { return store_.propertySet(object); }

 private:
  struct Visit;
  // Enters an object for walking; false when it is missing, walked already
  // or too deep, each noted.
  bool enter(const ExGuid& id, const StoredObject*& object, PropertySet& set);
  void leave() { --depth_; }
  void warn(std::string message);

  std::vector<onenote::OneNoteOutlineItem> outlineItems(const std::vector<ExGuid>& ids);
  std::optional<onenote::OneNoteOutlineElement> outlineElement(const ExGuid& id);
  std::vector<onenote::OneNoteContent> contents(const std::vector<ExGuid>& ids);
  template <typename Content>
  std::vector<Content> contentList(const std::vector<ExGuid>& ids);
  template <typename Content>
  Content contentOf(const StoredObject& object, const PropertySet& set);
  onenote::OneNoteOutline outline(const PropertySet& set);
  onenote::OneNoteRichText richText(const PropertySet& set);
  // The ink written into a paragraph, in reading order; empty when the
  // paragraph holds none.
  std::vector<onenote::OneNoteEmbeddedObject> embeddedObjects(const std::u16string& text,
                                                              const std::vector<std::uint32_t>& ends,
                                                              const std::vector<bool>& embedded,
                                                              const std::vector<float>& runPoints,
                                                              const std::vector<ExGuid>& dataObjects);
  // An ink container's own box, in ink units; none unless it states one.
  static std::optional<onenote::OneNoteInkBoundingBox> inkBox(const PropertySet& container);
  // A style's property set; nullopt, noted, when it is missing or damaged.
  std::optional<PropertySet> styleSet(const ExGuid& id);
  onenote::OneNoteTextStyle textStyle(const PropertySet& set);
  onenote::OneNoteTable table(const PropertySet& set);
  onenote::OneNoteImage image(const PropertySet& set);
  onenote::OneNoteEmbeddedFile embeddedFile(const PropertySet& set);
  onenote::OneNoteInk ink(const PropertySet& set);
  std::vector<onenote::OneNoteInkStroke> inkStrokes(const ExGuid& dataNode);
  // The stored bytes of the file data object that property id names; size
  // is set whenever there is stored data, bytes only when it could be read.
  void storedData(const PropertySet& set, std::uint32_t id, std::optional<std::vector<std::uint8_t>>& bytes,
                  std::optional<std::uint64_t>& size, std::optional<std::string>* extension);
  void fileData(const StoredObject& object, std::optional<std::vector<std::uint8_t>>& bytes,
                std::optional<std::uint64_t>& size);

  const RevisionStore& store_;
  const ObjectSpace& space_;
  std::unordered_set<ExGuid, ExGuidHash> walked_;
  int depth_ = 0;
  std::size_t missing_ = 0;
  std::vector<std::string> warnings_;
  std::set<std::string> warned_;
  // The pictures of each printed document met so far, by its stored data.
  std::map<std::string, std::uint32_t> printoutPages_;
};

}  // namespace quillet::onenote_reader
