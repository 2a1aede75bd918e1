#pragma once

// Sections that no sample file holds, encoded by hand after the format
// notes: a table, ink written into a paragraph, and a printout. The files
// of tests/data named after them are these bytes (a test keeps them so),
// for the tests of the application and the real program to read.

#include <onenote_reader/tests/store_builder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillet::onenote_reader::test_support {

namespace hand_made {

inline ExGuid object(std::uint32_t n) { return {testGuid(5), n}; }

inline TestProperty u8(std::uint32_t id, std::uint8_t value) { return {id, {value}, {}, {}, false}; }
inline TestProperty u16(std::uint32_t id, std::uint16_t value) {
  return {id, {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)}, {}, {}, false};
}
inline TestProperty flag(std::uint32_t id, bool value) { return {id, {}, {}, {}, value}; }
inline TestProperty floats(std::uint32_t id, const std::vector<float>& values) {
  TestProperty p{id, {static_cast<std::uint8_t>(values.size())}, {}, {}, false};
  for (float value : values) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    p.bytes.insert(p.bytes.end(), bytes, bytes + 4);
  }
  return p;
}

// A paragraph style (ParagraphStyleObject) of a font and a size in
// half-points; bold when asked.
inline TestObject style(std::uint32_t n, std::u16string font, std::uint16_t halfPoints, bool bold = false) {
  return {object(n), jcid::paragraphStyleObject,
          {TestProperty::text(prop::font, font), u16(prop::fontSize, halfPoints), flag(prop::bold, bold)}};
}

inline TestObject paragraph(std::uint32_t n, std::u16string text, std::uint32_t styleObject) {
  return {object(n), jcid::richTextNode,
          {TestProperty::text(prop::richEditTextUnicode, text), TestProperty::ids(prop::paragraphStyle, {object(styleObject)})}};
}

inline TestObject element(std::uint32_t n, std::vector<ExGuid> contents) {
  return {object(n), jcid::outlineElementNode, {TestProperty::ids(prop::contentChildNodes, std::move(contents))}};
}

// The page node holding one outline at (offset x, offset y) half-inches,
// 16 half-inches wide, whose items are the elements.
inline void addPage(std::vector<TestObject>& objects, std::vector<ExGuid> elements) {
  objects.push_back({object(1000), jcid::pageNode, {TestProperty::ids(prop::elementChildNodes, {object(1001)})}});
  objects.push_back({object(1001), jcid::outlineNode,
                     {TestProperty::f32(prop::offsetFromParentHoriz, 1.0f), TestProperty::f32(prop::offsetFromParentVert, 2.0f),
                      TestProperty::f32(prop::layoutMaxWidth, 16.0f),
                      TestProperty::ids(prop::elementChildNodes, std::move(elements))}});
}

// An ink path: the value count, then the x values and the y values, the
// first of each absolute and the others steps, each a variable-length
// integer with its sign in the lowest bit.
inline std::vector<std::uint8_t> inkPath(const std::vector<int>& xs, const std::vector<int>& ys) {
  std::vector<std::uint8_t> out;
  auto put = [&out](std::uint64_t value) {
    do {
      std::uint8_t byte = value & 0x7F;
      value >>= 7;
      if (value != 0) byte |= 0x80;
      out.push_back(byte);
    } while (value != 0);
  };
  put((xs.size() + ys.size()) << 1);
  for (const auto* values : {&xs, &ys})
    for (int v : *values) put((static_cast<std::uint64_t>(v < 0 ? -v : v) << 1) | (v < 0 ? 1 : 0));
  return out;
}

}  // namespace hand_made

