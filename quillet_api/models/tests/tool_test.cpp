// The tool union and its 25 kinds: byte-exact JSON, defaults, the reader's
// errors, identity equality with the explicit comparisons, and the derived
// category and action flag.

#include <quillet_api/models/tool/tool.h>
#include <quillet_api/models/tests/union_error.h>
#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>
#include <record_kit/json/json_read.h>
#include <record_kit/json/json_write.h>
#include <record_kit/json/json_writer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillet {
namespace {

// Runs tools of every kind through reader and writer and compares the text, then checks the
// behaviour that text cannot show, such as identity and copying. One table supplies a filled-in
// tool per kind and another the shortest input per kind; both are compared with exact output, so
// key order and number format count. Tools that were built or read separately are not equal even
// when their fields are, which is why these tests compare JSON text or call sameFields. The
// strings defined first are building blocks for the expected texts.
const std::string kBlack = R"({"color":4278190080,"blur":0.0,"type":"solid"})";
// Colour 0 has zero alpha as well as zero red, green and blue. It is the default fill of the pen,
// shape and polygon properties.
const std::string kClear = R"({"color":0,"blur":0.0,"type":"solid"})";
// The written form of a default pen property. It has to stay below kBlack and kClear: strings at
// namespace scope in one file are initialised in the order of their definitions, so moving it up
// would append from strings that do not exist yet.
const std::string kPenProperty = R"({"strokeWidth":5.0,"thinning":0.4,"paint":)" + kBlack + R"(,"fillPaint":)" +
                                 kClear + R"(,"smoothing":0.5,"streamline":0.3,"type":"pen"})";
// The padding that an export writes when its options give none.
const std::string kPadding = R"({"top":0.0,"right":0.0,"bottom":0.0,"left":0.0})";

// One row of the table of kinds. The JSON serves both as input and as expected output, so it has
// to contain every key in the writer's order, with numbers in the writer's format.
struct ToolCase {
  std::string json;          // exactly as the writer writes it
  const char* stringPrefix;  // how its string form opens
  // Category and action flag are separate columns because one does not follow from the other: the
  // import tool and the asset tool share the category import, but only the first is an action.
  ToolCategory category;
  bool isAction;
};

// One tool of every kind, in declaration order, with fields away from their
// defaults wherever a kind has fields.
std::vector<ToolCase> everyKind() {
  // Position matters in this list. The ids run from t1 to t25 and are checked against the index,
  // and the import test further down takes its tool from index 2, so a new kind in the middle
  // means renumbering the rows after it.
  return {
      {R"({"name":"Lasso","displayIcon":"gesture","id":"t1","mode":"lasso","hitElementMode":"full",)"
       R"("proportionalResizing":true,"type":"select"})",
       "Tool.select(name: Lasso, displayIcon: gesture, id: t1, mode: SelectMode.lasso", ToolCategory::normal, false},
      {R"({"name":"Pan","displayIcon":"","id":"t2","type":"hand"})", "Tool.hand(name: Pan, displayIcon: , id: t2)",
       ToolCategory::view, false},
      {R"({"name":"","displayIcon":"","id":"t3","elements":[{"rotation":0.0,"shear":0.0,"collection":"","id":"e1",)"
       R"("zoom":null,"combineId":null,"points":[{"x":1.0,"y":2.0,"pressure":0.5}],"property":)" +
           kPenProperty +
           R"(,"extra":{},"type":"pen"}],"areas":[{"name":"A/B","width":10.0,"height":20.0,)"
           R"("position":{"x":1.0,"y":-2.5},"isInitial":true,"color":4278190335}],)"
           R"("assets":{"QLET/images/b.png":"AAEC","QLET/images/a.png":""},"type":"import"})",
       "Tool.import(name: , displayIcon: , id: t3, elements: [PadElement.pen(", ToolCategory::import, true},
      {R"({"name":"","displayIcon":"","id":"t4","type":"undo"})", "Tool.undo(", ToolCategory::action, true},
      {R"({"name":"","displayIcon":"","id":"t5","type":"redo"})", "Tool.redo(", ToolCategory::action, true},
      {R"({"name":"Notes","displayIcon":"","id":"t6","mode":"markdown","zoomDependent":true,"foreground":4294901760,)"
       R"("styleSheet":{"name":"Sheet","item":{"fontFamily":"Serif","fontFamilyFallback":["Sans"],)"
       R"("spanProperties":{},"paragraphProperties":{}}},"scale":1.5,"type":"label"})",
       "Tool.label(name: Notes, displayIcon: , id: t6, mode: LabelMode.markdown, zoomDependent: true, "
       "foreground: 4294901760, styleSheet: NamedItem<TextStyleSheet>(name: Sheet",
       ToolCategory::normal, false},
      {R"({"name":"","displayIcon":"","id":"t7","zoomDependent":true,"shapeDetectionTime":1.25,)"
       R"("shapeDetectionEnabled":true,"combinePaths":true,"property":{"strokeWidth":2.0,"thinning":0.0,"paint":)" +
           kBlack + R"(,"fillPaint":)" + kClear + R"(,"smoothing":0.5,"streamline":0.3,"type":"pen"},"type":"pen"})",
       "Tool.pen(name: , displayIcon: , id: t7, zoomDependent: true, shapeDetectionTime: 1.25", ToolCategory::normal,
       false},
      {R"({"name":"","displayIcon":"","id":"t8","mode":"path","strokeWidth":12.5,"hitElementMode":"touchEdges",)"
       R"("eraseElements":true,"type":"eraser"})",
       "Tool.eraser(name: , displayIcon: , id: t8, mode: EraserMode.path, strokeWidth: 12.5, "
       "hitElementMode: HitElementMode.touchEdges, eraseElements: true)",
       ToolCategory::normal, false},
      {R"({"name":"","displayIcon":"","id":"t9","strokeWidth":7.0,"type":"collection"})",
       "Tool.collection(name: , displayIcon: , id: t9, strokeWidth: 7.0)", ToolCategory::action, true},
      {R"({"name":"","displayIcon":"","id":"t10","color":4278190080,"constrainedWidth":100.0,)"
       R"("constrainedHeight":50.0,"constrainedAspectRatio":1.4142135623730951,"askForName":true,"type":"area"})",
       "Tool.area(name: , displayIcon: , id: t10, color: 4278190080, constrainedWidth: 100.0", ToolCategory::normal,
       false},
      {R"({"name":"","displayIcon":"","id":"t11","duration":2.0,"hideDuration":1.0,"strokeWidth":8.0,)"
       R"("thinning":0.1,"color":4278255360,"animation":"path","type":"laser"})",
       "Tool.laser(name: , displayIcon: , id: t11, duration: 2.0", ToolCategory::view, false},
      {R"({"name":"","displayIcon":"","id":"t12","zoomDependent":true,"constrainedWidth":0.0,)"
       R"("constrainedHeight":0.0,"constrainedAspectRatio":0.7071067811865475,"property":{"strokeWidth":3.0,)"
       R"("shape":{"fillPaint":)" +
           kClear + R"(,"type":"circle"},"paint":)" + kBlack +
           R"(,"strokeStyle":"dotted","dashMultiplier":2.0,"gapMultiplier":3.0,"type":"shape"},)"
           R"("drawFromCenter":true,"constrain":true,"type":"shape"})",
       "Tool.shape(name: , displayIcon: , id: t12, zoomDependent: true", ToolCategory::surface, false},
      {R"({"name":"","displayIcon":"","id":"t13","zoomDependent":false,"constrainedWidth":0.0,)"
       R"("constrainedHeight":0.0,"constrainedAspectRatio":0.0,"rows":2,"columns":5,"border":{"width":2.0,)"
       R"("color":4294901760,"strokeStyle":"dotted","dashMultiplier":1.0,"gapMultiplier":1.0},)"
       R"("fillColor":4294967295,"type":"table"})",
       "Tool.table(name: , displayIcon: , id: t13, zoomDependent: false", ToolCategory::surface, false},
      {R"({"name":"","displayIcon":"","id":"t14","component":{"name":"Arrow","item":{"thumbnail":"iVBO",)"
       R"("elements":[]}},"type":"stamp"})",
       "Tool.stamp(name: , displayIcon: , id: t14, component: NamedItem<QuilletComponent>(name: Arrow, item: "
       "QuilletComponent(",
       ToolCategory::surface, false},
      {R"({"name":"Slides","displayIcon":"","id":"t15","type":"presentation"})", "Tool.presentation(name: Slides",
       ToolCategory::normal, false},
      {R"({"name":"","displayIcon":"","id":"t16","axis":"vertical","type":"spacer"})",
       "Tool.spacer(name: , displayIcon: , id: t16, axis: Axis2D.vertical)", ToolCategory::normal, false},
      {R"({"name":"","displayIcon":"","id":"t17","type":"fullSceen"})",
       "Tool.fullScreen(name: , displayIcon: , id: t17)", ToolCategory::action, true},
      {R"({"name":"","displayIcon":"","id":"t18","importType":"svgText","advanced":false,"type":"asset"})",
       "Tool.asset(name: , displayIcon: , id: t18, importType: ImportType.svgText, advanced: false)",
       ToolCategory::import, false},
      {R"({"name":"","displayIcon":"","id":"t19","options":{"width":100.0,"height":50.0,"x":-5.0,"y":5.0,)"
       R"("scale":2.0,"rotation":0.5,"padding":{"top":1.0,"right":2.0,"bottom":3.0,"left":4.0},"quality":3.0,)"
       R"("renderBackground":false,"type":"image"},"type":"export"})",
       "Tool.export(name: , displayIcon: , id: t19, options: ExportOptions.image(width: 100.0", ToolCategory::action,
       true},
      {R"({"name":"","displayIcon":"","id":"t20","zoomDependent":false,"constrainedWidth":0.0,)"
       R"("constrainedHeight":0.0,"constrainedAspectRatio":0.0,"texture":{"boxWidth":40.0,"boxHeight":40.0,)"
       R"("boxXCount":1,"boxYCount":2,"boxXSpace":0.0,"boxYSpace":0.0,"boxXColor":4288585374,)"
       R"("boxYColor":4294967295,"boxColor":4294967295,"boxXStroke":5.0,"boxYStroke":35.0},"type":"texture"})",
       "Tool.texture(name: , displayIcon: , id: t20, zoomDependent: false, constrainedWidth: 0.0, "
       "constrainedHeight: 0.0, constrainedAspectRatio: 0.0, texture: SurfaceTexture.pattern(boxWidth: 40.0",
       ToolCategory::surface, false},
      {R"({"name":"","displayIcon":"","id":"t21","color":4294967295,"foreground":null,"size":150,"type":"ruler"})",
       "Tool.ruler(name: , displayIcon: , id: t21, color: 4294967295, foreground: null, size: 150)", ToolCategory::view,
       false},
      {R"({"name":"","displayIcon":"","id":"t22","color":4278190335,"xSize":10.0,"ySize":30.0,"xOffset":1.5,)"
       R"("yOffset":-2.0,"positionDependent":true,"zoomDependent":true,"stroke":0.5,"type":"grid"})",
       "Tool.grid(name: , displayIcon: , id: t22, color: 4278190335, xSize: 10.0", ToolCategory::view, false},
      {R"({"name":"","displayIcon":"","id":"t23","type":"eyeDropper"})", "Tool.eyeDropper(", ToolCategory::action,
       true},
      {R"({"name":"","displayIcon":"","id":"t24","barcodeType":"code128","color":4294901760,"type":"barcode"})",
       "Tool.barcode(name: , displayIcon: , id: t24, barcodeType: BarcodeType.code128, color: 4294901760)",
       ToolCategory::surface, false},
      {R"({"name":"","displayIcon":"","id":"t25","zoomDependent":true,"property":{"strokeWidth":1.0,"paint":)" +
           kBlack + R"(,"fillPaint":)" + kBlack + R"(,"type":"polygon"},"type":"polygon"})",
       "Tool.polygon(name: , displayIcon: , id: t25, zoomDependent: true, property: Property.polygon(",
       ToolCategory::surface, false},
  };
}

// Reads the 25 tools as one array and writes them back, so the list reader and writer are tested
// along with each kind. The separate checks per tool follow.
TEST(ToolTest, ToolBarOfEveryKindRoundTripsByteForByte) {
  const auto cases = everyKind();
  // The number is written out so that a forgotten row is noticed. A new kind needs a row in the
  // table and a new number here.
  ASSERT_EQ(cases.size(), 25u);
  std::string bar = "[";
  // The text starts as "[", so its size is 1 for the first tool and no comma is added. From the
  // second tool on the size is larger and a comma goes in front.
  for (const auto& c : cases) bar += (bar.size() > 1 ? "," : "") + c.json;
  bar += "]";

  auto document = json::Document::parse(bar);
  // readList walks the array and calls the lambda for its items. The lambda passes the item and
  // its key on to readRecord, which builds the tool.
  const List<Tool> tools = json::readList<Tool>(document.root(), "tools", [](const json::In& item, std::string_view k) {
    return json::readRecord<Tool>(item, k);
  });
  // The writer appends to this string, so it has to be declared before the writer and outlive it.
  std::string written;
  JsonWriter writer(written);
  json::write(writer, tools);
  // Checked before the loop, so that the list as a whole, with its commas and order, is compared
  // before single tools are looked at.
  EXPECT_EQ(written, bar);

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].json);
    const Tool& tool = tools[i];
    // Writing a single tool has to give the same text as its part of the array.
    EXPECT_EQ(tool.toJsonText(), cases[i].json);
    // Only the start of the string form is compared, since nested elements and properties make the
    // rest long. The prefixes still cover the printed kind name and the first fields.
    EXPECT_TRUE(tool.toString().startsWith(QString::fromUtf8(cases[i].stringPrefix))) << tool.toString().toStdString();
    EXPECT_EQ(tool.category(), cases[i].category);
    EXPECT_EQ(tool.isAction(), cases[i].isAction);
    // Turns the zero-based index into the id in the table: index 0 gives t1 and index 24 gives
    // t25. This shows that the list kept its order and that an id present in the JSON is not
    // replaced.
    EXPECT_EQ(tool.id(), QString("t%1").arg(i + 1));
  }
}

