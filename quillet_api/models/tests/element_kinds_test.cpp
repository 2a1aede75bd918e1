// The element kinds besides pen strokes: every kind written back byte for
// byte, its keys in order, its defaults, its read errors and its sources.

#include <quillet_api/models/element/label_element.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/element/sourced_element.h>
#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {

// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// PadElement. Inside the unnamed namespace below it would not be found, and failed comparisons
// would not print the readable form.
void PrintTo(const PadElement& element, std::ostream* os) { *os << element.toString().toStdString(); }

namespace {

// Pairs the name expected from typeValue() with the text that the element must reproduce exactly.
struct KindCase {
  const char* kind;
  std::string json;
};

// One object of each kind, as the writer writes it, with most fields away
// from their defaults.
const std::vector<KindCase>& representatives() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. The text has to keep the writer's exact form: doubles with a fraction (100.0), integers
  // without one ("page":2), absent values as null and the keys in writing order. A
  // harmless-looking reformatting breaks the byte comparison.
  static const std::vector<KindCase> cases = {
      {"text",
       R"({"rotation":30.0,"shear":0.25,"collection":"c","id":"t1","position":{"x":10.0,"y":-2.5},"scale":1.5,)"
       R"("styleSheet":{"name":"Notes","item":{"fontFamily":"Inter","fontFamilyFallback":["Noto"],"spanProperties":{},)"
       R"("paragraphProperties":{}}},"area":{"areaProperty":{"alignment":"center"},"paragraph":{"property":)"
       R"({"name":"p","type":"named"},"textSpans":[{"text":"Hi\n","property":{"type":"undefined"},"type":"text"},)"
       R"({"text":"x^2","property":{"name":"m","type":"named"},"type":"math"}]}},"constraint":{"size":300.0,)"
       R"("length":0.0,"includeArea":false},"foreground":4278190335,"extra":{"k":[1,2]},"type":"text"})"},
      {"markdown",
       R"({"rotation":0.0,"shear":0.0,"collection":"","id":"m1","position":{"x":0.0,"y":0.0},"scale":1.0,)"
       R"("styleSheet":null,"areaProperty":{"alignment":"bottom"},"text":"# Title\n*x*","constraint":{"size":1000.0,)"
       R"("length":50.0,"includeArea":true},"foreground":4278190080,"extra":{},"type":"markdown"})"},
      {"image",
       R"({"rotation":45.0,"shear":0.0,"collection":"","id":"i1","position":{"x":1.0,"y":2.0},"constraints":)"
       R"({"scaleX":2.0,"scaleY":3.0,"type":"scaled"},"source":"QLET/images/a.png","width":100.0,"height":50.0,)"
       R"("extra":{},"type":"image"})"},
      {"pdf", R"({"rotation":0.0,"shear":0.0,"collection":"","id":"p1","position":{"x":0.0,"y":0.0},"constraints":)"
              R"({"height":30.0,"width":40.0,"type":"fixed"},"source":"QLET/docs/a.pdf","page":2,"width":793.7,)"
              R"("height":1122.5,"invert":true,"background":4294967295,"extra":{},"type":"pdf"})"},
      {"svg", R"({"rotation":0.0,"shear":0.0,"collection":"","id":"s1","position":{"x":0.0,"y":0.0},"constraints":)"
              R"({"height":0.0,"width":20.0,"aspectRatio":1.5,"includeArea":false,"type":"dynamic"},)"
              R"("source":"data:image/svg+xml;base64,PHN2Zy8+","width":10.0,"height":10.0,"extra":{},"type":"svg"})"},
      {"shape",
       R"({"rotation":0.0,"shear":0.0,"collection":"","id":"sh","firstPosition":{"x":0.0,"y":0.0},)"
       R"("secondPosition":{"x":10.0,"y":20.0},"property":{"strokeWidth":2.0,"shape":{"fillPaint":{"color":4294901760,)"
       R"("blur":0.0,"type":"solid"},"type":"triangle"},"paint":{"color":4278190080,"blur":0.0,"type":"solid"},)"
       R"("strokeStyle":"dotted","dashMultiplier":2.0,"gapMultiplier":0.5,"type":"shape"},"extra":{},"type":"shape"})"},
      {"table",
       R"({"rotation":0.0,"shear":0.0,"collection":"","id":"tb","firstPosition":{"x":0.0,"y":0.0},)"
       R"("secondPosition":{"x":100.0,"y":90.0},"rows":2,"columns":3,"border":{"width":1.0,"color":4278190080,)"
       R"("strokeStyle":"solid","dashMultiplier":1.0,"gapMultiplier":1.0},"rowSizes":[1.0,2.5],"columnSizes":[],)"
       R"("horizontalBorders":[{"width":2.0,"color":4294901760,"strokeStyle":"dotted","dashMultiplier":1.0,)"
       R"("gapMultiplier":3.0}],"verticalBorders":[],"cells":[{"fillColor":0},{"fillColor":4278255360}],)"
       R"("fillColor":16777215,"extra":{},"type":"table"})"},
      {"texture",
       R"({"rotation":0.0,"shear":0.0,"collection":"","id":"tx","texture":{"boxWidth":40.0,"boxHeight":40.0,)"
       R"("boxXCount":1,"boxYCount":2,"boxXSpace":0.0,"boxYSpace":0.0,"boxXColor":4288585374,"boxYColor":4294967295,)"
       R"("boxColor":4294967295,"boxXStroke":5.0,"boxYStroke":35.0},"firstPosition":{"x":0.0,"y":0.0},)"
       R"("secondPosition":{"x":200.0,"y":100.0},"extra":{},"type":"texture"})"},
      {"polygon",
       R"({"rotation":0.0,"shear":0.0,"collection":"","id":"pg","points":[{"x":0.0,"y":0.0,"handleIn":null,)"
       R"("handleOut":{"x":1.0,"y":1.0}},{"x":5.0,"y":0.0,"handleIn":null,"handleOut":null}],"extra":{"z":true},)"
       R"("property":{"strokeWidth":5.0,"paint":{"color":4278190080,"blur":0.0,"type":"solid"},"fillPaint":)"
       R"({"color":0,"blur":0.0,"type":"solid"},"type":"polygon"},"type":"polygon"})"},
  };
  return cases;
}