// A page "Plan" holding a paragraph and a table of two rows and three
// columns: widths of 4, 6 and 3 half-inches, borders shown, the first row's
// cells filled, one cell of two paragraphs and one of only blanks.
inline std::vector<std::uint8_t> tableSection() {
  using namespace hand_made;
  std::vector<TestObject> objects{style(1, u"Calibri", 22)};
  objects.push_back(paragraph(2, u"Who does what", 1));
  objects.push_back(element(3, {object(2)}));
  const std::vector<std::u16string> texts{u"Task", u"Owner", u"Due", u"Draft the plan", u"Ana", u"   "};
  std::vector<ExGuid> rows;
  for (std::uint32_t r = 0; r < 2; ++r) {
    std::vector<ExGuid> cells;
    for (std::uint32_t c = 0; c < 3; ++c) {
      const std::uint32_t base = 100 + 10 * (3 * r + c);
      objects.push_back(paragraph(base + 1, texts[3 * r + c], 1));
      std::vector<ExGuid> elements{object(base + 2)};
      objects.push_back(element(base + 2, {object(base + 1)}));
      if (r == 1 && c == 1) {
        objects.push_back(paragraph(base + 3, u"Ben", 1));
        objects.push_back(element(base + 4, {object(base + 3)}));
        elements.push_back(object(base + 4));
      }
      TestObject cell{object(base), jcid::tableCellNode, {TestProperty::ids(prop::elementChildNodes, elements)}};
      // A light blue (stored as 0x00BBGGRR) behind the header cells.
      if (r == 0) cell.properties.push_back(TestProperty::u32(prop::cellBackgroundColor, 0x00F0D8B0));
      objects.push_back(cell);
      cells.push_back(object(base));
    }
    objects.push_back({object(90 + r), jcid::tableRowNode, {TestProperty::ids(prop::elementChildNodes, cells)}});
    rows.push_back(object(90 + r));
  }
  objects.push_back({object(4), jcid::tableNode,
                     {TestProperty::u32(prop::rowCount, 2), TestProperty::u32(prop::columnCount, 3),
                      floats(prop::tableColumnWidths, {4.0f, 6.0f, 3.0f}), flag(prop::tableBordersVisible, true),
                      TestProperty::ids(prop::elementChildNodes, rows)}});
  objects.push_back(element(5, {object(4)}));
  addPage(objects, {object(3), object(5)});
  StoreBuilder builder;
  return builder.section(objects, object(1000), u"Plan");
}

// A page "Handwriting" whose second paragraph holds ink written into its
// text: a word, a blank, a word, a line break and a word, each word an ink
// container of one stroke that the paragraph's runs of embedded objects
// name in order.
inline std::vector<std::uint8_t> inkInParagraphSection() {
  using namespace hand_made;
  std::vector<TestObject> objects{style(1, u"Calibri", 22)};
  objects.push_back(paragraph(2, u"Written by hand:", 1));
  objects.push_back(element(3, {object(2)}));
  TestObject marked{object(4), jcid::paragraphStyleObject, {flag(prop::textRunIsEmbeddedObject, true)}};
  TestObject plain{object(5), jcid::paragraphStyleObject, {u16(prop::fontSize, 22)}};
  objects.push_back(marked);
  objects.push_back(plain);
  std::vector<ExGuid> inks;
  // Three words, 1.5 cm wide and 1 cm high; the second a zigzag.
  const std::vector<std::vector<int>> xs{{1000, 500, 500, 500}, {2600, 375, 375, 375, 375}, {4200, 1500}};
  const std::vector<std::vector<int>> ys{{1000, 1000, -1000, 1000}, {1000, 1000, -1000, 1000, -1000}, {1500, 0}};
  for (std::uint32_t i = 0; i < 3; ++i) {
    const std::uint32_t base = 20 + 5 * i;
    objects.push_back({object(base + 3), 0x00120048,
                       {TestProperty::f32(prop::inkWidth, 60.0f), TestProperty::f32(prop::inkHeight, 60.0f),
                        TestProperty::u32(prop::inkColor, 0x00802020)}});
    TestProperty path{prop::inkPath, inkPath(xs[i], ys[i]), {}, {}, false};
    objects.push_back({object(base + 2), jcid::inkStrokeNode,
                       {path, TestProperty::ids(prop::inkStrokeProperties, {object(base + 3)})}});
    objects.push_back({object(base + 1), jcid::inkDataNode, {TestProperty::ids(prop::inkStrokes, {object(base + 2)})}});
    int left = xs[i][0], right = left;
    for (std::size_t k = 1; k < xs[i].size(); ++k) right += xs[i][k];
    objects.push_back({object(base), jcid::inkContainer,
                       {TestProperty::ids(prop::inkData, {object(base + 1)}),
                        TestProperty::f32(prop::embeddedInkStartX, static_cast<float>(left) / 1270.0f),
                        TestProperty::f32(prop::embeddedInkStartY, 1000.0f / 1270.0f),
                        TestProperty::f32(prop::embeddedInkWidth, static_cast<float>(right - left) / 1270.0f),
                        TestProperty::f32(prop::embeddedInkHeight, 1000.0f / 1270.0f)}});
    inks.push_back(object(base));
  }
  // Five runs: ink, a blank, ink, a line break, ink (the objects' places
  // hold a field mark each).
  std::vector<std::uint8_t> ends;
  for (std::uint32_t end : {1u, 2u, 3u, 4u})
    for (int b = 0; b < 4; ++b) ends.push_back(static_cast<std::uint8_t>(end >> (8 * b)));
  objects.push_back({object(6), jcid::richTextNode,
                     {TestProperty::text(prop::richEditTextUnicode, u"\uFDEF \uFDEF\v\uFDEF"),
                      TestProperty{prop::textRunIndex, ends, {}, {}, false},
                      TestProperty::ids(prop::textRunFormatting, {object(4), object(5), object(4), object(5), object(4)}),
                      TestProperty::ids(prop::textRunDataObject, inks),
                      TestProperty::ids(prop::paragraphStyle, {object(1)})}});
  objects.push_back(element(7, {object(6)}));
  addPage(objects, {object(3), object(7)});
  StoreBuilder builder;
  return builder.section(objects, object(1000), u"Handwriting");
}

