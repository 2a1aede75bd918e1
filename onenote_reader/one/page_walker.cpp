/*
 * Walks the tree of stored objects below a page and builds the model's contents from it.
 * contentList enters each referenced object and contentOf picks its variant; outlines lead through
 * items and elements back to contents, so the methods call one another as deep as the page nests.
 * They share the depth, the set of ids already walked, the count of missing objects and the
 * warnings. Damage costs the object it is in and leaves a warning, while a TooComplexError ends
 * the whole walk. takeWarnings comes last, since it empties the list.
 */
#include <onenote_reader/one/page_walker.h>

#include <onenote_reader/conversion/content_names.h>
#include <onenote_reader/one/ink_path.h>
#include <onenote_reader/one/property_ids.h>
#include <onenote_reader/one/property_values.h>
#include <onenote_reader/store/text_decoding.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <type_traits>

namespace quillet::onenote_reader {
namespace {

using namespace onenote;

// The stored dimension GUIDs of x and y among a stroke's dimensions.
constexpr char kInkX[] = "598A6A8F-52C0-4BA0-93AF-AF357411A561";
constexpr char kInkY[] = "B53F9F75-04E0-4498-A7EE-C30DBB5A9011";
// Bytes per dimension record; the GUID is read from its first 16.
constexpr std::size_t kInkDimensionSize = 32;

// What a style without a size is set in (11 pt), in half-points.
constexpr std::uint16_t kDefaultHalfPoints = 22;

// Marks of fields and embedded objects inside paragraph text.
bool isTextMarker(char16_t unit) { return unit == 0xFDDF || (unit >= 0xFDE0 && unit <= 0xFDEF); }

std::optional<std::uint8_t> optionalLevel(const PropertySet& set) {
  return propertyU8(set, prop::outlineElementChildLevel);
}

}  // namespace

// Ends what a successful enter began, on every way out of the scope: return, continue or
// exception. Make one only after enter has returned true, because a refused object never raised
// the depth.
struct PageWalker::Visit {
  PageWalker& walker;
  ~Visit() { walker.leave(); }
};

// A text is kept the first time it comes up, so a thousand equally damaged objects give one
// warning, in the order of first appearance.
void PageWalker::warn(std::string message) {
  if (warned_.insert(message).second) warnings_.push_back(std::move(message));
}

// Missing objects are only counted during the walk and reported here as one sentence with their
// number. Call it after the contents were read, or later misses go unreported.
std::vector<std::string> PageWalker::takeWarnings() {
  if (missing_ > 0) {
    warn(std::to_string(missing_) + (missing_ == 1 ? " object that the page refers to is" : " objects that the page refers to are") +
         " missing from the file and left out");
    missing_ = 0;
  }
  return std::move(warnings_);
}

// Counts references, not objects: an id that is missing and named twice adds two. Code that only
// wants to peek asks the store directly.
const StoredObject* PageWalker::find(const ExGuid& id) {
  const StoredObject* object = store_.object(space_, id);
  if (object == nullptr) ++missing_;
  return object;
}

// The gate for walked content. On true the object and its properties are filled in and the depth
// is raised, which the caller must pair with a Visit; on false the caller skips the id, and the
// reason is already counted or warned about.
bool PageWalker::enter(const ExGuid& id, const StoredObject*& object, PropertySet& set) {
  object = find(id);
  if (object == nullptr) return false;
  // Tested before the id is recorded, so content refused for its depth can still be read where the
  // page names it higher up.
  if (depth_ >= kMaxContentDepth) {
    warn("Content nested more than " + std::to_string(kMaxContentDepth) + " levels deep was left out");
    return false;
  }
  // One test covers duplicates and cycles: if A holds B and B names A again, the second A is found
  // in the set and refused, which ends the recursion.
  if (!walked_.insert(id).second) {
    warn("Content that the page names more than once, or that refers back to itself, was read once");
    return false;
  }
  try {
    set = properties(*object);
  } catch (const TooComplexError&) {
    // Rethrown ahead of the ParseError handler, so that a file past its limits stops the walk and
    // does not pass for one damaged object.
    throw;
  } catch (const ParseError& error) {
    warn(std::string("Damaged content was left out: ") + error.what());
    return false;
  }
  // Raised last, so no refusal above has to take it back.
  ++depth_;
  return true;
}

// The model variant of one content object; the page and an outline
// element hold different sets of them, the rest is unknown.
template <typename Content>
Content PageWalker::contentOf(const StoredObject& object, const PropertySet& set) {
  switch (object.jcid.value) {
    case jcid::imageNode:
      return Content::image(image(set));
    case jcid::embeddedFileNode:
      return Content::embeddedFile(embeddedFile(set));
    case jcid::inkContainer:
      return Content::ink(ink(set));
    default:
      break;
  }
  // Decided at compile time because the two content types offer different factories: an outline
  // has no variant inside an element, rich text and tables none directly on a page.
  if constexpr (std::is_same_v<Content, OneNotePageContent>) {
    if (object.jcid.value == jcid::outlineNode) return Content::outline(outline(set));
  } else {
    if (object.jcid.value == jcid::richTextNode) return Content::richText(richText(set));
    if (object.jcid.value == jcid::tableNode) return Content::table(table(set));
  }
  return Content::unknown();
}

// Keeps the order of the ids. A refused object leaves no gap, while an object of an unexpected
// kind still takes its place as unknown content.
template <typename Content>
std::vector<Content> PageWalker::contentList(const std::vector<ExGuid>& ids) {
  std::vector<Content> out;
  out.reserve(ids.size());
  for (const ExGuid& id : ids) {
    const StoredObject* object;
    PropertySet set;
    if (!enter(id, object, set)) continue;
    Visit visit{*this};
    // The title block is the page's own title field.
    if (std::is_same_v<Content, OneNotePageContent> && object->jcid.value == jcid::titleNode) continue;
    out.push_back(contentOf<Content>(*object, set));
  }
  return out;
}

std::vector<OneNotePageContent> PageWalker::pageContents(const PropertySet& pageNode) {
  return contentList<OneNotePageContent>(propertyIds(pageNode, prop::elementChildNodes));
}

OneNoteOutline PageWalker::outline(const PropertySet& set) {
  OneNoteOutline out;
  // An outline that stores no child level counts as level 0, as do groups and elements.
  out.childLevel = optionalLevel(set).value_or(0);
  out.listSpacing = propertyF32(set, prop::listSpacingMu);
  out.indents = propertyFloatList(set, prop::rgOutlineIndentDistance, 4);
  // The field stays absent both when nothing is stored and when the stored value says that the
  // alignment does not apply.
  if (auto stored = propertyU32(set, prop::layoutAlignmentInParent)) out.alignmentInParent = layoutAlignmentText(*stored);
  if (auto stored = propertyU32(set, prop::layoutAlignmentSelf)) out.alignmentSelf = layoutAlignmentText(*stored);
  out.layoutMaxHeight = propertyF32(set, prop::layoutMaxHeight);
  out.layoutMaxWidth = propertyF32(set, prop::layoutMaxWidth);
  out.layoutReservedWidth = propertyF32(set, prop::layoutOutlineReservedWidth);
  out.layoutMinimumWidth = propertyF32(set, prop::layoutMinimumOutlineWidth);
  out.isLayoutSizeSetByUser = propertyBool(set, prop::isLayoutSizeSetByUser);
  out.offsetHorizontal = propertyF32(set, prop::offsetFromParentHoriz);
  out.offsetVertical = propertyF32(set, prop::offsetFromParentVert);
  out.items = outlineItems(propertyIds(set, prop::elementChildNodes));
  return out;
}

std::vector<OneNoteOutlineItem> PageWalker::outlineItems(const std::vector<ExGuid>& ids) {
  std::vector<OneNoteOutlineItem> items;
  items.reserve(ids.size());
  for (const ExGuid& id : ids) {
    // Only a look at the kind, made without find: a missing object goes on to outlineElement,
    // whose enter counts it, and would otherwise be counted twice.
    const StoredObject* object = store_.object(space_, id);
    if (object != nullptr && object->jcid.value == jcid::outlineGroup) {
      PropertySet set;
      if (!enter(id, object, set)) continue;
      Visit visit{*this};
      OneNoteOutlineGroup group;
      group.childLevel = optionalLevel(set).value_or(0);
      // Groups may hold groups; the depth limit in enter bounds this recursion.
      group.items = outlineItems(propertyIds(set, prop::elementChildNodes));
      items.push_back(OneNoteOutlineItem::group(std::move(group)));
    } else if (auto element = outlineElement(id)) {
      items.push_back(OneNoteOutlineItem::element(std::move(*element)));
    }
  }
  return items;
}

std::optional<OneNoteOutlineElement> PageWalker::outlineElement(const ExGuid& id) {
  const StoredObject* object;
  PropertySet set;
  if (!enter(id, object, set)) return std::nullopt;
  Visit visit{*this};
  // Objects of other kinds are dropped without a warning, yet stay recorded as walked.
  if (object->jcid.value != jcid::outlineElementNode) return std::nullopt;
  OneNoteOutlineElement element;
  // An element has two lists: its own contents, such as text or a picture, and further down the
  // items indented below it.
  element.contents = contents(propertyIds(set, prop::contentChildNodes));
  element.listSpacing = propertyF32(set, prop::listSpacingMu);
  element.childLevel = optionalLevel(set).value_or(0);
  element.children = outlineItems(propertyIds(set, prop::elementChildNodes));
  return element;
}

std::vector<OneNoteContent> PageWalker::contents(const std::vector<ExGuid>& ids) {
  return contentList<OneNoteContent>(ids);
}

// Gives nothing for a missing or a damaged style alike, and the callers then fall back to the
// paragraph's style or the defaults.
std::optional<PropertySet> PageWalker::styleSet(const ExGuid& id) {
  // Styles are shared by many runs and hold no references: read, not walked.
  const StoredObject* object = find(id);
  if (object == nullptr) return std::nullopt;
  try {
    return properties(*object);
  } catch (const TooComplexError&) {
    throw;
  } catch (const ParseError& error) {
    warn(std::string("A damaged text style was left out: ") + error.what());
    return std::nullopt;
  }
}

OneNoteTextStyle PageWalker::textStyle(const PropertySet& set) {
  OneNoteTextStyle style;
  style.bold = propertyBool(set, prop::bold);
  style.italic = propertyBool(set, prop::italic);
  style.underline = propertyBool(set, prop::underline);
  style.strikethrough = propertyBool(set, prop::strikethrough);
  style.superscript = propertyBool(set, prop::superscript);
  style.subscript = propertyBool(set, prop::subscript);
  style.font = propertyString(set, prop::font);
  // In half-points: 22 is 11 pt.
  style.fontSize = propertyU16(set, prop::fontSize);
  style.styleId = propertyString(set, prop::paragraphStyleId);
  if (auto stored = propertyU8(set, prop::paragraphAlignment)) {
    style.paragraphAlignment = paragraphAlignmentName(paragraphAlignmentFromStored(*stored));
  }
  style.languageCode = propertyU32(set, prop::languageId);
  style.mathFormatting = propertyBool(set, prop::mathFormatting);
  style.hyperlink = propertyBool(set, prop::hyperlink);
  style.hyperlinkProtected = propertyBool(set, prop::hyperlinkProtected);
  style.hidden = propertyBool(set, prop::hidden);
  return style;
}

// Builds the text first, then the run starts, the paragraph's style, the runs' styles and last the
// embedded ink. Run positions are stored against the text with its marks, so that text is kept
// beside the shown one until the end.
OneNoteRichText PageWalker::richText(const PropertySet& set) {
  OneNoteRichText out;
  std::u16string text;
  if (auto unicode = propertyBytes(set, prop::richEditTextUnicode)) {
    text = utf16FromBytes(*unicode);
  } else if (auto ascii = propertyBytes(set, prop::textExtendedAscii)) {
    text.reserve(ascii->size());
    // One byte becomes one UTF-16 unit, so run positions count the same for both ways of storing
    // text.
    for (auto byte : *ascii) text.push_back(byte);
  }
  // Takes off a single terminator; further zeros would stay part of the text.
  if (!text.empty() && text.back() == u'\0') text.pop_back();

  // Run ends as stored; the model holds run starts, in UTF-16 units of the
  // text with its field marks taken out.
  std::vector<std::uint32_t> ends;
  if (auto runIndex = propertyBytes(set, prop::textRunIndex)) {
    ends.resize(runIndex->size() / 4);
    // Copied byte by byte because the stored bytes need not be aligned for 32-bit reads. One to
    // three bytes left at the end are ignored.
    for (std::size_t i = 0; i < ends.size(); ++i) std::memcpy(&ends[i], runIndex->data() + 4 * i, 4);
  }
  // Entry i counts the marks among the first i units; the extra entry serves an end equal to the
  // text's length. For "a", mark, "b" it holds 0, 0, 1, 1, so a stored end of 2 becomes 1, where
  // "b" starts in "ab".
  std::vector<std::uint32_t> removedBefore(text.size() + 1, 0);
  std::u16string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    removedBefore[i + 1] = removedBefore[i] + (isTextMarker(text[i]) ? 1 : 0);
    if (!isTextMarker(text[i])) shown.push_back(text[i]);
  }
  auto shift = [&](std::uint32_t position) {
    // A position past the text loses all marks. It cannot go below zero, as there are never more
    // marks than units.
    return position <= text.size() ? position - removedBefore[position] : position - removedBefore.back();
  };
  out.text = utf16ToUtf8(shown);
  const auto& formatting = propertyIds(set, prop::textRunFormatting);
  if (!formatting.empty() || !ends.empty()) {
    out.textRunIndices.reserve(ends.size() + 1);
    // The first run starts at 0 and each stored end starts the next: ends 5 and 9 give 0, 5, 9.
    // Formatting without ends gives one run over the whole text.
    out.textRunIndices.push_back(0);
    for (std::uint32_t end : ends) out.textRunIndices.push_back(shift(end));
  }