// Collects the keys of the outermost object in the order they stand in the text; keys of nested
// objects are not entered. Each key is copied into a string, so the result does not depend on the
// parsed document, which ends with this function.
std::vector<std::string> topLevelKeys(const std::string& json) {
  const auto document = json::Document::parse(json);
  std::vector<std::string> keys;
  for (json::ObjectCursor cursor(document.root()); cursor.next();) keys.emplace_back(cursor.key());
  return keys;
}

PadElement read(const std::string& json) { return PadElement::fromJsonText(json); }

// Four properties are held for each kind: the type name, the exact bytes, equality after a second
// read, and an equal hash for equal elements, without which hashed containers would miss them.
TEST(ElementKindsTest, EveryKindRoundTripsByteForByte) {
  for (const auto& c : representatives()) {
    const auto element = read(c.json);
    EXPECT_EQ(element.typeValue(), c.kind);
    EXPECT_EQ(element.toJsonText(), c.json) << c.kind;
    EXPECT_EQ(read(element.toJsonText()), element) << c.kind;
    EXPECT_EQ(read(element.toJsonText()).hash(), element.hash()) << c.kind;
  }
}

TEST(ElementKindsTest, KeysComeInTheOrderOfEachKind) {
  // These four open the output of all nine kinds, ahead of the kind's own fields.
  const std::vector<std::string> common{"rotation", "shear", "collection", "id"};
  // Puts the common keys first, then the kind's own, then extra and type. For an image that makes
  // 4 + 5 + 2 = 11 keys. With extraLast false, extra is not appended, because the caller has
  // already placed it among its own keys.
  const auto keys = [&](std::initializer_list<const char*> own, bool extraLast = true) {
    auto out = common;
    out.insert(out.end(), own.begin(), own.end());
    if (extraLast) out.emplace_back("extra");
    out.emplace_back("type");
    return out;
  };
  // Polygon is the exception to the usual order: its extra stands between points and property, so
  // it passes false.
  const std::vector<std::pair<const char*, std::vector<std::string>>> expected = {
      {"text", keys({"position", "scale", "styleSheet", "area", "constraint", "foreground"})},
      {"markdown", keys({"position", "scale", "styleSheet", "areaProperty", "text", "constraint", "foreground"})},
      {"image", keys({"position", "constraints", "source", "width", "height"})},
      {"pdf", keys({"position", "constraints", "source", "page", "width", "height", "invert", "background"})},
      {"svg", keys({"position", "constraints", "source", "width", "height"})},
      {"shape", keys({"firstPosition", "secondPosition", "property"})},
      {"table", keys({"firstPosition", "secondPosition", "rows", "columns", "border", "rowSizes", "columnSizes",
                      "horizontalBorders", "verticalBorders", "cells", "fillColor"})},
      {"texture", keys({"texture", "firstPosition", "secondPosition"})},
      {"polygon", keys({"points", "extra", "property"}, false)},
  };
  for (const auto& [kind, want] : expected) {
    // The keys of a minimal object's output, which writes every field.
    std::string minimal = std::string(R"({"type":")") + kind + R"(")";
    // Adds the keys without which a kind cannot be read: the area of a text, the text of a
    // markdown, and the source, width and height of the three sourced kinds. Shape, table, texture
    // and polygon need nothing beyond the type. A new required key has to be added here as well.
    if (std::string(kind) == "text") minimal += R"(,"area":{"paragraph":{}})";
    if (std::string(kind) == "markdown") minimal += R"(,"text":"")";
    if (std::string(kind) == "image" || std::string(kind) == "pdf" || std::string(kind) == "svg")
      minimal += R"(,"source":"a","width":1,"height":1)";
    minimal += "}";
    EXPECT_EQ(topLevelKeys(read(minimal).toJsonText()), want) << kind;
  }
}

TEST(ElementKindsTest, MinimalTextElementGetsItsDefaults) {
  const auto element = read(R"({"type":"text","area":{"paragraph":{}}})");
  const auto* text = element.as<TextElement>();
  // Fatal, since as() gives a null pointer for another kind and all the checks below go through
  // it.
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->position(), QPointF(0, 0));
  EXPECT_EQ(text->scale(), 1.0);
  EXPECT_FALSE(text->styleSheet());
  EXPECT_EQ(text->area(), TextArea({.paragraph = TextParagraph()}));
  EXPECT_EQ(text->constraint(), ElementConstraint(1000, 0, true));
  EXPECT_EQ(text->foreground(), SRGBColor(0xFF000000));
  EXPECT_EQ(text->rotation(), 0.0);
  EXPECT_EQ(text->collection(), "");
  // The input has no id, yet the element has one after reading.
  EXPECT_TRUE(text->id());
  // Without a style sheet it writes null, which reads back as none.
  EXPECT_NE(element.toJsonText().find(R"("styleSheet":null)"), std::string::npos);
  // The written text spells out the id and all the defaults, so this read no longer relies on any
  // of them being filled in.
  EXPECT_EQ(read(element.toJsonText()), element);
}