// {"type": kind, "id": "a"} plus required keys, and what the writer gives back.
struct DefaultsCase {
  // Some inputs leave a key out and others set it to null, because both have to lead to the
  // default. Keys without a default, such as elements and areas of the import tool, have to be
  // present.
  std::string input;
  // The full text expected back. It is longer than most inputs, since writing spells out the
  // defaults that reading filled in.
  std::string written;
};

TEST(ToolTest, MissingKeysTakeTheirDefaultsAndEveryKeyIsWritten) {
  // The three fields that every kind shares, as the writer puts them first. The id is given as "a"
  // in each input because a missing one would be made up and could not be compared with a fixed
  // text.
  const std::string common = R"({"name":"","displayIcon":"","id":"a",)";
  // Not every field falls back to a value: the colour of an area or ruler and the component of a
  // stamp are optional and stay null. The colour of a laser or grid has a default instead and is
  // written as a number.
  const std::vector<DefaultsCase> cases = {
      {R"({"type":"select","id":"a"})",
       common + R"("mode":"rectangle","hitElementMode":"touchAnywhere","proportionalResizing":false,"type":"select"})"},
      {R"({"type":"hand","id":"a"})", common + R"("type":"hand"})"},
      {R"({"type":"import","id":"a","elements":[],"areas":[]})",
       common + R"("elements":[],"areas":[],"assets":{},"type":"import"})"},
      {R"({"type":"import","id":"a","elements":[],"areas":[],"assets":null})",
       common + R"("elements":[],"areas":[],"assets":{},"type":"import"})"},
      {R"({"type":"undo","id":"a"})", common + R"("type":"undo"})"},
      {R"({"type":"redo","id":"a"})", common + R"("type":"redo"})"},
      {R"({"type":"label","id":"a"})",
       common + R"("mode":"text","zoomDependent":false,"foreground":4278190080,"styleSheet":null,"scale":2.0,)"
                R"("type":"label"})"},
      {R"({"type":"pen","id":"a","property":null})",
       common +
           R"("zoomDependent":false,"shapeDetectionTime":0.5,"shapeDetectionEnabled":false,)"
           R"("combinePaths":false,"property":)" +
           kPenProperty + R"(,"type":"pen"})"},
      {R"({"type":"eraser","id":"a"})",
       common + R"("mode":"stroke","strokeWidth":5.0,"hitElementMode":"touchAnywhere","eraseElements":false,)"
                R"("type":"eraser"})"},
      {R"({"type":"collection","id":"a"})", common + R"("strokeWidth":5.0,"type":"collection"})"},
      {R"({"type":"area","id":"a","color":null})",
       common + R"("color":null,"constrainedWidth":0.0,"constrainedHeight":0.0,"constrainedAspectRatio":0.0,)"
                R"("askForName":false,"type":"area"})"},
      {R"({"type":"laser","id":"a","animation":null})",
       common + R"("duration":5.0,"hideDuration":0.5,"strokeWidth":5.0,"thinning":0.4,"color":4294198070,)"
                R"("animation":"fade","type":"laser"})"},
      {R"({"type":"shape","id":"a","property":null})",
       common +
           R"("zoomDependent":false,"constrainedWidth":0.0,"constrainedHeight":0.0,)"
           R"("constrainedAspectRatio":0.0,"property":{"strokeWidth":5.0,"shape":{"fillPaint":)" +
           kClear +
           R"(,"topLeftCornerRadius":0.0,"topRightCornerRadius":0.0,"bottomLeftCornerRadius":0.0,)"
           R"("bottomRightCornerRadius":0.0,"type":"rectangle"},"paint":)" +
           kBlack +
           R"(,"strokeStyle":"solid","dashMultiplier":1.0,"gapMultiplier":1.0,"type":"shape"},)"
           R"("drawFromCenter":false,"constrain":false,"type":"shape"})"},
      {R"({"type":"table","id":"a","border":null})",
       common + R"("zoomDependent":false,"constrainedWidth":0.0,"constrainedHeight":0.0,)"
                R"("constrainedAspectRatio":0.0,"rows":3,"columns":3,"border":{"width":1.0,"color":4278190080,)"
                R"("strokeStyle":"solid","dashMultiplier":1.0,"gapMultiplier":1.0},"fillColor":0,"type":"table"})"},
      {R"({"type":"stamp","id":"a"})", common + R"("component":null,"type":"stamp"})"},
      {R"({"type":"presentation","id":"a"})", common + R"("type":"presentation"})"},
      {R"({"type":"spacer","id":"a","axis":null})", common + R"("axis":"horizontal","type":"spacer"})"},
      {R"({"type":"fullSceen","id":"a"})", common + R"("type":"fullSceen"})"},
      {R"({"type":"asset","id":"a","importType":null})",
       common + R"("importType":"file","advanced":true,"type":"asset"})"},
      {R"({"type":"export","id":"a","options":{"type":"svg","width":100,"height":50}})",
       common + R"("options":{"width":100.0,"height":50.0,"x":0.0,"y":0.0,"scale":1.0,"rotation":0.0,"padding":)" +
           kPadding + R"(,"renderBackground":true,"type":"svg"},"type":"export"})"},
      {R"({"type":"texture","id":"a"})",
       common + R"("zoomDependent":false,"constrainedWidth":0.0,"constrainedHeight":0.0,)"
                R"("constrainedAspectRatio":0.0,"texture":{"boxWidth":0.0,"boxHeight":0.0,"boxXCount":1,)"
                R"("boxYCount":1,"boxXSpace":0.0,"boxYSpace":0.0,"boxXColor":4280391411,"boxYColor":4294198070,)"
                R"("boxColor":4294967295,"boxXStroke":0.5,"boxYStroke":0.5},"type":"texture"})"},
      {R"({"type":"ruler","id":"a"})", common + R"("color":null,"foreground":null,"size":100,"type":"ruler"})"},
      {R"({"type":"grid","id":"a"})",
       common + R"("color":4278190080,"xSize":20.0,"ySize":20.0,"xOffset":0.0,"yOffset":0.0,)"
                R"("positionDependent":false,"zoomDependent":false,"stroke":1.0,"type":"grid"})"},
      {R"({"type":"eyeDropper","id":"a"})", common + R"("type":"eyeDropper"})"},
      {R"({"type":"barcode","id":"a","barcodeType":null})",
       common + R"("barcodeType":"qrCode","color":4278190080,"type":"barcode"})"},
      {R"({"type":"polygon","id":"a"})", common + R"("zoomDependent":false,"property":{"strokeWidth":5.0,"paint":)" +
                                             kBlack + R"(,"fillPaint":)" + kClear +
                                             R"(,"type":"polygon"},"type":"polygon"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // Compares the text after one read and one write. The tools themselves would be no use here,
    // since two tools read separately are not equal.
    EXPECT_EQ(Tool::fromJsonText(c.input).toJsonText(), c.written);
  }
}

TEST(ToolTest, NumbersAreReadAsTheirFieldsNeed) {
  // Shortens the checks below, which read a tool, ask for its kind and look at a single field. The
  // inputs give no id, so the tools get made-up ones, which do not matter here.
  const auto read = [](const char* text) { return Tool::fromJsonText(text); };
  // Colours with a default keep the integer part of any number: 255 is transparent blue.
  EXPECT_EQ(read(R"({"type":"label","foreground":255.9})").as<LabelTool>()->foreground(), SRGBColor(255));
  // A number with a zero fraction is fine for this colour. The same text is refused for the
  // optional colour of a span style, so the two colour readers must not be swapped.
  EXPECT_EQ(read(R"({"type":"barcode","color":4278190080.0})").as<BarcodeTool>()->color(), SRGBColor(0xFF000000));
  // Optional colours are JSON integers only.
  EXPECT_EQ(read(R"({"type":"area","color":4278190080})").as<AreaTool>()->color(), SRGBColor(0xFF000000));
  // Integers truncate toward zero; floats accept integers.
  const auto table = read(R"({"type":"table","rows":2.9,"columns":4})");
  // 2.9 rows become 2, not 3: the fraction is dropped, without rounding.
  EXPECT_EQ(table.as<TableTool>()->rows(), 2);
  EXPECT_EQ(table.as<TableTool>()->columns(), 4);
  // The ruler size is an integer field as well, so 150.7 reads as 150.
  EXPECT_EQ(read(R"({"type":"ruler","size":150.7})").as<RulerTool>()->size(), 150);
  // A floating-point field takes the integer 1 and holds 1.0, so it would be written back with a
  // fraction.
  EXPECT_EQ(read(R"({"type":"pen","shapeDetectionTime":1})").as<PenTool>()->shapeDetectionTime(), 1.0);
  // A "type" inside a nested texture is ignored.
  EXPECT_EQ(read(R"({"type":"texture","texture":{"type":"x","boxWidth":4}})").as<TextureTool>()->texture(),
            SurfaceTexture(PatternTexture({.boxWidth = 4})));
  // none and full are accepted in JSON although the panels do not offer them.
  EXPECT_EQ(read(R"({"type":"select","mode":"lasso","hitElementMode":"none"})").as<SelectTool>()->hitElementMode(),
            HitElementMode::none_);
  // The reader accepts the mode full for an eraser although eraserValues, checked further down,
  // does not contain it. A panel therefore has to expect a stored value that is not among its
  // choices.
  EXPECT_EQ(read(R"({"type":"eraser","mode":"path","hitElementMode":"full"})").as<EraserTool>()->hitElementMode(),
            HitElementMode::full);
}

// Kind names are matched exactly, so "Pen" with a capital is unknown. "fullScreen" is refused too,
// because the name used in JSON for that kind is "fullSceen", while its string form says
// Tool.fullScreen.
TEST(ToolTest, UnknownKindsFailWithTheUnionError) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {R"({"type":"fullScreen"})", R"(Invalid union type "fullScreen"!)"},
      {R"({"name":"x"})", R"(Invalid union type "null"!)"},
      {R"({"type":null})", R"(Invalid union type "null"!)"},
      {R"({"type":"Pen"})", R"(Invalid union type "Pen"!)"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    // Compares the whole message, including the quotes around the kind. A missing "type" and a
    // null one give the same text.
    EXPECT_EQ(unionErrorMessage<Tool>(text, "Tool"), message);
  }
}

