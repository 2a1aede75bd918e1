// What the record generator makes of each schema feature, checked once here
// rather than through the models that happen to use it.

#include <tools/recgen/tests/every_feature.h>

#include <record_kit/core/errors.h>

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

// The figure has no default, so every sample names one.
Sample blank() { return Sample({.figure = PlainFigure()}); }

TEST(GeneratedRecord, WritesKeysInSchemaOrderWithDefaults) {
  const Sample sample({.name = QStringLiteral("a"), .figure = BoxedFigure({.size = 5})});
  // Absent values as null, whole numbers with a decimal part, a kind's "type"
  // last, the local field not at all.
  EXPECT_EQ(sample.toJsonText(), R"({"n":"a","count":3,"shade":"light","spot":null,"groups":{},)"
                                 R"("figure":{"label":"","size":5.0,"extra":{},"type":"box"},"extra":{}})");
}

TEST(GeneratedRecord, NullReadsAsMissing) {
  const Sample read = Sample::fromJsonText(R"({"n":null,"count":null,"shade":null,"spot":null,"figure":null})");
  EXPECT_EQ(read.name(), QString());
  EXPECT_EQ(read.count(), 3);
  EXPECT_EQ(read.shade(), Shade::light);
  EXPECT_FALSE(read.spot().has_value());
  EXPECT_TRUE(read.figure().is<PlainFigure>());
  EXPECT_TRUE(Sample::fromJsonText("{}").figure().is<PlainFigure>());
}

TEST(GeneratedRecord, RoundTripsNestedContainers) {
  const std::string text =
      R"({"n":"b","count":1,"shade":"dark-grey","spot":{"x":1.0,"y":2.5},"groups":{"g":[1,2],"h":[]},)"
      R"("figure":{"label":"f","size":2.0,"extra":{},"type":"box"},"extra":{"k":[true]}})";
  const Sample read = Sample::fromJsonText(text);
  EXPECT_EQ(read.shade(), Shade::darkGrey);
  ASSERT_TRUE(read.spot().has_value());
  EXPECT_EQ(*read.spot(), Spot(1.0, 2.5));
  EXPECT_EQ(read.toJsonText(), text);
  // Unknown keys are dropped, and a key given twice keeps its last value.
  EXPECT_EQ(Sample::fromJsonText(R"({"other":1,"count":1,"count":2})").toJsonText(), blank().withCount(2).toJsonText());
}

TEST(GeneratedRecord, LocalFieldIsNeitherWrittenNorRead) {
  const Sample sample = blank().withZoom(4.0);
  EXPECT_EQ(sample.toJsonText().find("zoom"), std::string::npos);
  EXPECT_FALSE(Sample::fromJsonText(R"({"zoom":4.0})").zoom().has_value());
}

TEST(GeneratedRecord, IdentityRecordsCompareBySameFieldsOnly) {
  const Sample a = blank().withCount(7);
  const Sample b = blank().withCount(7);
  EXPECT_EQ(a, a);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.sameFields(b));
  EXPECT_FALSE(a.sameFields(b.withCount(8)));
  // Value records compare by their fields.
  EXPECT_EQ(Spot(1.0), Spot(1.0, 2.0));
  EXPECT_EQ(std::hash<Spot>{}(Spot(1.0)), std::hash<Spot>{}(Spot(1.0, 2.0)));
}

TEST(GeneratedUnion, SharedMembersFollowTheKind) {
  const Figure plain = PlainFigure({.label = QStringLiteral("p")});
  const Figure boxed = BoxedFigure({.label = QStringLiteral("p")});
  EXPECT_EQ(plain.label(), QStringLiteral("p"));
  EXPECT_EQ(plain.typeValue(), "plain");
  EXPECT_EQ(boxed.typeValue(), "box");
  const Figure relabelled = boxed.withLabel(QStringLiteral("q"));
  ASSERT_TRUE(relabelled.is<BoxedFigure>());
  EXPECT_EQ(relabelled.label(), QStringLiteral("q"));
  EXPECT_EQ(relabelled.as<BoxedFigure>()->size(), 1.0);
  // Kinds with equal shared fields still differ.
  EXPECT_NE(plain, boxed);
  EXPECT_EQ(plain, Figure(PlainFigure({.label = QStringLiteral("p")})));
  EXPECT_EQ(plain.hash(), Figure(PlainFigure({.label = QStringLiteral("p")})).hash());
  // The string form names the kind, not its "type" value.
  EXPECT_TRUE(boxed.toString().startsWith(QStringLiteral("Figure.boxed(label: ")));
  EXPECT_EQ(Figure::fromJsonText(boxed.toJsonText()), boxed);
}