TEST(ElementKindsTest, LabelConstraintsAndForeground) {
  // The extra text is spliced in after the area, so it has to bring its own leading comma. The
  // element is a temporary, but the lambda returns the constraint by value, and the copy is made
  // before the element is destroyed.
  const auto constraint = [](const std::string& extra) {
    return read(R"({"type":"text","area":{"paragraph":{}})" + extra + "}").as<TextElement>()->constraint();
  };
  // Null and an empty object mean different things. Null stands for the whole label default with a
  // size of 1000, while an object that is present fills each missing field by itself, which makes
  // the size 0.
  EXPECT_EQ(constraint(R"(,"constraint":null)"), ElementConstraint(1000, 0, true));
  EXPECT_EQ(constraint(R"(,"constraint":{})"), ElementConstraint(0, 0, true));
  EXPECT_EQ(constraint(R"(,"constraint":{"size":300})"), ElementConstraint(300, 0, true));
  EXPECT_EQ(ElementConstraint(1, 2, false).toString(), "ElementConstraint(size: 1.0, length: 2.0, includeArea: false)");
  // A colour may arrive as a double with a zero fraction, just like the integers of the other
  // records.
  EXPECT_EQ(read(R"({"type":"markdown","text":"","foreground":4278190080.0})").as<MarkdownElement>()->foreground(),
            SRGBColor(0xFF000000));
  // Without an areaProperty, the text sits at the top of its area.
  const auto markdown = read(R"({"type":"markdown","text":""})");
  EXPECT_EQ(markdown.as<MarkdownElement>()->areaProperty().alignment(), VerticalAlignment::top);
}