  // Left unless the paragraph's style says otherwise, and the value on the text object itself,
  // applied last, overrides both.
  ParagraphAlignment alignment = ParagraphAlignment::left;
  std::optional<PropertySet> paragraph;
  const auto& paragraphIds = propertyIds(set, prop::paragraphStyle);
  if (!paragraphIds.empty()) paragraph = styleSet(paragraphIds.front());
  if (paragraph) {
    out.paragraphStyle = textStyle(*paragraph);
    // Absent spacing becomes 0, while an absent exact line spacing stays absent, so that it can be
    // told from a stored one.
    out.paragraphSpaceBefore = propertyF32(*paragraph, prop::paragraphSpaceBefore).value_or(0.0f);
    out.paragraphSpaceAfter = propertyF32(*paragraph, prop::paragraphSpaceAfter).value_or(0.0f);
    out.paragraphLineSpacing = propertyF32(*paragraph, prop::paragraphLineSpacingExact);
    if (auto stored = propertyU8(*paragraph, prop::paragraphAlignment)) alignment = paragraphAlignmentFromStored(*stored);
  }
  if (auto stored = propertyU8(set, prop::paragraphAlignment)) alignment = paragraphAlignmentFromStored(*stored);
  out.paragraphAlignment = paragraphAlignmentName(alignment);