// Reads the text as a tool and expects an exception of class Error, or one derived from it, whose
// message contains messagePart. The default part is empty, and an empty string is found in any
// message, so such calls check only the class. An exception of an unrelated class is not caught
// here: it leaves the calling test, which then fails without running the lines after it.
template <class Error>
void expectFails(const char* text, const char* messagePart = "") {
  // Many calls share this function, so the input is added to the failure message to tell them
  // apart.
  SCOPED_TRACE(text);
  try {
    Tool::fromJsonText(text);
    // Reached only when the tool was read without an exception, which is a failure in this
    // function.
    ADD_FAILURE() << "read";
  } catch (const Error& e) {
    // Searches for a part instead of comparing the whole message, so callers can name just the key
    // or the list of values that matters. The full message is printed if the part is missing.
    EXPECT_NE(std::string(e.what()).find(messagePart), std::string::npos) << e.what();
  }
}

TEST(ToolTest, BadValuesFailTheWholeTool) {
  // Values of the wrong JSON kind, and missing required ones.
  expectFails<JsonTypeError>(R"({"type":"hand","name":5})");
  // An optional colour does not drop a fraction as the label's foreground does: 4278190080.5 is a
  // type error here. The ruler's foreground, checked next, behaves the same way.
  expectFails<JsonTypeError>(R"({"type":"area","color":4278190080.5})");
  expectFails<JsonTypeError>(R"({"type":"ruler","foreground":1.5})");
  // A number does not stand in for a boolean, so 1 is not read as true.
  expectFails<JsonTypeError>(R"({"type":"pen","zoomDependent":1})");
  // Digits inside a string are not converted either: "20" is not a number.
  expectFails<JsonTypeError>(R"({"type":"grid","xSize":"20"})");
  // The import tool has no default for its elements, and the message has to name the missing key.
  // The export tool does the same for its options further down.
  expectFails<JsonTypeError>(R"({"type":"import"})", "elements");
  expectFails<JsonTypeError>(R"({"type":"import","elements":[],"areas":[5]})");
  expectFails<JsonTypeError>(R"({"type":"import","elements":[],"areas":[],"assets":{"a":5}})");
  // The missing width belongs to an area inside the tool. A fault this deep still fails the whole
  // read and does not just drop the area.
  expectFails<JsonTypeError>(R"({"type":"import","elements":[],"areas":[{"height":1,"position":{"x":0,"y":0}}]})",
                             "width");
  // A named item needs both its parts: this text lacks the item and the next one lacks the name,
  // and the message names whichever is missing.
  expectFails<JsonTypeError>(R"({"type":"label","styleSheet":{"name":"A"}})", "item");
  expectFails<JsonTypeError>(R"({"type":"label","styleSheet":{"item":{}}})", "name");
  expectFails<JsonTypeError>(R"({"type":"stamp","component":{"name":"A","item":5}})");
  expectFails<JsonTypeError>(R"({"type":"texture","texture":[]})");
  expectFails<JsonTypeError>(R"({"type":"polygon","property":"x"})");
  expectFails<JsonTypeError>(R"({"type":"export"})", "options");
  // The asset is a string, so its JSON kind is right and the type check passes. The content cannot
  // be decoded as base64, which is reported as a format error.
  expectFails<JsonFormatError>(R"({"type":"import","elements":[],"areas":[],"assets":{"a":"not base64!"}})");
  // Export options are a union of their own, and its error comes out of the tool reader with its
  // class unchanged. The next line shows the same for an element inside an import tool.
  expectFails<JsonUnionError>(R"({"type":"export","options":{"type":"pdf","width":1,"height":1}})");
  expectFails<JsonUnionError>(R"({"type":"import","elements":[{"type":"Pen"}],"areas":[]})");
  // Asks only for the general read error, so this line pins that the property is refused and
  // leaves the exact class open.
  expectFails<JsonReadError>(R"({"type":"shape","property":{"strokeWidth":1}})");
  // Enumeration names are exact and list every supported value.
  expectFails<JsonArgumentError>(
      R"({"type":"select","hitElementMode":"TouchEdges"})",
      "`TouchEdges` is not one of the supported values: none, full, touchEdges, touchAnywhere");
  // The parts from here on give the supported names in their listed order, so adding, removing or
  // moving a value in one of these enumerations means changing the text here.
  expectFails<JsonArgumentError>(R"({"type":"spacer","axis":"Vertical"})", "horizontal, vertical");
  expectFails<JsonArgumentError>(R"({"type":"laser","animation":"Fade"})", "fade, path");
  expectFails<JsonArgumentError>(R"({"type":"asset","importType":"zip"})",
                                 "file, oneNote, image, camera, svg, svgText, pdf, document, markdown, xopp");
  expectFails<JsonArgumentError>(R"({"type":"barcode","barcodeType":"ean13"})", "qrCode, dataMatrix, code128");
  expectFails<JsonArgumentError>(R"({"type":"label","mode":"rich"})", "markdown, text");
  expectFails<JsonArgumentError>(R"({"type":"eraser","mode":"all"})", "stroke, path");
  // A value that is no name at all is not one of them either.
  expectFails<JsonArgumentError>(R"({"type":"laser","animation":1})",
                                 "`1` is not one of the supported values: fade, path");
  // A value that is not a string is quoted in the message as its JSON text, so the array appears
  // with its brackets and inner quotes.
  expectFails<JsonArgumentError>(R"({"type":"eraser","mode":["path"]})",
                                 "`[\"path\"]` is not one of the supported values");
}