TEST(ElementKindsTest, UnreadableElements) {
  // The cases mix required keys left out, values of the wrong kind and one unknown constraint
  // type. A style sheet may be absent, but once present it needs both a name and an item object;
  // likewise fixed constraints need both height and width.
  for (const char* json : {
           R"({"type":"text"})",
           R"({"type":"text","area":{"paragraph":{}},"foreground":"black"})",
           R"({"type":"text","area":{"paragraph":{}},"constraint":{"includeArea":"yes"}})",
           R"({"type":"text","area":{"paragraph":{}},"styleSheet":{"item":{}}})",
           R"({"type":"text","area":{"paragraph":{}},"styleSheet":{"name":1,"item":{}}})",
           R"({"type":"text","area":{"paragraph":{}},"styleSheet":{"name":"a"}})",
           R"({"type":"text","area":{"paragraph":{}},"styleSheet":{"name":"a","item":[]}})",
           R"({"type":"text","area":{"paragraph":{}},"position":[1,2]})",
           R"({"type":"markdown"})",
           R"({"type":"markdown","text":5})",
           R"({"type":"image","width":1,"height":1})",
           R"({"type":"image","source":"a","height":1})",
           R"({"type":"svg","source":"a","width":1})",
           R"({"type":"pdf","source":"a","width":1,"height":1,"invert":1})",
           R"({"type":"pdf","source":"a","width":1,"height":1,"page":"2"})",
           R"({"type":"image","source":"a","width":1,"height":1,"constraints":{"type":"none"}})",
           R"({"type":"image","source":"a","width":1,"height":1,"constraints":{"type":"fixed","height":10}})",
           R"({"type":"shape","property":{}})",
           R"({"type":"shape","firstPosition":5})",
           R"({"type":"polygon","points":[{"x":1}]})",
           R"({"type":"polygon","points":{}})",
           R"({"type":"texture","texture":[]})",
           R"({"type":"texture","texture":{"boxXCount":"1"}})",
       })
    EXPECT_THROW(read(json), JsonReadError) << json;
}

TEST(ElementKindsTest, ImagePdfAndSvgDefaults) {
  const auto image = read(R"({"type":"image","source":"a.png","width":100,"height":50})");
  // Points into the element held by image, so that element has to be a named variable that
  // outlives the checks.
  const auto* i = image.as<ImageElement>();
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->position(), QPointF(0, 0));
  // A missing constraints key gives scaled constraints with their own defaults, not an absent
  // value. The svg below gets the same.
  EXPECT_EQ(i->constraints(), ElementConstraints(ScaledElementConstraints()));
  EXPECT_EQ(i->width(), 100.0);
  EXPECT_EQ(i->height(), 50.0);
  const auto svg = read(R"({"type":"svg","source":"a.png","width":100,"height":50})");
  EXPECT_EQ(svg.as<SvgElement>()->constraints(), i->constraints());

  const auto pdf = read(R"({"type":"pdf","source":"a.pdf","width":1,"height":1,"page":2.9})");
  // The fraction is cut off, not rounded: 2.9 becomes page 2.
  EXPECT_EQ(pdf.as<PdfElement>()->page(), 2);
  EXPECT_FALSE(pdf.as<PdfElement>()->invert());
  EXPECT_EQ(pdf.as<PdfElement>()->background(), SRGBColor(0));
}

TEST(ElementKindsTest, AbsentConstraintsAreWrittenAsNullAndReadAsScaled) {
  // The id is fixed and the other required fields are set, so that after the round trip only the
  // constraints can account for a difference.
  const ImageElement image({.id = QString("i"), .constraints = std::nullopt, .source = "a", .width = 1, .height = 1});
  const std::string written = PadElement(image).toJsonText();
  EXPECT_NE(written.find(R"("constraints":null)"), std::string::npos);
  const auto back = read(written);
  EXPECT_EQ(back.as<ImageElement>()->constraints(), ElementConstraints(ScaledElementConstraints()));
  // The round trip is not the identity here: an element built without constraints comes back with
  // scaled ones and no longer equals the original. Code that compares a document in memory with
  // its stored form has to allow for this.
  EXPECT_NE(back, PadElement(image));
}