  // A run's style holds what it changes: what it leaves out is the
  // paragraph's (a run of a paragraph set in 20 pt that names no size is
  // 20 pt, not the default).
  std::vector<bool> embedded;
  std::vector<float> runPoints;
  out.textRunStyles.reserve(formatting.size());
  for (const ExGuid& id : formatting) {
    std::optional<PropertySet> style = styleSet(id);
    // Read before the paragraph's properties are merged in, or the run could take this flag from
    // the paragraph. A missing style adds false, which keeps the list in step with the runs.
    embedded.push_back(style && propertyBool(*style, prop::textRunIsEmbeddedObject));
    if (style && paragraph) {
      for (const Property& property : paragraph->properties)
        if (style->find(property.id) == nullptr) style->properties.push_back(property);
    }
    // A run whose style cannot be read still gets an entry, so that the styles stay matched to the
    // run starts by index.
    out.textRunStyles.push_back(style ? textStyle(*style) : out.paragraphStyle);
    runPoints.push_back(out.textRunStyles.back().fontSize.value_or(kDefaultHalfPoints) / 2.0f);
  }
  // Gets the stored text and the stored ends, not the shown text and the shifted starts, because
  // both must count in the same units.
  out.embeddedObjects = embeddedObjects(text, ends, embedded, runPoints, propertyIds(set, prop::textRunDataObject));
  return out;
}