// The format notes name no property of a picture for its printed document:
// the reader takes it from whichever reference names an XPS container.
inline constexpr std::uint32_t kPrintedDocumentReference = 0x20003FF0;

// A page "Printout" holding the two pages of a printed document: two
// pictures (5 by 3.75 inches) of one outline element, each with a picture
// OneNote made of its page and a reference to the one XPS file of the
// document. Without the XPS bytes the XPS file is named but not stored.
inline std::vector<std::uint8_t> printoutSection(const std::vector<std::uint8_t>& xps) {
  using namespace hand_made;
  // A grey picture of 4 by 3 pixels.
  const std::vector<std::uint8_t> png{
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x02, 0x00, 0x00, 0x00, 0x3b, 0x96, 0x39, 0x91, 0x00, 0x00, 0x00,
      0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x38, 0x80, 0x04, 0x18, 0x70, 0x72, 0x00, 0x0e, 0xc5, 0x1b,
      0x01, 0x1f, 0x7b, 0x18, 0xb5, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  const Guid pictureData = testGuid(40), printedData = testGuid(41);
  StoreBuilder builder;
  builder.fileData.push_back({pictureData, png});
  if (!xps.empty()) builder.fileData.push_back({printedData, xps});
  auto reference = [](const Guid& guid) { return "<ifndf>{" + guid.toString() + "}"; };
  std::vector<TestObject> objects{style(1, u"Calibri", 22)};
  objects.push_back(paragraph(2, u"The printed report:", 1));
  objects.push_back(element(3, {object(2)}));
  objects.push_back({object(10), 0x00080039, {}, {}, reference(pictureData), ".png"});
  objects.push_back({object(11), jcid::xpsContainer, {}, {}, reference(printedData), ".xps"});
  for (std::uint32_t page = 0; page < 2; ++page) {
    objects.push_back({object(20 + page), jcid::imageNode,
                       {TestProperty::ids(prop::pictureContainer, {object(10)}),
                        TestProperty::ids(kPrintedDocumentReference, {object(11)}),
                        TestProperty::text(prop::imageFilename, u"Quarterly report.xps"),
                        TestProperty::f32(prop::layoutMaxWidth, 10.0f), TestProperty::f32(prop::layoutMaxHeight, 7.5f)}});
  }
  objects.push_back(element(4, {object(20), object(21)}));
  addPage(objects, {object(3), object(4)});
  return builder.section(objects, object(1000), u"Printout");
}

}  // namespace quillet::onenote_reader::test_support