TEST(ElementConstraintsTest, KindsReadWriteAndCompare) {
  EXPECT_EQ(ElementConstraints::fromJsonText(R"({"type":"scaled"})"), ElementConstraints(ScaledElementConstraints()));
  // Each field of the dynamic kind has a default of its own, zero for the numbers and true for
  // includeArea. The fixed kind has none, as the failing case with only a height shows further
  // down.
  EXPECT_EQ(
      ElementConstraints::fromJsonText(R"({"type":"dynamic"})"),
      ElementConstraints(DynamicElementConstraints({.height = 0, .width = 0, .aspectRatio = 0, .includeArea = true})));
  EXPECT_EQ(ElementConstraints::fromJsonText(R"({"type":"fixed","height":10,"width":20})"),
            ElementConstraints(FixedElementConstraints({.height = 10, .width = 20})));
  const ElementConstraints scaled = ScaledElementConstraints({.scaleX = 2, .scaleY = 3});
  // The fields of the kind come before the type, as they do in the elements.
  EXPECT_EQ(scaled.toJsonText(), R"({"scaleX":2.0,"scaleY":3.0,"type":"scaled"})");
  EXPECT_EQ(ElementConstraints::fromJsonText(scaled.toJsonText()), scaled);
  // Constraints of different kinds are unequal whatever numbers they hold.
  EXPECT_NE(ElementConstraints(FixedElementConstraints({.height = 1, .width = 1})),
            ElementConstraints(ScaledElementConstraints()));
  EXPECT_EQ(ElementConstraints(FixedElementConstraints({.height = 1, .width = 2})).toString(),
            "ElementConstraints.fixed(height: 1.0, width: 2.0)");
  // Type names are matched with their case, so "Scaled" is as unknown as any other word. Booleans
  // and numbers given as strings are not converted.
  for (const char* json : {R"({"type":"Scaled"})", R"({"type":"fixed","height":10})",
                           R"({"type":"dynamic","includeArea":"true"})", R"({"type":"scaled","scaleX":"2"})"})
    EXPECT_THROW(ElementConstraints::fromJsonText(json), JsonReadError) << json;
  // Written out instead of EXPECT_THROW because the content of the exception is checked too.
  // ADD_FAILURE covers the case where nothing is thrown; an exception of another type leaves the
  // test body and fails it there.
  try {
    ElementConstraints::fromJsonText("{}");
    ADD_FAILURE();
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.className(), "ElementConstraints");
    EXPECT_EQ(e.message(), R"(Invalid union type "null"!)");
  }
}

TEST(ElementKindsTest, ShapePolygonAndTextureDefaults) {
  const auto shape = read(R"({"type":"shape"})");
  const auto* s = shape.as<ShapeElement>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->firstPosition(), QPointF(0, 0));
  // A shape without a property is a rectangle with the default stroke width of 5.
  EXPECT_EQ(s->property(), ShapeProperty({.shape = RectangleShape()}));
  EXPECT_EQ(s->property().strokeWidth(), 5.0);
  EXPECT_TRUE(s->id());
  const ShapeElement spanned({.id = QString("s"), .firstPosition = QPointF(0, 0), .secondPosition = QPointF(4, 2)});
  // The two corners are ordered. From (0, 0) to (4, 2) and from (4, 2) to (0, 0) span the same
  // rectangle but are different elements. The with methods return changed copies, so spanned
  // itself still holds the first pair.
  EXPECT_NE(spanned, spanned.withFirstPosition(QPointF(4, 2)).withSecondPosition(QPointF(0, 0)));

  const auto polygon = read(R"({"type":"polygon"})");
  EXPECT_TRUE(polygon.as<PolygonElement>()->points().empty());
  EXPECT_EQ(polygon.as<PolygonElement>()->property(), PolygonProperty());
  // Checks the polygon's key order on default output, where extra comes before property.
  EXPECT_NE(polygon.toJsonText().find(R"("points":[],"extra":{},"property":)"), std::string::npos);
  const PolygonElement a({.id = QString("p"), .points = {PolygonPoint(0, 0), PolygonPoint(1, 1)}});
  // The order of the points counts too: the same two points reversed, under the same id, make
  // another polygon.
  EXPECT_NE(a, a.withPoints({PolygonPoint(1, 1), PolygonPoint(0, 0)}));

  const auto texture = read(R"({"type":"texture"})");
  // The texture falls back to the pattern texture when the key is missing.
  EXPECT_EQ(texture.as<TextureElement>()->texture(), SurfaceTexture(PatternTexture()));
  const std::string written = texture.toJsonText();
  const auto at = written.find(R"("texture":{)");
  ASSERT_NE(at, std::string::npos);
  // Looks only at the text from the opening of the texture object to the next closing brace and
  // expects no type key in it. This works because the object holds plain numbers; a nested object
  // would end the slice too early. The element's own type key lies outside the slice.
  EXPECT_EQ(written.substr(at, written.find('}', at) - at).find("type"), std::string::npos);
}