std::vector<OneNoteEmbeddedObject> PageWalker::embeddedObjects(const std::u16string& text,
                                                                const std::vector<std::uint32_t>& ends,
                                                                const std::vector<bool>& embedded,
                                                                const std::vector<float>& runPoints,
                                                                const std::vector<ExGuid>& dataObjects) {
  std::vector<OneNoteEmbeddedObject> objects;
  // Ordinary text, with no embedded run and no data object, ends here without being scanned.
  if (std::find(embedded.begin(), embedded.end(), true) == embedded.end() && dataObjects.empty()) return objects;
  // Runs in reading order: an embedded object's run takes the next of the
  // paragraph's data objects; between them, blanks space the ink by the
  // width of a blank at the run's size and line breaks start a new line.
  bool anyInk = false, typed = false, other = false;
  std::size_t nextObject = 0;
  // The next data object, when it is ink; anything else is left out.
  const auto takeObject = [&] {
    const StoredObject* object = nullptr;
    PropertySet container;
    // Advanced before any test, so an object that is refused still uses up its run and the
    // following run gets the following object. It also makes the closing loop end.
    const std::size_t index = nextObject++;
    if (index >= dataObjects.size()) {
      other = true;
      return;
    }
    // enter has already counted or warned, so the flag for other objects stays as it is.
    if (!enter(dataObjects[index], object, container)) return;
    Visit visit{*this};
    if (object->jcid.value != jcid::inkContainer) {
      other = true;
      return;
    }
    objects.push_back(OneNoteEmbeddedObject::ink({ink(container), inkBox(container)}));
    anyInk = true;
  };
  std::size_t start = 0;
  // At least one pass, so that text without any formatting is scanned too.
  for (std::size_t run = 0; run < std::max<std::size_t>(embedded.size(), 1); ++run) {
    // Ends may be missing, out of order or past the text, so each is held between the run's start
    // and the text's length. With 10 units and ends 5, 3 the runs end at 5, 5 and 10.
    const std::size_t end = std::clamp<std::size_t>(run < ends.size() ? ends[run] : text.size(), start, text.size());
    if (run < embedded.size() && embedded[run]) {
      takeObject();
    } else {
      const float points = run < runPoints.size() ? runPoints[run] : kDefaultHalfPoints / 2.0f;
      for (std::size_t i = start; i < end; ++i) {
        const char16_t unit = text[i];
        // Marks are neither blanks nor typed text.
        if (isTextMarker(unit)) continue;
        if (unit == u'\n' || unit == u'\r' || unit == u'\v' || unit == 0x2028 || unit == 0x2029) {
          // "\r\n" is one break.
          if (!(unit == u'\n' && i > start && text[i - 1] == u'\r'))
            objects.push_back(OneNoteEmbeddedObject::inkLineBreak());
        } else if (unit == u' ' || unit == u'\t' || unit == 0x00A0 || unit == 0x3000) {
          // A blank is about a quarter of an em wide; its line, 1.2 em high.
          const float width = (unit == u'\t' || unit == 0x3000 ? 1.0f : 0.25f) * points / 36.0f;
          // Neighbouring blanks grow one space, which keeps the height of its first blank. With 36
          // pt to the half-inch, a blank at 11 pt is 0.25 * 11 / 36, about 0.076 wide, and three
          // of them about 0.229.
          if (!objects.empty() && objects.back().isInkSpace()) {
            objects.back().asInkSpace().width += width;
          } else {
            objects.push_back(OneNoteEmbeddedObject::inkSpace({width, 1.2f * points / 36.0f}));
          }
        } else {
          typed = true;
        }
      }
    }
    // Also moves past the text of an embedded run, so its placeholder is not taken for typed text.
    start = end;
  }
  // Data objects that no run places: ink follows the rest.
  while (nextObject < dataObjects.size()) takeObject();
  if (other) warn("Objects other than ink inside a paragraph's text could not be read and were left out");
  // Spaces and line breaks only serve to place ink, so without ink they are all dropped. This
  // comes before the next warning, which would otherwise appear for purely typed paragraphs.
  if (!anyInk) return {};
  if (typed) warn("A paragraph holding both typed text and ink written into it shows its ink only");
  return objects;
}