// An id that is missing, null or an empty string is replaced by a new one during reading, while a
// given id such as "a" is kept. Reading the same text twice therefore gives two different ids
// unless the text contains one.
TEST(ToolTest, IdsAreMadeUpWhenMissingOrEmpty) {
  const Tool first = Tool::fromJsonText(R"({"type":"hand"})");
  const Tool second = Tool::fromJsonText(R"({"type":"hand"})");
  // Both ids are dereferenced on the next line, so the test has to stop here if either is absent.
  ASSERT_TRUE(first.id() && second.id());
  EXPECT_NE(*first.id(), *second.id());
  EXPECT_FALSE(Tool::fromJsonText(R"({"type":"hand","id":""})").id()->isEmpty());
  EXPECT_EQ(*Tool::fromJsonText(R"({"type":"hand","id":"a"})").id(), "a");
  // A tool built in code has none until it is read back.
  const Tool built = HandTool();
  // Writing does not make up an id: it stays null in the text, and the read on the next line is
  // what fills it in.
  EXPECT_EQ(built.toJsonText(), R"({"name":"","displayIcon":"","id":null,"type":"hand"})");
  EXPECT_TRUE(Tool::fromJsonText(built.toJsonText()).id().has_value());
}

TEST(ToolTest, ToolsCompareByIdentityAndExplicitlyByKindOrFields) {
  // Both tools get the same id and size but are built separately, which makes them the test case
  // for equal fields with different identity.
  const Tool a = GridTool({.id = "g", .xSize = 10});
  const Tool twin = GridTool({.id = "g", .xSize = 10});
  // A copy keeps the identity of its source, so it compares equal and, as hashed containers need,
  // has the same hash.
  const Tool copy = a;
  EXPECT_EQ(a, copy);
  EXPECT_EQ(a.hash(), copy.hash());
  // Equal ids and equal fields are not enough for ==. Code that wants to know whether the content
  // matches has to call sameFields.
  EXPECT_NE(a, twin);
  EXPECT_TRUE(a.sameFields(twin));
  EXPECT_TRUE(a.sameKind(twin));
  // A copy with a change is another tool.
  const Tool renamed = a.withName("Fine grid");
  // withName gives a new tool with its own identity. It would count as different even if the name
  // stayed the same, so sameFields is checked separately.
  EXPECT_NE(renamed, a);
  EXPECT_FALSE(renamed.sameFields(a));
  EXPECT_TRUE(renamed.sameKind(a));
  // Different kinds are never the same, even with equal common fields.
  const Tool ruler = RulerTool({.id = "g"});
  // The ruler has the id "g" as well, so this fails only because of the kind. sameFields looks at
  // the kind too, not just at the fields that all tools share.
  EXPECT_FALSE(ruler.sameKind(a));
  EXPECT_FALSE(ruler.sameFields(a));
  // Read twice, the same JSON gives two tools with the same fields.
  const std::string text = R"({"type":"export","id":"e","options":{"type":"image","width":1,"height":2}})";
  // The id is given in the text, so the two reads differ in identity alone. Without it each read
  // would make up an id, and the sameFields check below would fail.
  EXPECT_NE(Tool::fromJsonText(text), Tool::fromJsonText(text));
  EXPECT_TRUE(Tool::fromJsonText(text).sameFields(Tool::fromJsonText(text)));
}