TEST(ElementKindsTest, StringFormsNameTheUnionAndKind) {
  for (const auto& c : representatives()) {
    const QString form = read(c.json).toString();
    // The form starts with the union, then the kind, then the first field, for instance
    // "PadElement.text(rotation: ".
    EXPECT_TRUE(form.startsWith(QStringLiteral("PadElement.%1(rotation: ").arg(QString::fromUtf8(c.kind)))) << c.kind;
  }
}

TEST(ElementKindsTest, LabelElementsSeenAlike) {
  const auto text = read(R"({"type":"text","position":{"x":1.0,"y":2.0},"area":{"paragraph":{"textSpans":[)"
                         R"({"text":"ab","type":"text"},{"text":"cd","type":"math"}]}}})");
  // Gives an empty result for kinds that are not labels, as the shape below shows, so it has to be
  // tested before use.
  const auto label = LabelElement::of(text);
  ASSERT_TRUE(label);
  // The text of a label joins its spans in order without a separator, and math spans count as
  // well: "ab" and "cd" give "abcd".
  EXPECT_EQ(label->text(), "abcd");
  EXPECT_EQ(label->position(), QPointF(1, 2));
  EXPECT_EQ(label->constraint(), ElementConstraint::labelDefault());
  EXPECT_EQ(label->element(), text);
  const auto markdown = LabelElement::of(read(R"({"type":"markdown","text":"**b**"})"));
  ASSERT_TRUE(markdown);
  // For markdown the text is the source as written, with its marks left in.
  EXPECT_EQ(markdown->text(), "**b**");
  EXPECT_EQ(markdown->areaProperty().alignment(), VerticalAlignment::top);
  EXPECT_FALSE(LabelElement::of(read(R"({"type":"shape"})")));

  // The colour of one span tells two text elements apart.
  const auto* t = text.as<TextElement>();
  // The callback edits the fields of the area, and the result is a new element; the original keeps
  // its spans, which the last comparison of this test depends on.
  const auto recoloured = t->modifiedArea([](TextArea::Fields& f) {
    f.paragraph =
        TextParagraph({.textSpans = {TextSpan({.text = "ab", .property = DefinedSpanProperty({.color = SRGBColor(1)})}),
                                     MathTextSpan({.text = "cd"})}});
  });
  // Equal label text does not mean equal elements: the joined string is still "abcd", though one
  // span now has a colour.
  EXPECT_EQ(LabelElement(recoloured).text(), "abcd");
  EXPECT_NE(PadElement(recoloured), text);
}

TEST(ElementKindsTest, SourcesOfEachKind) {
  const auto sources = [](const std::string& json) { return read(json).sources().toVector(); };
  // An empty source is still reported as one entry, so callers cannot take the presence of an
  // entry to mean a usable path.
  EXPECT_EQ(sources(R"({"type":"image","source":"","width":1,"height":1})"), std::vector<QString>{""});
  EXPECT_EQ(sources(R"({"type":"pdf","source":"d.pdf","width":1,"height":1})"), std::vector<QString>{"d.pdf"});
  // All three share one template. Markdown needs the text key, while table and texture read
  // without complaint although it is not one of their fields.
  for (const char* kind : {"markdown", "table", "texture"})
    EXPECT_TRUE(read(std::string(R"({"text":"","type":")") + kind + R"("})").sources().empty()) << kind;
  EXPECT_TRUE(read(R"({"type":"text","area":{"paragraph":{}}})").sources().empty());
  // A shape has no source of its own but passes on those of its paints. The stroke paint comes
  // before the fill, so the result is s and then f, although the fill stands first in the text.
  EXPECT_EQ(sources(R"({"type":"shape","property":{"shape":{"type":"circle","fillPaint":{"type":"svg","source":"f"}},)"
                    R"("paint":{"type":"image","source":"s"},"type":"shape"}})"),
            (std::vector<QString>{"s", "f"}));
  // The stroke paint is left out here and its default contributes no source, so only the fill's
  // remains.
  EXPECT_EQ(sources(R"({"type":"polygon","property":{"fillPaint":{"type":"svg","source":"f"},"type":"polygon"}})"),
            std::vector<QString>{"f"});

  // Kept in a variable because elementSource returns a pointer that is read on a later line.
  const auto svg = read(R"({"type":"svg","source":"x.svg","width":1,"height":1})");
  ASSERT_NE(elementSource(svg), nullptr);
  EXPECT_EQ(*elementSource(svg), "x.svg");
  // A null pointer, not an empty string, marks an element that has no source field.
  EXPECT_EQ(elementSource(read(R"({"type":"shape"})")), nullptr);
}

}  // namespace
}  // namespace quillet