std::optional<OneNoteInkBoundingBox> PageWalker::inkBox(const PropertySet& container) {
  const auto x = propertyF32(container, prop::embeddedInkStartX);
  const auto y = propertyF32(container, prop::embeddedInkStartY);
  const auto width = propertyF32(container, prop::embeddedInkWidth);
  const auto height = propertyF32(container, prop::embeddedInkHeight);
  // A box needs all four values; a partly stored one counts as none.
  if (!x || !y || !width || !height) return std::nullopt;
  // Stored in half-inches; the model's boxes are in ink units.
  constexpr float kInkUnitsPerHalfInch = 1270.0f;
  // The height stands before the width in this type, here and in unitedBox. A stored width of 2
  // half-inches becomes 2540.
  return OneNoteInkBoundingBox{*x * kInkUnitsPerHalfInch, *y * kInkUnitsPerHalfInch, *height * kInkUnitsPerHalfInch,
                               *width * kInkUnitsPerHalfInch};
}

OneNoteTable PageWalker::table(const PropertySet& set) {
  OneNoteTable out;
  // The counts are passed on as stored and need not match the rows read below, where unreadable
  // rows are skipped.
  out.rowCount = propertyU32(set, prop::rowCount).value_or(0);
  out.columnCount = propertyU32(set, prop::columnCount).value_or(0);
  const auto& rowIds = propertyIds(set, prop::elementChildNodes);
  out.rows.reserve(rowIds.size());
  for (const ExGuid& rowId : rowIds) {
    const StoredObject* rowObject;
    PropertySet row;
    if (!enter(rowId, rowObject, row)) continue;
    // Stays open while the row's cells are read, so they count as one level deeper; the cells' own
    // visits do the same for their elements.
    Visit rowVisit{*this};
    if (rowObject->jcid.value != jcid::tableRowNode) continue;
    OneNoteTableRow convertedRow;
    const auto& cellIds = propertyIds(row, prop::elementChildNodes);
    convertedRow.cells.reserve(cellIds.size());
    for (const ExGuid& cellId : cellIds) {
      const StoredObject* cellObject;
      PropertySet cell;
      if (!enter(cellId, cellObject, cell)) continue;
      Visit cellVisit{*this};
      if (cellObject->jcid.value != jcid::tableCellNode) continue;
      OneNoteTableCell convertedCell;
      for (const ExGuid& elementId : propertyIds(cell, prop::elementChildNodes)) {
        // Cells take outline elements directly, and what outlineElement refuses leaves no entry.
        if (auto element = outlineElement(elementId)) convertedCell.contents.push_back(std::move(*element));
      }
      if (auto color = propertyU32(cell, prop::cellBackgroundColor)) convertedCell.backgroundColor = colorFromColorRef(*color);
      convertedCell.layoutMaxWidth = propertyF32(cell, prop::layoutMaxWidth);
      convertedCell.indents = propertyFloatList(cell, prop::rgOutlineIndentDistance, 4);
      convertedRow.cells.push_back(std::move(convertedCell));
    }
    out.rows.push_back(std::move(convertedRow));
  }
  if (auto locked = propertyBytes(set, prop::tableColumnsLocked)) out.columnsLocked.assign(locked->begin(), locked->end());
  out.columnWidths = propertyFloatList(set, prop::tableColumnWidths, 1);
  out.bordersVisible = propertyBool(set, prop::tableBordersVisible);
  return out;
}