TEST(ToolTest, CopyWithKeepsTheKindAndCanClearOptionalFields) {
  // Colour and askForName are both set away from their defaults, so a copy that forgot a field of
  // this kind would be noticed.
  const Tool area = AreaTool({.id = "a", .color = SRGBColor(0xFF00FF00), .askForName = true});
  // withName and withDisplayIcon are called on the general tool type, yet the copy keeps the
  // area's own fields. The calls chain because each gives back a new tool.
  const Tool renamed = area.withName("Frames").withDisplayIcon("crop");
  // Has to stop here if the kind was lost, since the checks below dereference the area tool.
  ASSERT_TRUE(renamed.is<AreaTool>());
  EXPECT_EQ(renamed.name(), "Frames");
  EXPECT_EQ(renamed.displayIcon(), "crop");
  EXPECT_EQ(renamed.as<AreaTool>()->color(), SRGBColor(0xFF00FF00));
  EXPECT_TRUE(renamed.as<AreaTool>()->askForName());
  // An explicit absent value clears; leaving the field out keeps it.
  EXPECT_FALSE(area.as<AreaTool>()->withColor(std::nullopt).color());
  // The line above cleared the colour on a copy. That area still has its colour here shows that
  // these methods leave the tool they are called on untouched.
  EXPECT_EQ(area.as<AreaTool>()->withAskForName(false).color(), SRGBColor(0xFF00FF00));
  // The id can be cleared with an explicit absent value too, and it is then written as null until
  // the tool is read again.
  EXPECT_NE(area.withId(std::nullopt).toJsonText().find(R"("id":null)"), std::string::npos);
  // A full-screen tool keeps its wire name through copies.
  EXPECT_EQ(Tool(FullScreenTool()).withName("F").typeValue(), "fullSceen");
}

