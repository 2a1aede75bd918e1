// The element union, pen elements, points, properties and path shapes:
// reading, writing byte for byte, equality and the union's errors.

#include <quillet_api/models/element/pad_element.h>
#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <limits>

namespace quillet {
namespace {

// Cases build records from JSON text or in memory, then check them through getters, written text,
// hashes or string forms. Comparing written text exactly pins key order and number format as well
// as values. Elements, properties, paints and shapes are unions whose kind the "type" key picks.
// The records behave as immutable values: a with-call returns a changed copy, and tests compare
// that copy with its source. Input that cannot be read, and numbers JSON cannot hold, are expected
// to throw.
std::string roundTrip(const std::string& text) { return PadElement::fromJsonText(text).toJsonText(); }

TEST(PadElementTest, PenElementRoundTripsByteForByte) {
  // The text is already in the form the writer gives: keys in field order, "type" last, whole
  // numbers with ".0". The keys of "extra" stand as b before a, so a writer that sorted them would
  // fail here. The tint 4294967295 is beyond a signed 32-bit integer, so colors need a wider or
  // unsigned type.
  const std::string text =
      R"({"rotation":90.0,"shear":0.5,"collection":"group","id":"abc","zoom":2.5,"combineId":"tool-1",)"
      R"("points":[{"x":1.0,"y":2.0,"pressure":0.5},{"x":-3.25,"y":1e+300,"pressure":1.0}],)"
      R"("property":{"strokeWidth":3.0,"thinning":0.4,"paint":{"color":4294901760,"blur":0.0,"type":"solid"},)"
      R"("fillPaint":{"source":"QLET/images/a.png","tint":4294967295,"scale":0.25,"blur":1.5,"type":"image"},)"
      R"("smoothing":0.5,"streamline":0.3,"type":"pen"},"extra":{"b":[1,{"c":null}],"a":"x"},"type":"pen"})";
  EXPECT_EQ(roundTrip(text), text);
}

TEST(PadElementTest, MinimalPenElementGetsDefaultsAndWritesEveryKeyInOrder) {
  auto element = PadElement::fromJsonText(R"({"type": "pen"})");
  const auto* pen = element.as<PenElement>();
  ASSERT_NE(pen, nullptr);
  ASSERT_TRUE(pen->id().has_value());
  // The id differs on each read, so the test can fix only its length here and splices the actual
  // id into the expected text below.
  EXPECT_EQ(pen->id()->size(), 36);
  EXPECT_FALSE(pen->zoom());
  EXPECT_FALSE(pen->combineId());
  EXPECT_TRUE(pen->points().empty());
  EXPECT_EQ(pen->property(), PenProperty());
  EXPECT_EQ(
      element.toJsonText(),
      R"({"rotation":0.0,"shear":0.0,"collection":"","id":")" + pen->id()->toStdString() +
          R"(","zoom":null,"combineId":null,"points":[],"property":{"strokeWidth":5.0,"thinning":0.4,)"
          R"("paint":{"color":4278190080,"blur":0.0,"type":"solid"},"fillPaint":{"color":0,"blur":0.0,"type":"solid"},)"
          R"("smoothing":0.5,"streamline":0.3,"type":"pen"},"extra":{},"type":"pen"})");
}

TEST(PadElementTest, CommonKeysReadWithDefaultsAndUnknownKeysDropped) {
  // A null collection counts as missing and gives the empty default, while the integer 90 is taken
  // as a double.
  auto e = PadElement::fromJsonText(R"({"type":"pen","rotation":90,"collection":null,"color":5})");
  EXPECT_EQ(e.rotation(), 90.0);
  EXPECT_EQ(e.collection(), "");
  // Unknown keys are dropped, integers come back as floats.
  EXPECT_EQ(e.toJsonText().find(R"("color":5)"), std::string::npos);
  // The id is made up on reading, so the test looks for fragments instead of comparing the whole
  // text.
  EXPECT_NE(e.toJsonText().find(R"("rotation":90.0)"), std::string::npos);
}

// A key given twice keeps its last value, in the record's fields, its union
// kind and the maps it keeps, alike.
TEST(PadElementTest, AKeyGivenTwiceKeepsItsLastValue) {
  // The second "type" turns the pen into a text element, which is why the input carries an area
  // and a position. Within the nested position x goes from 1 to 2, giving (2, 0), and the repeat
  // in "extra" leaves 2 for k.
  const auto e = PadElement::fromJsonText(
      R"({"type":"pen","rotation":1,"position":{"x":1,"x":2,"y":0},"extra":{"k":1,"k":2},"rotation":2,)"
      R"("area":{"paragraph":{}},"type":"text"})");
  ASSERT_TRUE(e.is<TextElement>());
  EXPECT_EQ(e.rotation(), 2.0);
  EXPECT_EQ(e.as<TextElement>()->position(), QPointF(2, 0));
  EXPECT_EQ(e.extra().find("k")->toInteger(), 2);
}

TEST(PadElementTest, MissingOrEmptyIdsAreMadeUpAnewEachTime) {
  const std::string noId = R"({"type":"pen"})";
  EXPECT_NE(PadElement::fromJsonText(noId).id(), PadElement::fromJsonText(noId).id());
  EXPECT_TRUE(PadElement::fromJsonText(R"({"type":"pen","id":""})").id().has_value());
  // Only the empty string is replaced; a single space is kept, so ids are not trimmed.
  EXPECT_EQ(*PadElement::fromJsonText(R"({"type":"pen","id":" "})").id(), " ");
  // An element built in memory may lack an id; it is written as null.
  PadElement built = PenElement();
  EXPECT_NE(built.toJsonText().find(R"("id":null)"), std::string::npos);
  // Ids are filled in by reading, not by construction, so an element built without one does not
  // come back equal in its id.
  EXPECT_TRUE(PadElement::fromJsonText(built.toJsonText()).id().has_value());
}

TEST(PadElementTest, UnionErrorsNameTheUnionAndTheValue) {
  struct Case {
    const char* json;
    const char* message;
  };
  // The kind is matched with regard to case, so "Pen" is unknown. A missing type and a null one
  // give the same message, and a number is shown by its JSON text.
  for (auto [json, message] : {Case{R"({"type":"Pen"})", R"(Invalid union type "Pen"!)"},
                               Case{R"({"points":[]})", R"(Invalid union type "null"!)"},
                               Case{R"({"type":null})", R"(Invalid union type "null"!)"},
                               Case{R"({"type":5})", R"(Invalid union type "5"!)"}}) {
    try {
      PadElement::fromJsonText(json);
      // Reached only when the read did not throw; the text tells which case it was.
      ADD_FAILURE() << json;
    } catch (const JsonUnionError& e) {
      EXPECT_EQ(e.message(), message);
      EXPECT_EQ(e.className(), "PadElement");
      EXPECT_EQ(e.key(), "type");
    }
  }
}

TEST(PadElementTest, ValuesOfTheWrongKindFailTheWholeRead) {
  // Each text breaks one thing, and a fault deep inside a point or paint fails the element instead
  // of falling back to a default. A point must have both x and y, and null does not stand in for
  // y, whereas pressure may be left out but not be a string. An image paint with nothing but its
  // type fails too, as it has required data.
  for (const char* json : {
           R"({"type":"pen","rotation":"90"})",
           R"({"type":"pen","collection":1})",
           R"({"type":"pen","extra":[]})",
           R"({"type":"pen","id":7})",
           R"({"type":"pen","zoom":"2"})",
           R"({"type":"pen","combineId":1})",
           R"({"type":"pen","points":{}})",
           R"({"type":"pen","points":[1]})",
           R"({"type":"pen","points":[{"x":1}]})",
           R"({"type":"pen","points":[{"x":1,"y":null}]})",
           R"({"type":"pen","points":[{"x":1,"y":2,"pressure":"hard"}]})",
           R"({"type":"pen","property":[]})",
           R"({"type":"pen","property":{"paint":{"type":"plaid"}}})",
           R"({"type":"pen","property":{"paint":{"type":"image"}}})",
           "[]",
       })
    EXPECT_THROW(PadElement::fromJsonText(json), JsonReadError) << json;
}

TEST(PadElementTest, ExtraComparesDeeplyWithoutRegardToOrder) {
  // Both ids are given, since made-up ones would differ and hide what "extra" contributes.
  auto a = PadElement::fromJsonText(R"({"type":"pen","id":"1","extra":{"a":1,"b":{"x":[1,2],"y":true}}})");
  auto b = PadElement::fromJsonText(R"({"type":"pen","id":"1","extra":{"b":{"y":true,"x":[1,2]},"a":1}})");
  EXPECT_EQ(a, b);
  // Equal values must hash alike, so the hash of a map cannot depend on the order of its keys.
  EXPECT_EQ(a.hash(), b.hash());
  // Only object keys are free of order: [2,1] is a different array from [1,2].
  EXPECT_NE(a, PadElement::fromJsonText(R"({"type":"pen","id":"1","extra":{"a":1,"b":{"x":[2,1],"y":true}}})"));
}

TEST(PenElementTest, EqualityCoversEveryPointInOrder) {
  const List<PathPoint> points{PathPoint(0, 0), PathPoint(10, 5, 0.5)};
  const PenElement pen({.id = QString("p"), .points = points});
  EXPECT_EQ(pen, PenElement({.id = QString("p"), .points = points}));
  // Only the second point's pressure changes, 0.5 to 0.6, so comparing coordinates alone would
  // miss it.
  EXPECT_NE(pen, pen.withPoints({PathPoint(0, 0), PathPoint(10, 5, 0.6)}));
  EXPECT_NE(pen, pen.withPoints({PathPoint(10, 5, 0.5), PathPoint(0, 0)}));
  // 0.0 equals -0.0, and a NaN equals the same NaN.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(pen.withPoints({PathPoint(0.0, nan)}), pen.withPoints({PathPoint(-0.0, nan)}));
  // 0.0 and -0.0 have different bits, so hashing the raw bits would break the rule that equal
  // values have equal hashes.
  EXPECT_EQ(pen.withPoints({PathPoint(0.0, nan)}).hash(), pen.withPoints({PathPoint(-0.0, nan)}).hash());
}

TEST(PenElementTest, CopyWithReplacesOnlyWhatItNames) {
  // All the optional fields are set, so a copy that dropped one would show below.
  const PenElement pen({.id = QString("p"), .zoom = 2.0, .combineId = QString("c"), .points = {PathPoint(1, 1)}});
  const auto longer = pen.withPoints(pen.points().appended(PathPoint(2, 2)));
  EXPECT_EQ(longer.points().size(), 2u);
  EXPECT_EQ(longer.id(), pen.id());
  EXPECT_EQ(longer.zoom(), pen.zoom());
  EXPECT_EQ(longer.combineId(), pen.combineId());
  EXPECT_EQ(longer.property(), pen.property());
  EXPECT_EQ(pen.points().size(), 1u) << "the original stays as it was";
  // Passing nullopt clears the field; it does not mean "leave as it is".
  EXPECT_FALSE(pen.withZoom(std::nullopt).zoom());
  // The union's copy-with keeps the kind and its own fields.
  const PadElement moved = PadElement(pen).withCollection("c1");
  ASSERT_TRUE(moved.is<PenElement>());
  EXPECT_EQ(moved.collection(), "c1");
  EXPECT_EQ(moved.as<PenElement>()->points(), pen.points());
}

TEST(PenElementTest, StringFormFollowsTheFieldOrder) {
  // An empty collection prints as nothing while a missing id prints as null, so the two can be
  // told apart.
  EXPECT_EQ(PenElement().toString(),
            "PadElement.pen(rotation: 0.0, shear: 0.0, collection: , id: null, zoom: null, combineId: null, "
            "points: [], property: Property.pen(strokeWidth: 5.0, thinning: 0.4, "
            "paint: ElementPaint.solid(color: 4278190080, blur: 0.0), "
            "fillPaint: ElementPaint.solid(color: 0, blur: 0.0), smoothing: 0.5, streamline: 0.3), extra: {})");
  EXPECT_EQ(PolygonPoint(1, 2, std::nullopt, SimplePoint(3, 4)).toString(),
            "PolygonPoint(x: 1.0, y: 2.0, handleIn: null, handleOut: SimplePoint(x: 3.0, y: 4.0))");
  // A kind without fields still prints its parentheses.
  EXPECT_EQ(PathShape(LineShape()).toString(), "PathShape.line()");
}

TEST(PenElementTest, WritingANonFiniteNumberFailsInsteadOfWritingNull) {
  // JSON has no literal for infinity or NaN. Zoom may be null, so writing null would read back as
  // "no zoom" and lose the value unnoticed.
  const PenElement pen({.zoom = std::numeric_limits<double>::infinity()});
  EXPECT_THROW(pen.toJsonText(), JsonWriteError);
  // The check reaches numbers nested in lists, here the x of a point.
  EXPECT_THROW(PenElement({.points = {PathPoint(std::nan(""), 0)}}).toJsonText(), JsonWriteError);
}

TEST(PointTest, ReadsIntegersAsFloatsAndDefaultsPressure) {
  auto p = PathPoint::fromJsonText(R"({"x": 1, "y": 2})");
  EXPECT_EQ(p, PathPoint(1, 2, 1));
  EXPECT_EQ(p.toJsonText(), R"({"x":1.0,"y":2.0,"pressure":1.0})");
  // A null pressure takes the default of 1.0, just as a missing one does.
  EXPECT_EQ(PathPoint::fromJsonText(R"({"x": 1.0, "y": 2.0, "pressure": null})").pressure(), 1.0);
  EXPECT_EQ(PathPoint(3, 4, 0.2).toPoint(), QPointF(3, 4));

  auto q = PolygonPoint::fromJsonText(R"({"x": 1, "y": 2, "handleOut": {"x": 3, "y": 4}})");
  // A handle that was left out is written as an explicit null.
  EXPECT_EQ(q.toJsonText(), R"({"x":1.0,"y":2.0,"handleIn":null,"handleOut":{"x":3.0,"y":4.0}})");
  EXPECT_EQ(q, PolygonPoint(1, 2, std::nullopt, SimplePoint(3, 4)));
  EXPECT_EQ(q.hash(), PolygonPoint(1, 2, std::nullopt, SimplePoint(3, 4)).hash());
  EXPECT_NE(q.withHandleOut(std::nullopt), q);
  EXPECT_THROW(PolygonPoint::fromJsonText(R"({"x": 1, "y": 2, "handleIn": 5})"), JsonTypeError);
  // A handle may be absent, but one that is given must be a whole point: x without y is an error.
  EXPECT_THROW(PolygonPoint::fromJsonText(R"({"x": 1, "y": 2, "handleIn": {"x": 1}})"), JsonTypeError);
}

TEST(PropertyTest, DefaultsAndKeyOrderOfEachKind) {
  // The concrete type reads without a "type" key, since the caller has named the kind, yet still
  // writes it so that the union can read the text back.
  EXPECT_EQ(PenProperty::fromJsonText("{}").toJsonText(),
            R"({"strokeWidth":5.0,"thinning":0.4,"paint":{"color":4278190080,"blur":0.0,"type":"solid"},)"
            R"("fillPaint":{"color":0,"blur":0.0,"type":"solid"},"smoothing":0.5,"streamline":0.3,"type":"pen"})");
  // The shape is the one key given; everything checked below comes from defaults.
  auto shape = ShapeProperty::fromJsonText(R"({"shape": {"type": "line"}})");
  EXPECT_TRUE(shape.shape().is<LineShape>());
  EXPECT_EQ(shape.strokeWidth(), 5.0);
  EXPECT_EQ(shape.paint(), ElementPaint::opaqueBlack());
  EXPECT_EQ(shape.strokeStyle(), StrokeStyle::solid);
  EXPECT_EQ(shape.dashMultiplier(), 1.0);
  EXPECT_EQ(shape.toJsonText(),
            R"({"strokeWidth":5.0,"shape":{"type":"line"},"paint":{"color":4278190080,"blur":0.0,"type":"solid"},)"
            R"("strokeStyle":"solid","dashMultiplier":1.0,"gapMultiplier":1.0,"type":"shape"})");
  EXPECT_EQ(PolygonProperty::fromJsonText(R"({"strokeWidth": 3})").strokeWidth(), 3.0);
  EXPECT_EQ(PenProperty::fromJsonText(R"({"paint": null})").paint(), ElementPaint::opaqueBlack());
  // The two paints have different defaults, so setting the fill to the stroke's default makes the
  // properties unequal.
  EXPECT_NE(PenProperty(), PenProperty({.fillPaint = ElementPaint::opaqueBlack()}));
  EXPECT_EQ(toString(StrokeStyle::dotted), "StrokeStyle.dotted");
}

TEST(PropertyTest, ShapeAndStrokeStyleErrors) {
  // The shape has no default: missing, null and a bare kind name all fail.
  EXPECT_THROW(ShapeProperty::fromJsonText("{}"), JsonTypeError);
  EXPECT_THROW(ShapeProperty::fromJsonText(R"({"shape": null})"), JsonTypeError);
  EXPECT_THROW(ShapeProperty::fromJsonText(R"({"shape": "line"})"), JsonTypeError);
  try {
    // An unknown stroke style raises an argument error listing the supported values, not a union
    // error, as it is an enum and not a union kind.
    ShapeProperty::fromJsonText(R"({"shape": {"type": "line"}, "strokeStyle": "dashed"})");
    ADD_FAILURE();
  } catch (const JsonArgumentError& e) {
    EXPECT_STREQ(e.what(), "`dashed` is not one of the supported values: solid, dotted");
  }
}

TEST(PathShapeTest, KindsReadWriteAndCompare) {
  EXPECT_EQ(
      PathShape::fromJsonText(R"({"type": "rectangle"})").toJsonText(),
      R"({"fillPaint":{"color":0,"blur":0.0,"type":"solid"},"topLeftCornerRadius":0.0,)"
      R"("topRightCornerRadius":0.0,"bottomLeftCornerRadius":0.0,"bottomRightCornerRadius":0.0,"type":"rectangle"})");
  // A line has no fill, so the given paint is dropped like an unknown key and does not return in
  // the output.
  EXPECT_EQ(PathShape::fromJsonText(R"({"type":"line","fillPaint":{"type":"solid","color":4278190080}})").toJsonText(),
            R"({"type":"line"})");
  try {
    PathShape::fromJsonText(R"({"type": "ellipse"})");
    ADD_FAILURE();
  } catch (const JsonUnionError& e) {
    EXPECT_EQ(e.className(), "PathShape");
    EXPECT_EQ(e.message(), R"(Invalid union type "ellipse"!)");
  }
  EXPECT_EQ(PathShape(LineShape()), PathShape(LineShape()));
  EXPECT_EQ(PathShape(LineShape()).hash(), PathShape(LineShape()).hash());
  EXPECT_EQ(PathShape(CircleShape()), PathShape(CircleShape()));
  // The kind takes part in equality, so two shapes left at their defaults still differ.
  EXPECT_NE(PathShape(CircleShape()), PathShape(TriangleShape()));
  EXPECT_EQ(PathShape::defaultShapes().size(), 4u);
}

TEST(SourcesTest, ElementsListTheirPaintsSourcesInOrder) {
  const ElementPaint image = ImageElementPaint({.source = QString("QLET/images/a.png")});
  // An empty source is deliberately used: it must be listed, not skipped.
  const ElementPaint svg = SvgElementPaint({.source = QString("")});
  const PadElement pen = PenElement({.property = PenProperty({.paint = image, .fillPaint = svg})});
  EXPECT_EQ(pen.sources(), (List<QString>{"QLET/images/a.png", ""}));
  // The default paints are solid and have no source to list.
  EXPECT_TRUE(PadElement(PenElement()).sources().empty());
  const Property shape = ShapeProperty({.shape = CircleShape({.fillPaint = image}), .paint = svg});
  // The property's own paint comes before the shape's fill, although the shape is written before
  // the paint in JSON.
  EXPECT_EQ(shape.sources(), (List<QString>{"", "QLET/images/a.png"}));
}

}  // namespace
}  // namespace quillet