// Follows the first reference under the given property. Without one, or when its object is
// missing, the outputs keep the values they had.
void PageWalker::storedData(const PropertySet& set, std::uint32_t id, std::optional<std::vector<std::uint8_t>>& bytes,
                            std::optional<std::uint64_t>& size, std::optional<std::string>* extension) {
  const auto& ids = propertyIds(set, id);
  if (ids.empty()) return;
  const StoredObject* object = find(ids.front());
  if (object == nullptr) return;
  // The pointer is null for callers that do not want an extension. One leading dot is removed, so
  // ".png" becomes "png".
  if (extension != nullptr && !object->extension.empty()) {
    std::string stored = object->extension;
    if (stored.front() == '.') stored.erase(0, 1);
    *extension = stored;
  }
  fileData(*object, bytes, size);
}

void PageWalker::fileData(const StoredObject& object, std::optional<std::vector<std::uint8_t>>& bytes,
                          std::optional<std::uint64_t>& size) {
  try {
    if (auto data = store_.fileData(object)) {
      // Set before the copy is allowed, so the size is known even where the bytes are left out.
      size = data->size();
      // Asked before each copy: many objects may name the same data, and a small file could
      // otherwise grow into very large results.
      if (store_.claimCopy(data->size())) {
        bytes = std::vector<std::uint8_t>(data->begin(), data->end());
      } else {
        warn("Stored file data named more often than a section holds was left out");
      }
    }
  } catch (const TooComplexError&) {
    throw;
  } catch (const ParseError& error) {
    warn(std::string("Stored file data could not be read: ") + error.what());
  }
}