TEST(ToolTest, ImportToolKeepsItsContentThroughJson) {
  // Index 2 is the import tool in the table of kinds. Its row has one element, one area and two
  // assets, which are the numbers checked below.
  const auto read = Tool::fromJsonText(everyKind()[2].json);
  const auto* import = read.as<ImportTool>();
  // Stops the test on a null pointer, because everything after this line reads through it.
  ASSERT_NE(import, nullptr);
  // The sizes are asserted before the lists are indexed, so an empty list ends the test instead of
  // being read out of bounds.
  ASSERT_EQ(import->elements().size(), 1u);
  EXPECT_EQ(*import->elements()[0].id(), "e1");
  ASSERT_EQ(import->areas().size(), 1u);
  // The area is named "A/B" in the JSON, and its group is the part before the slash.
  EXPECT_EQ(import->areas()[0].group(), "A");
  ASSERT_EQ(import->assets().size(), 2u);
  // The object's order is kept.
  EXPECT_EQ(import->assets().begin()->first, "QLET/images/b.png");
  // "AAEC" is base64 for the bytes 0, 1 and 2. The length 3 has to be given to the byte array,
  // since the first byte is zero and a constructor that looked for the end of the string would
  // stop there and give an empty array.
  EXPECT_EQ(*import->assets().find("QLET/images/b.png"), QByteArray("\x00\x01\x02", 3));
  EXPECT_TRUE(import->assets().find("QLET/images/a.png")->isEmpty());
}