TEST(GeneratedUnion, ASharedKindReadsEachValueAsWrittenWhateverWasReadBefore) {
  // Equal reads share a copy; a read that differs in any field is its own.
  struct Case {
    const char* text;
    double size;
    const char* label;
    std::size_t extras;
  };
  for (const Case& c : {Case{R"({"size":2.0,"type":"box"})", 2, "", 0}, Case{R"({"size":2.0,"type":"box"})", 2, "", 0},
                        Case{R"({"size":3.0,"type":"box"})", 3, "", 0},
                        Case{R"({"size":3.0,"label":"x","type":"box"})", 3, "x", 0},
                        Case{R"({"size":3.0,"label":"x","extra":{"k":1},"type":"box"})", 3, "x", 1},
                        Case{R"({"size":2.0,"type":"box"})", 2, "", 0}}) {
    const Figure read = Figure::fromJsonText(c.text);
    ASSERT_TRUE(read.is<BoxedFigure>()) << c.text;
    EXPECT_EQ(read.as<BoxedFigure>()->size(), c.size) << c.text;
    EXPECT_EQ(read.label(), QString::fromUtf8(c.label)) << c.text;
    EXPECT_EQ(read.extra().size(), c.extras) << c.text;
  }
}

TEST(GeneratedUnion, UnknownOrMissingTypeNamesTheUnion) {
  for (const char* text : {R"({"type":"round"})", R"({"label":"x"})", R"({"type":3})"}) {
    SCOPED_TRACE(text);
    try {
      Figure::fromJsonText(text);
      FAIL() << "read a figure of no kind";
    } catch (const JsonUnionError& error) {
      EXPECT_EQ(error.className(), "Figure");
      EXPECT_EQ(error.key(), "type");
    }
  }
  try {
    Figure::fromJsonText(R"({"type":"round"})");
  } catch (const JsonUnionError& error) {
    EXPECT_EQ(error.message(), R"(Invalid union type "round"!)");
  }
  EXPECT_THROW(Figure::fromJsonText("[]"), JsonReadError);
}

TEST(GeneratedUnion, UntaggedUnionNeedsNoType) {
  const Wrapper read = Wrapper::fromJsonText(R"({"value":4,"type":"anything"})");
  EXPECT_EQ(read.as<WrappedValue>()->value(), 4);
  EXPECT_EQ(Wrapper(WrappedValue({.value = 4})).toJsonText().find("type"), std::string::npos);
}

TEST(GeneratedRecord, ColoursKeepTheirStoredInteger) {
  const Swatch plain;
  EXPECT_EQ(plain.fill(), SRGBColor(0xFF2196F3));
  EXPECT_EQ(plain.toJsonText(), R"({"fill":4280391411,"outline":null,"palette":[]})");
  const std::string text = R"({"fill":0,"outline":4294967295,"palette":[2164195328,16777215]})";
  const Swatch read = Swatch::fromJsonText(text);
  EXPECT_EQ(read.outline(), SRGBColor(0xFFFFFFFF));
  EXPECT_EQ(read.palette()[0].r(), 0xFFu);
  EXPECT_EQ(read.toJsonText(), text);
  // Equal colours give equal records and hashes; one channel apart, they differ.
  EXPECT_EQ(read, Swatch::fromJsonText(text));
  EXPECT_EQ(std::hash<Swatch>{}(read), std::hash<Swatch>{}(Swatch::fromJsonText(text)));
  EXPECT_NE(read, read.withFill(SRGBColor(1)));
  // A colour number may come as any number; a colour only as an integer.
  EXPECT_EQ(Swatch::fromJsonText(R"({"fill":-1.5})").toJsonText(),
            R"({"fill":4294967295,"outline":null,"palette":[]})");
  try {
    Swatch::fromJsonText(R"({"outline":1.5})");
    FAIL() << "read a fraction as a colour";
  } catch (const JsonTypeError& error) {
    EXPECT_NE(std::string(error.what()).find("\"outline\""), std::string::npos) << error.what();
  }
}

TEST(GeneratedEnum, NamesAndReading) {
  EXPECT_EQ(jsonName(Shade::darkGrey), "dark-grey");
  EXPECT_EQ(toString(Shade::darkGrey), QStringLiteral("Shade.darkGrey"));
  EXPECT_EQ(shadeFromJsonName("dark-grey"), Shade::darkGrey);
  EXPECT_EQ(shadeFromJsonName("darkGrey"), std::nullopt);
  EXPECT_EQ(allShadeValues().size(), 2u);
  EXPECT_THROW(Sample::fromJsonText(R"({"shade":"dim"})"), JsonArgumentError);
}

}  // namespace
}  // namespace quillet