OneNoteImage PageWalker::image(const PropertySet& set) {
  OneNoteImage out;
  storedData(set, prop::pictureContainer, out.data, out.size, &out.extension);
  out.fileName = propertyString(set, prop::imageFilename);
  out.altText = propertyString(set, prop::imageAltText);
  out.hyperlink = propertyString(set, prop::wzHyperlinkUrl);
  out.layoutMaxWidth = propertyF32(set, prop::layoutMaxWidth);
  out.layoutMaxHeight = propertyF32(set, prop::layoutMaxHeight);
  out.pictureWidth = propertyF32(set, prop::pictureWidth);
  out.pictureHeight = propertyF32(set, prop::pictureHeight);
  out.offsetHorizontal = propertyF32(set, prop::offsetFromParentHoriz);
  out.offsetVertical = propertyF32(set, prop::offsetFromParentVert);
  out.isBackground = propertyBool(set, prop::isBackground);
  // A printout: the picture of one page of a printed document. The XPS file
  // of the document is kept beside the picture in a container of its own
  // (whichever of the picture's references names it) or is the picture's
  // own data; the pictures of one document are its pages, in page order.
  const StoredObject* printed = nullptr;
  for (const Property& property : set.properties) {
    // This reference is the picture itself, and the search is for a document named by another one.
    if (property.id == prop::pictureContainer) continue;
    for (const ExGuid& id : property.ids) {
      // A look at the kind only, without counting missing objects: these references may be of any
      // sort.
      const StoredObject* object = store_.object(space_, id);
      if (object != nullptr && object->jcid.value == jcid::xpsContainer && printed == nullptr) printed = object;
    }
  }
  std::string key;
  if (printed != nullptr) {
    std::optional<std::vector<std::uint8_t>> document;
    std::optional<std::uint64_t> size;
    fileData(*printed, document, size);
    if (document && !document->empty()) {
      // Data, size and extension are replaced together so that they describe the same document.
      // When it is empty or unreadable, the picture keeps its own.
      out.data = std::move(document);
      out.size = size;
      out.extension = "xps";
      key = printed->fileDataReference;
    } else {
      warn("The printed document of a printout is not in the file: its pages show as the pictures OneNote made of them");
    }
  }
  std::string extension = out.extension.value_or("");
  // Lower case, so "XPS" counts as well. The parameter is an unsigned char because tolower is
  // undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension == "xps" && out.data) {
    // Empty when the picture's own data is the document; the reference of its container then tells
    // documents apart.
    if (key.empty()) {
      const auto& ids = propertyIds(set, prop::pictureContainer);
      if (const StoredObject* object = ids.empty() ? nullptr : store_.object(space_, ids.front())) key = object->fileDataReference;
    }
    // Pages count from 0 for each document: its first picture gets 0, the next 1. This relies on
    // pictures being walked in page order.
    out.displayedPageNumber = printoutPages_[key]++;
  }
  return out;
}

OneNoteEmbeddedFile PageWalker::embeddedFile(const PropertySet& set) {
  OneNoteEmbeddedFile out;
  out.fileName = propertyString(set, prop::embeddedFileName).value_or("");
  out.fileType = attachedFileKindName(propertyU32(set, prop::iRecordMedia));
  std::optional<std::vector<std::uint8_t>> data;
  std::optional<std::uint64_t> size;
  storedData(set, prop::embeddedFileContainer, data, size, nullptr);
  if (data) out.data = std::move(*data);
  // Can be greater than zero while the data is empty, when the bytes were not copied.
  out.size = size.value_or(0);
  out.layoutMaxWidth = propertyF32(set, prop::layoutMaxWidth);
  out.layoutMaxHeight = propertyF32(set, prop::layoutMaxHeight);
  out.offsetHorizontal = propertyF32(set, prop::offsetFromParentHoriz);
  out.offsetVertical = propertyF32(set, prop::offsetFromParentVert);
  return out;
}

namespace {

// The box that boxes cover, or none for none.
std::optional<OneNoteInkBoundingBox> unitedBox(const std::optional<OneNoteInkBoundingBox>& a,
                                               const std::optional<OneNoteInkBoundingBox>& b) {
  // With one box absent the result is the other, so a union can start from nothing.
  if (!a || !b) return a ? a : b;
  const float left = std::min(a->x, b->x), top = std::min(a->y, b->y);
  const float right = std::max(a->x + a->width, b->x + b->width);
  const float bottom = std::max(a->y + a->height, b->y + b->height);
  return OneNoteInkBoundingBox{left, top, bottom - top, right - left};
}

}  // namespace