TEST(ToolTest, HitElementModeChoicesOfThePanels) {
  // The eraser offers none but not full, and the selector offers full but not none. The vectors
  // are compared in order, so the order of the choices is pinned too. The extra parentheses around
  // each expected vector keep the macro from splitting it at its commas.
  EXPECT_EQ(eraserValues(),
            (std::vector{HitElementMode::none_, HitElementMode::touchEdges, HitElementMode::touchAnywhere}));
  EXPECT_EQ(selectorValues(),
            (std::vector{HitElementMode::full, HitElementMode::touchEdges, HitElementMode::touchAnywhere}));
  // An enumeration's string form has its type name in front, unlike the bare name used in JSON, so
  // the two are not interchangeable.
  EXPECT_EQ(toString(HitElementMode::touchEdges), "HitElementMode.touchEdges");
  EXPECT_EQ(toString(ToolCategory::view), "ToolCategory.view");
}

TEST(ToolTest, EveryBarcodeTypeHasAPositiveSize) {
  // Goes through the full list of barcode types, so a type added later is checked without changing
  // this test. A width or height left at zero for it would fail here.
  for (const auto type : allBarcodeTypeValues()) {
    EXPECT_GT(width(type), 0);
    EXPECT_GT(height(type), 0);
  }
}

}  // namespace
}  // namespace quillet