OneNoteInk PageWalker::ink(const PropertySet& set) {
  OneNoteInk out;
  const auto& data = propertyIds(set, prop::inkData);
  if (!data.empty()) out.strokes = inkStrokes(data.front());
  // A drawing without stored scaling keeps its size.
  const float scaleX = propertyF32(set, prop::inkScalingX).value_or(1.0f);
  const float scaleY = propertyF32(set, prop::inkScalingY).value_or(1.0f);
  // The box the strokes cover, their steps summed up.
  for (OneNoteInkStroke& stroke : out.strokes) {
    // Starts at zero for each stroke, since its first point is absolute. Unscaled, the path (10,
    // 10), (5, 0), (0, -3) passes (10, 10), (15, 10) and (15, 7), which gives a box at 10, 7 with
    // height 3 and width 5.
    float x = 0, y = 0;
    for (OneNoteInkPoint& point : stroke.path) {
      point.x *= scaleX;
      point.y *= scaleY;
      x += point.x;
      y += point.y;
      // Each position joins as a box without extent, so even a single dot gets a bounding box.
      out.boundingBox = unitedBox(out.boundingBox, OneNoteInkBoundingBox{x, y, 0, 0});
    }
  }
  // Nested ink containers make a group of drawings; a group's box covers
  // its drawings'.
  std::vector<OneNoteInk> children;
  for (const ExGuid& id : propertyIds(set, prop::elementChildNodes)) {
    const StoredObject* object;
    PropertySet child;
    if (!enter(id, object, child)) continue;
    Visit visit{*this};
    if (object->jcid.value == jcid::inkContainer) children.push_back(ink(child));
  }
  if (!children.empty()) {
    if (!out.strokes.empty()) {
      // A group holds its drawings only as children, so its own strokes become the first of them,
      // with their box. Offsets are left out because the group itself carries them.
      children.insert(children.begin(), OneNoteInk{std::move(out.strokes), {}, out.boundingBox, std::nullopt, std::nullopt});
      out.strokes.clear();
    }
    // Built anew from the children, which by now include the group's own strokes.
    out.boundingBox.reset();
    for (const OneNoteInk& child : children) out.boundingBox = unitedBox(out.boundingBox, child.boundingBox);
    out.children = std::move(children);
  }
  out.offsetHorizontal = propertyF32(set, prop::offsetFromParentHoriz);
  out.offsetVertical = propertyF32(set, prop::offsetFromParentVert);
  return out;
}

std::vector<OneNoteInkStroke> PageWalker::inkStrokes(const ExGuid& dataNode) {
  std::vector<OneNoteInkStroke> strokes;
  const StoredObject* object;
  PropertySet data;
  if (!enter(dataNode, object, data)) return strokes;
  Visit visit{*this};
  const auto& strokeIds = propertyIds(data, prop::inkStrokes);
  strokes.reserve(strokeIds.size());
  for (const ExGuid& id : strokeIds) {
    // Uses find and not enter: strokes are leaves, so they need no depth, and the repeat test
    // below has its own warning.
    const StoredObject* strokeObject = find(id);
    if (strokeObject == nullptr) continue;
    // A stroke named twice would be decoded twice, without end for a
    // hostile list: each is read once per page.
    if (!walked_.insert(id).second) {
      warn("An ink stroke named more than once was read once");
      continue;
    }
    try {
      const PropertySet strokeSet = properties(*strokeObject);
      OneNoteInkStroke stroke;
      // Stays empty when no style is named or the named one is missing, and the stroke then gets
      // the defaults. A damaged style throws and costs the stroke.
      PropertySet style;
      const auto& styleIds = propertyIds(strokeSet, prop::inkStrokeProperties);
      if (!styleIds.empty()) {
        if (const StoredObject* styleObject = find(styleIds.front())) style = properties(*styleObject);
      }
      // Without stored dimensions a path is taken as x followed by y.
      std::size_t dimensions = 2, xIndex = 0, yIndex = 1;
      if (auto stored = propertyBytes(style, prop::inkDimensions); stored && stored->size() >= kInkDimensionSize) {
        dimensions = stored->size() / kInkDimensionSize;
        for (std::size_t i = 0; i < dimensions; ++i) {
          ByteCursor cursor(stored->subspan(i * kInkDimensionSize, 16), "an ink dimension");
          const Guid guid = Guid::read(cursor);
          if (guid == *Guid::parse(kInkX)) xIndex = i;
          // An index whose GUID is not found keeps its default. If that lies outside the
          // dimensions, decodeInkPath gives an empty path.
          if (guid == *Guid::parse(kInkY)) yIndex = i;
        }
      }
      if (auto path = propertyBytes(strokeSet, prop::inkPath)) stroke.path = decodeInkPath(*path, dimensions, xIndex, yIndex);
      stroke.penTip = propertyU8(style, prop::inkPenTip);
      stroke.transparency = propertyU8(style, prop::inkTransparency);
      stroke.height = propertyF32(style, prop::inkHeight).value_or(0.0f);
      stroke.width = propertyF32(style, prop::inkWidth).value_or(0.0f);
      stroke.color = propertyU32(style, prop::inkColor);
      strokes.push_back(std::move(stroke));
    } catch (const TooComplexError&) {
      throw;
    } catch (const ParseError& error) {
      // Only this stroke is lost; the loop goes on with the next.
      warn(std::string("A damaged ink stroke was left out: ") + error.what());
    }
  }
  return strokes;
}

}  // namespace quillet::onenote_reader
