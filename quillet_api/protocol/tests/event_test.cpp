// Document events: every kind through its JSON form, the union's errors, the
// field rules, equality (tools by kind, packs and backgrounds by identity),
// the string form, the local-only kinds and the checks on what peers send.

#include <quillet_api/models/background/background.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/tests/union_error.h>
#include <quillet_api/models/tool/tool.h>
#include <quillet_api/protocol/archive_text.h>
#include <quillet_api/protocol/asset_update_fields.h>
#include <quillet_api/protocol/document_event.h>
#include <record_kit/core/errors.h>
#include <record_kit/json/json_in.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quillet {
namespace {

// Nested records in the JSON their own writers give.
std::string elementJson() { return PadElement(PenElement({.id = QString("e1")})).toJsonText(); }
std::string trackJson() { return AnimationTrack({.name = "T", .duration = 100}).toJsonText(); }
// Taken from the writer, so the cases that embed this text can be compared character by character
// after a read and a write.
const std::string kPenTool = Tool(PenTool({.name = "Pen", .id = QString("t1")})).toJsonText();
// Written by hand, so it must keep the writer's form: every key present, in the writer's order,
// with the type last.
const std::string kUndoTool = R"({"name":"","displayIcon":"","id":"t2","type":"undo"})";
// Whole numbers need their ".0" here, because the writer gives these fields as 10.0 and the tests
// compare the exact text.
const std::string kBackground =
    R"({"source":"QLET/images/a.svg","width":10.0,"height":20.0,"scaleX":1.0,"scaleY":1.0,"extra":{},"type":"svg"})";
const std::string kArea =
    R"({"name":"A","width":100.0,"height":50.0,"position":{"x":1.0,"y":2.0},"isInitial":false,"color":null})";
const std::string kAreaPreset = R"({"page":"P","name":"A","quality":1.0,"area":)" + kArea + R"(,"options":null})";
const std::string kWaypoint = R"({"name":"W","position":{"x":3.0,"y":4.0},"scale":2.0})";

// Has a layer, an element and a waypoint but no backgrounds. Backgrounds compare by identity, so
// with one of them two reads of this text would no longer be equal.
std::string pageJson() {
  return DocumentPage(
             {.layers = List<DocumentLayer>{DocumentLayer(
                  {.id = QString("l1"), .name = "L", .content = List<PadElement>{PenElement({.id = QString("e1")})}})},
              .waypoints = List<Waypoint>{Waypoint({.name = QString("W"), .position = QPointF(3, 4)})}})
      .toJsonText();
}

// The counterpart of pageJson: its one background makes two reads of the same text unequal, so the
// case that uses it sets the identity flag.
std::string pageWithBackgroundJson() {
  return DocumentPage({.backgrounds = List<Background>{Background::fromJsonText(kBackground)}}).toJsonText();
}

// Leaves fileVersion unset, unlike packText. The test that uses it therefore looks at the name and
// the asset after a read and does not compare the archive text.
NoteData makePack(const QString& name) {
  return NoteData().setMetadata(FileMetadata({.type = NoteFileType::pack, .name = name}));
}

// A pack as the pack events write it. Of a newer file version, which the
// loader opens unchanged (a current one gets the load time stamped), so the
// text reads back as written.
std::string packText() {
  const NoteData pack =
      NoteData().setMetadata(FileMetadata({.fileVersion = 14, .type = NoteFileType::pack, .name = "Pack"}));
  // The event's own writer makes the base64 text, so the cases embed just what a pack event would
  // carry.
  const std::string written = PackAdded({.pack = pack}).toJsonText();
  // The text starts with {"pack":" which is 9 characters, so the archive begins at index 9. It
  // runs to the next quote, which is the closing one because base64 has no quotes. The cut breaks
  // if PackAdded ever writes another key before pack.
  return written.substr(9, written.find('"', 9) - 9);
}

// One event text for the round trip. The flag defaults to false, so a case names it only when its
// event holds a pack or a background.
struct Case {
  std::string json;
  // Content compared by identity: a read event never equals another read of the same text.
  bool identity = false;
};

// One JSON text per kind, exactly as the writer gives it.
std::vector<Case> everyKind() {
  // Made once and put into both pack cases, packAdded and packUpdated.
  const std::string pack = packText();
  // A new event kind needs an entry here, or the count at the end of the round trip test fails.
  // Keys stand in the writer's order with the event's type last, and null fields are written out.
  // The kind pagesAdded comes twice: once with content that compares by value, once with a
  // background. The list also feeds the test of the local-only kinds.
  return {
      {R"({"pages":[{"index":2,"page":)" + pageJson() +
       R"(,"addNumber":false,"name":"N","initialArea":{"width":800.0,"height":600.0,"name":"I"}},)"
       R"({"index":null,"page":null,"addNumber":true,"name":"","initialArea":null}],"type":"pagesAdded"})"},
      {R"({"pages":[{"index":null,"page":)" + pageWithBackgroundJson() +
           R"(,"addNumber":true,"name":"","initialArea":null}],"type":"pagesAdded"})",
       true},
      {R"({"pageName":"1.Intro","type":"pageChanged"})"},
      {R"({"page":"2.B","newIndex":0,"type":"pageReordered"})"},
      {R"({"oldName":"A","newName":"B","type":"pageRenamed"})"},
      {R"({"page":"0.A","type":"pageRemoved"})"},
      {R"({"data":"iVBORw==","type":"thumbnailCaptured"})"},
      {R"({"elements":[)" + elementJson() +
       R"(],"assets":{"QLET/images/a.png":"AAEC"},"pageName":"P","layer":"l1",)"
       R"("type":"elementsCreated"})"},
      {R"({"elements":{"e1":[)" + elementJson() + R"(],"e2":[]},"pageName":null,"type":"elementsChanged"})"},
      {R"({"elements":["e1","e2"],"pageName":"P","type":"elementsRemoved"})"},
      {R"({"arrangement":"front","elements":["e1"],"pageName":null,"type":"elementsArranged"})"},
      {R"({"name":"Doc","description":null,"type":"documentDescriptionChanged"})"},
      {R"({"tool":)" + kPenTool + R"(,"type":"toolCreated"})"},
      {R"({"tools":[)" + kPenTool + "," + kUndoTool + R"(],"type":"toolsChanged"})"},
      {R"({"tools":["t1"],"type":"toolsRemoved"})"},
      {R"({"tools":[)" + kUndoTool + "," + kPenTool + R"(],"type":"toolsReplaced"})"},
      {R"({"id":"t1","newIndex":3,"type":"toolReordered"})"},
      {R"({"backgrounds":[)" + kBackground + R"(],"pageName":null,"type":"documentBackgroundsChanged"})", true},
      {R"({"waypoint":)" + kWaypoint + R"(,"pageName":"P","type":"waypointCreated"})"},
      {R"({"name":null,"waypoint":)" + kWaypoint + R"(,"pageName":null,"type":"waypointChanged"})"},
      {R"({"name":"W","pageName":null,"type":"waypointRemoved"})"},
      {R"({"name":"W","newIndex":1,"pageName":null,"type":"waypointReordered"})"},
      {R"({"oldName":"a","newName":"b","pageName":"P","type":"collectionRenamed"})"},
      {R"({"name":"a","pageName":null,"type":"collectionElementsRemoved"})"},
      {R"({"name":"","type":"currentCollectionChanged"})"},
      {R"({"name":"l1","type":"currentLayerChanged"})"},
      {R"({"name":"L","id":"l2","pageName":null,"type":"layerCreated"})"},
      {R"({"id":"l1","name":null,"pageName":"P","type":"layerChanged"})"},
      {R"({"id":"l1","pageName":null,"type":"layerRemoved"})"},
      {R"({"layers":["l1","l2"],"duplicate":true,"pageName":null,"type":"layersMerged"})"},
      {R"({"id":"l1","index":2,"pageName":null,"type":"layerOrderChanged"})"},
      {R"({"id":"l1","visible":false,"type":"layerVisibilityChanged"})"},
      {R"({"elements":["e1"],"collection":"c","pageName":null,"type":"elementsCollectionChanged"})"},
      {R"({"areas":[)" + kAreaPreset + R"(],"type":"areasCreated"})"},
      {R"({"area":)" + kArea + R"(,"pages":["P","Q"],"type":"areasDuplicated"})"},
      {R"({"areas":[)" + kAreaPreset + R"(],"type":"areasRemoved"})"},
      {R"({"name":"A","area":)" + kArea + R"(,"moveContents":true,"pageName":null,"type":"areaChanged"})"},
      {R"({"name":"A","newIndex":0,"pageName":"P","type":"areaReordered"})"},
      {R"({"name":"A","pageName":null,"type":"currentAreaChanged"})"},
      {R"({"name":"E","areas":[)" + kAreaPreset + R"(],"type":"exportPresetCreated"})"},
      {R"({"name":"E","areas":[],"type":"exportPresetUpdated"})"},
      {R"({"name":"E","type":"exportPresetRemoved"})"},
      {R"({"pack":")" + pack + R"(","type":"packAdded"})", true},
      {R"({"name":"Pack","pack":")" + pack + R"(","type":"packUpdated"})", true},
      {R"({"name":"Pack","type":"packRemoved"})"},
      {R"({"animation":)" + trackJson() + R"(,"pageName":null,"type":"animationAdded"})"},
      {R"({"name":"T","animation":)" + trackJson() + R"(,"pageName":"P","type":"animationUpdated"})"},
      {R"({"name":"T","pageName":null,"type":"animationRemoved"})"},
      {R"({"track":)" + trackJson() + R"(,"fullScreen":true,"type":"presentationModeEntered"})"},
      {R"({"type":"presentationModeExited"})"},
      {R"({"tick":12,"type":"presentationTick"})"},
      {R"({"path":"QLET/images/a.png","data":[0,1,255],"type":"assetUpdated"})"},
      {R"({"elements":["e1"],"name":"New","pageName":null,"type":"elementsLayerConverted"})"},
      {R"({"elements":["e1"],"layerId":"l2","pageName":"P","type":"elementsLayerMoved"})"},
      {R"({"password":"secret","type":"encryptionChanged"})"},
      {R"({"data":"UEsFBg==","type":"documentRebuilt"})"},
  };
}

// Reads each text, writes it back and expects the same characters. This is stricter than comparing
// events: tools are equal by kind alone, so a lost tool name would show up only in the text.
TEST(DocumentEventTest, EveryKindReadsAndWritesItsJson) {
  // Holds variant indices rather than a count of cases, so the two pagesAdded entries count as one
  // kind.
  std::set<std::size_t> kinds;
  for (const Case& c : everyKind()) {
    SCOPED_TRACE(c.json);
    const DocumentEvent event = DocumentEvent::fromJsonText(c.json);
    kinds.insert(event.variant().index());
    EXPECT_EQ(event.toJsonText(), c.json);
    const std::string typeValue(event.typeValue());
    // The closing brace is part of the searched text, so the type must be the last key of its
    // object.
    EXPECT_NE(c.json.find(R"("type":")" + typeValue + R"("})"), std::string::npos);
    EXPECT_TRUE(event.toString().startsWith("DocumentEvent." + QString::fromStdString(typeValue) + "("));

    // A second read of the same text, so that equality is tested between two separately built
    // events and not between copies.
    const DocumentEvent again = DocumentEvent::fromJsonText(c.json);
    // Holds for the identity cases too, since an event shares its pack or background with itself.
    EXPECT_EQ(event, event);
    if (c.identity) {
      // No hash check here: unequal events may have the same hash, so a comparison would prove
      // nothing.
      EXPECT_NE(again, event);
    } else {
      EXPECT_EQ(again, event);
      // Equal events must have equal hashes, or hashed containers would lose them.
      EXPECT_EQ(again.hash(), event.hash());
    }
  }
  // Each alternative of the variant must have been read at least once. Adding a kind to the
  // variant without a case above fails here.
  EXPECT_EQ(kinds.size(), std::variant_size_v<DocumentEvent::Variant>);
}

// The type picks the kind before other fields matter, and the message quotes the value as it was
// found.
TEST(DocumentEventTest, UnknownTypesFailWithTheUnionError) {
  const auto message = [](const std::string& text) { return unionErrorMessage<DocumentEvent>(text, "DocumentEvent"); };
  // The match is case-sensitive: "PagesAdded" is not "pagesAdded".
  EXPECT_EQ(message(R"({"type":"PagesAdded","pages":[]})"), R"(Invalid union type "PagesAdded"!)");
  // A missing type and an explicit null give the same message.
  EXPECT_EQ(message(R"({"pageName":"a"})"), R"(Invalid union type "null"!)");
  EXPECT_EQ(message(R"({"type":null,"pageName":"a"})"), R"(Invalid union type "null"!)");
  // A type that is no string gets the union error as well, with the number as text, and not a
  // JsonTypeError.
  EXPECT_EQ(message(R"({"type":5})"), R"(Invalid union type "5"!)");
  // A type of the tool union means nothing here, although tools are nested in events.
  EXPECT_EQ(message(R"({"type":"undo"})"), R"(Invalid union type "undo"!)");
  // A text that is no object fails earlier, with a type error, as there is no type to look up.
  EXPECT_THROW(DocumentEvent::fromJsonText("[]"), JsonTypeError);
}

// Each pair holds an input and the text it must be written back as, which makes the defaults and
// conversions visible.
TEST(DocumentEventTest, MissingAndLooseValuesFollowTheFieldRules) {
  // Missing nullable fields come back as null, and unknown keys such as "extra" are dropped.
  // Defaults differ by field: addNumber becomes true, while duplicate and moveContents become
  // false even from an explicit null. Integers are cut toward zero, so 2.9 gives 2 and -1.7 gives
  // -1, where rounding down would give -2. Asset bytes follow the same rule: [1,2.5,0.0] is
  // written as [1,2,0]. In the other direction, a width of 800 is written as 800.0.
  for (
      const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
          {R"({"type":"layerCreated"})", R"({"name":"","id":null,"pageName":null,"type":"layerCreated"})"},
          {R"({"type":"layerChanged","id":"a","extra":1})",
           R"({"id":"a","name":null,"pageName":null,"type":"layerChanged"})"},
          {R"({"type":"layersMerged","layers":["a","b"],"duplicate":null})",
           R"({"layers":["a","b"],"duplicate":false,"pageName":null,"type":"layersMerged"})"},
          {R"({"type":"layerOrderChanged","id":"a","index":2.9})",
           R"({"id":"a","index":2,"pageName":null,"type":"layerOrderChanged"})"},
          {R"({"type":"pageReordered","page":"1.a","newIndex":2.0})",
           R"({"page":"1.a","newIndex":2,"type":"pageReordered"})"},
          {R"({"type":"pageReordered","page":"1.a","newIndex":null})",
           R"({"page":"1.a","newIndex":null,"type":"pageReordered"})"},
          {R"({"type":"waypointReordered","newIndex":-1.7})",
           R"({"name":null,"newIndex":-1,"pageName":null,"type":"waypointReordered"})"},
          {R"({"type":"waypointRemoved"})", R"({"name":null,"pageName":null,"type":"waypointRemoved"})"},
          {R"({"type":"pagesAdded","pages":[{}]})",
           R"({"pages":[{"index":null,"page":null,"addNumber":true,"name":"","initialArea":null}],"type":"pagesAdded"})"},
          {R"({"type":"pagesAdded","pages":[{"initialArea":{"width":800,"height":600,"name":"I"}}]})",
           R"({"pages":[{"index":null,"page":null,"addNumber":true,"name":"",)"
           R"("initialArea":{"width":800.0,"height":600.0,"name":"I"}}],"type":"pagesAdded"})"},
          {R"({"type":"elementsCreated","elements":[]})",
           R"({"elements":[],"assets":{},"pageName":null,"layer":null,"type":"elementsCreated"})"},
          {R"({"type":"thumbnailCaptured","data":""})", R"({"data":"","type":"thumbnailCaptured"})"},
          {R"({"type":"documentDescriptionChanged"})",
           R"({"name":null,"description":null,"type":"documentDescriptionChanged"})"},
          {R"({"type":"documentBackgroundsChanged","backgrounds":[]})",
           R"({"backgrounds":[],"pageName":null,"type":"documentBackgroundsChanged"})"},
          {R"({"type":"areaChanged","name":"A","area":)" + kArea + R"(,"moveContents":null})",
           R"({"name":"A","area":)" + kArea + R"(,"moveContents":false,"pageName":null,"type":"areaChanged"})"},
          {R"({"type":"exportPresetCreated","name":"x"})", R"({"name":"x","areas":[],"type":"exportPresetCreated"})"},
          {R"({"type":"animationRemoved","name":"x"})", R"({"name":"x","pageName":null,"type":"animationRemoved"})"},
          {R"({"type":"presentationModeExited","tick":3})", R"({"type":"presentationModeExited"})"},
          {R"({"type":"presentationTick","tick":12.0})", R"({"tick":12,"type":"presentationTick"})"},
          {R"({"type":"assetUpdated","path":"QLET/pdf/a.pdf","data":[1,2.5,0.0]})",
           R"({"path":"QLET/pdf/a.pdf","data":[1,2,0],"type":"assetUpdated"})"},
          {R"({"type":"elementsLayerConverted","elements":[]})",
           R"({"elements":[],"name":"","pageName":null,"type":"elementsLayerConverted"})"},
          {R"({"type":"encryptionChanged"})", R"({"password":null,"type":"encryptionChanged"})"},
          {R"({"type":"documentRebuilt","data":"bm8gZG9jdW1lbnQ="})",
           R"({"data":"bm8gZG9jdW1lbnQ=","type":"documentRebuilt"})"},
      }) {
    // Puts the input into the failure message, since all pairs share one expectation.
    SCOPED_TRACE(in);
    EXPECT_EQ(DocumentEvent::fromJsonText(in).toJsonText(), out);
  }
}

// Reads each text and expects Error. EXPECT_THROW also accepts a class derived from Error, so a
// list shows the family of the error and not its exact class.
template <class Error>
void expectReadError(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_THROW(DocumentEvent::fromJsonText(text), Error);
  }
}

// Two groups: values of the wrong JSON type, or required ones left out, give JsonTypeError;
// strings that are not valid base64 give JsonFormatError.
TEST(DocumentEventTest, FieldsThatBreakTheirRulesFailTheRead) {
  // A missing required field counts as a wrong type, as pagesAdded without pages shows. Not every
  // flag has a default: visible must be a real boolean, so absent, null and 1 all fail, whereas a
  // null duplicate in layersMerged reads as false. Likewise newIndex may be null in pageReordered
  // but may not be left out of toolReordered. The two ways of carrying bytes are not
  // interchangeable: assetUpdated takes an array of numbers and refuses base64 text, and
  // documentRebuilt takes base64 text and refuses an array. Strings are not turned into numbers,
  // so ["1"] fails too.
  expectReadError<JsonTypeError>({
      R"({"type":"pagesAdded"})",
      R"({"type":"pagesAdded","pages":[1]})",
      R"({"type":"pagesAdded","pages":[{"page":"x"}]})",
      R"({"type":"pagesAdded","pages":[{"initialArea":{"width":1,"height":1}}]})",
      R"({"type":"pageChanged","pageName":null})",
      R"({"type":"pageRenamed","oldName":"a","newName":1})",
      R"({"type":"elementsChanged","elements":{"e1":{}}})",
      R"({"type":"elementsRemoved","elements":"e1"})",
      R"({"type":"toolCreated","tool":[]})",
      R"({"type":"toolReordered","id":"t1"})",
      R"({"type":"documentBackgroundsChanged","backgrounds":["svg"]})",
      R"({"type":"waypointCreated","waypoint":null})",
      R"({"type":"waypointReordered","name":"W"})",
      R"({"type":"currentCollectionChanged"})",
      R"({"type":"layerChanged"})",
      R"({"type":"layersMerged","layers":["a",1]})",
      R"({"type":"layerVisibilityChanged","id":"a"})",
      R"({"type":"layerVisibilityChanged","id":"a","visible":null})",
      R"({"type":"layerVisibilityChanged","id":"a","visible":1})",
      R"({"type":"areaChanged","name":"A","area":"A"})",
      R"({"type":"areaChanged","name":"A","area":[]})",
      R"({"type":"exportPresetUpdated","name":"x"})",
      R"({"type":"animationAdded","animation":"T"})",
      R"({"type":"presentationModeEntered","track":)" + trackJson() + "}",
      R"({"type":"presentationModeEntered","track":)" + trackJson() + R"(,"fullScreen":"yes"})",
      R"({"type":"elementsLayerMoved","elements":["a"]})",
      R"({"type":"assetUpdated","path":"QLET/images/a.png","data":"AAEC"})",
      R"({"type":"assetUpdated","path":"QLET/images/a.png","data":["1"]})",
      R"({"type":"documentRebuilt","data":[80,75]})",
      R"({"type":"packAdded","pack":{}})",
      R"({"type":"encryptionChanged","password":1})",
  });
  // These are strings, so the type check passes and decoding fails. "AA!=" has the length of a
  // full base64 group, which leaves the character "!" as the only fault.
  expectReadError<JsonFormatError>({
      R"({"type":"thumbnailCaptured","data":"not base64!"})",
      R"({"type":"elementsCreated","elements":[],"assets":{"a":"%%"}})",
      R"({"type":"documentRebuilt","data":"AA!="})",
      R"({"type":"packAdded","pack":"@@@@"})",
  });
  // Bytes that are no archive fail with the archive reader's error.
  EXPECT_THROW(DocumentEvent::fromJsonText(R"({"type":"packAdded","pack":"bm8gcGFjaw=="})"), ArchiveError);
}

// An arrangement has no default, so a missing one is an error that lists what may be sent.
TEST(DocumentEventTest, ArrangementErrorsNameTheSupportedValues) {
  // Gives the error's text, or "read" when nothing was thrown, so an input that is wrongly
  // accepted shows up as a differing string. Errors of other classes are not caught and fail the
  // test.
  const auto message = [](const std::string& text) -> std::string {
    try {
      DocumentEvent::fromJsonText(text);
    } catch (const JsonArgumentError& e) {
      return e.what();
    }
    return "read";
  };
  // The elements are an empty but valid list, so only the arrangement can be at fault.
  EXPECT_EQ(message(R"({"type":"elementsArranged","elements":[]})"),
            "A value must be provided. Supported values: forward, backward, front, back");
  EXPECT_EQ(message(R"({"type":"elementsArranged","arrangement":null,"elements":[]})"),
            "A value must be provided. Supported values: forward, backward, front, back");
  // Names are case-sensitive, and a wrong one is quoted in the message, unlike a missing one.
  EXPECT_EQ(message(R"({"type":"elementsArranged","arrangement":"Front","elements":[]})"),
            "`Front` is not one of the supported values: forward, backward, front, back");
  // The string form has the enum's name in front; the JSON form is the bare "front".
  EXPECT_EQ(toString(Arrangement::front), "Arrangement.front");
}

// Tests the path check on its own first, then through the event reader, where a bad path is a
// format error and a bad byte a range error.
TEST(DocumentEventTest, AssetUpdatesFromPeersStayInsideTheAssetFoldersAndHoldBytes) {
  // One path for each asset folder, and one in a subfolder, which is allowed.
  for (const char* path : {"QLET/images/a.png", "QLET/textures/t.png", "QLET/pdf/d.pdf", "QLET/images/sub/a.svg"})
    EXPECT_TRUE(isAssetEntryPath(QString(path))) << path;
  // The cases fail at different steps. "QLET/imagesx/a.png" begins with a folder's name but has
  // "x" where the slash must be. "QLET/images/../info.json", the backslash path and the one with a
  // double slash do pass the folder test, so only isSafeEntryPath can refuse them.
  // "QLET/info.json" and the fonts and packs paths lie under QLET but in no asset folder.
  for (const char* path : {"", "x", "QLET/images/", "QLET/images", "QLET/info.json", "QLET/fonts/a.ttf",
                           "QLET/packs/p.qlet", "/QLET/images/a.png", "QLET/images/../info.json",
                           "QLET/images/..\\..\\a", "QLET/images//a.png", "qlet/images/a.png", "QLET/imagesx/a.png"})
    EXPECT_FALSE(isAssetEntryPath(QString(path))) << path;

  // The data is an empty array, which is valid, so the error can come only from the path.
  expectReadError<JsonFormatError>({
      R"({"type":"assetUpdated","path":"x","data":[]})",
      R"({"type":"assetUpdated","path":"QLET/images/../../etc/passwd","data":[]})",
      R"({"type":"assetUpdated","path":"META-INF/quillet.json","data":[]})",
  });
  // The cut toward zero comes before the range check: 256.5 becomes 256, one above the largest
  // byte. 1e300 does not fit a 64-bit integer and must give the same kind of error, not a wrapped
  // value.
  expectReadError<JsonRangeError>({
      R"({"type":"assetUpdated","path":"QLET/images/a.png","data":[1,2,300]})",
      R"({"type":"assetUpdated","path":"QLET/images/a.png","data":[-1]})",
      R"({"type":"assetUpdated","path":"QLET/images/a.png","data":[256.5]})",
      R"({"type":"assetUpdated","path":"QLET/images/a.png","data":[1e300]})",
  });
}

// Uses caps of 2 and 3 bytes, so that the limit can be tested without building a text of its real
// size.
TEST(DocumentEventTest, ArchiveTextIsRefusedBeyondItsCapBeforeDecoding) {
  const auto read = [](const std::string& text, std::int64_t cap) {
    const auto document = json::Document::parse(text);
    return readArchiveText(document.root(), "data", cap);
  };
  // A cap of 3 allows (3 + 2) / 3 * 4 = 4 characters, just the length of this text. The expected
  // bytes need an explicit length because they start with a zero byte.
  EXPECT_EQ(read(R"("AAEC")", 3), QByteArray("\x00\x01\x02", 3));
  // A cap of 2 gives (2 + 2) / 3 * 4 = 4 characters as well: the division rounds up to a whole
  // group, so the padded text of two bytes fits.
  EXPECT_EQ(read(R"("AAE=")", 2), QByteArray("\x00\x01", 2));
  // Four bytes need 8 characters, which is over the 4 that a cap of 3 allows.
  EXPECT_THROW(read(R"("AAECAw==")", 3), JsonRangeError);
  // The length alone decides: invalid text over the cap is refused the same way.
  EXPECT_THROW(read(R"("!!!!!!!!")", 3), JsonRangeError);
  // The type is checked before the length, so an array gives a type error whatever the cap.
  EXPECT_THROW(read("[]", 3), JsonTypeError);
  // This is 268,435,456 bytes, the default when a caller passes no cap.
  EXPECT_EQ(kMaxEventArchiveBytes, std::int64_t(256) << 20);
}

// Two tools are equal when they are of the same kind, whatever their names and ids, and events
// that hold tools inherit this.
TEST(DocumentEventTest, ToolsCompareByKind) {
  const DocumentEvent pen = ToolCreated({.tool = PenTool({.name = "Fine", .id = QString("a")})});
  const DocumentEvent otherPen = ToolCreated({.tool = PenTool({.name = "Bold", .id = QString("b")})});
  // Has the same id as the first pen, to show that a shared id does not make tools equal.
  const DocumentEvent eraser = ToolCreated({.tool = EraserTool({.id = QString("a")})});
  EXPECT_EQ(pen, otherPen);
  // The hash must ignore the name and id too, or equal events would hash differently.
  EXPECT_EQ(pen.hash(), otherPen.hash());
  EXPECT_NE(pen, eraser);

  // Wraps the list in an event, so the comparisons run through the union and not on bare lists.
  const auto replaced = [](List<Tool> tools) { return DocumentEvent(ToolsReplaced({.tools = std::move(tools)})); };
  EXPECT_EQ(replaced({PenTool(), UndoTool()}), replaced({PenTool({.name = "x"}), UndoTool()}));
  EXPECT_EQ(replaced({PenTool(), UndoTool()}).hash(), replaced({PenTool({.name = "x"}), UndoTool()}).hash());
  // Lists compare place by place: the same two kinds in another order are a different event.
  EXPECT_NE(replaced({PenTool(), UndoTool()}), replaced({UndoTool(), PenTool()}));
  // The length counts as well, even when the kinds present are the same.
  EXPECT_NE(replaced({PenTool()}), replaced({PenTool(), PenTool()}));
}

// Position and zoom belong to the sender's view: they are in the event and in its string form, but
// its JSON leaves them out.
TEST(DocumentEventTest, LocalCameraFieldsOfAPageChangeDoNotTravel) {
  const PageChanged sent({.pageName = "P", .position = QPointF(1, 2), .zoom = 3.0});
  EXPECT_EQ(sent.toJsonText(), R"({"pageName":"P","type":"pageChanged"})");
  EXPECT_EQ(sent.toString(), "DocumentEvent.pageChanged(pageName: P, position: Point(1.0, 2.0), zoom: 3.0)");
  const DocumentEvent received = DocumentEvent::fromJsonText(sent.toJsonText());
  // After the round trip both fields are unset, not zero, so a receiver can tell that no camera
  // was given.
  EXPECT_FALSE(received.as<PageChanged>()->position());
  EXPECT_FALSE(received.as<PageChanged>()->zoom());
  // The camera fields take part in equality, so an event does not equal its own round trip while
  // they are set.
  EXPECT_NE(received, DocumentEvent(sent));
  // Clearing just these two fields makes the events equal, which shows that nothing else was lost
  // on the way.
  EXPECT_EQ(received, DocumentEvent(sent.modified([](auto& f) {
              f.position.reset();
              f.zoom.reset();
            })));
}

// Checks both sides of a pack's identity: copies of one event share the document, while a pack
// built or read anew does not equal the first.
TEST(DocumentEventTest, PacksTravelAsTheirArchiveAndCompareByIdentity) {
  // The asset shows that the whole archive travels, not just the metadata with the name.
  const NoteData pack = makePack("Pack").setAsset("QLET/textures/t.png", "png");
  const PackUpdated event({.name = "Pack", .pack = pack});
  // Both sides are copies of one event and so point to the same shared document.
  EXPECT_EQ(DocumentEvent(event), DocumentEvent(event));
  // Built from the same NoteData and still unequal: each conversion to PackDocument makes its own
  // shared document, and the pointers are what is compared.
  EXPECT_NE(PackUpdated({.name = "Pack", .pack = pack}), event);

  const DocumentEvent back = DocumentEvent::fromJsonText(event.toJsonText());
  ASSERT_TRUE(back.is<PackUpdated>());
  // A reference into the document that "back" owns, so "back" must outlive it.
  const NoteData& read = back.as<PackUpdated>()->pack().document();
  EXPECT_EQ(read.name(), QString("Pack"));
  EXPECT_EQ(read.getAsset("QLET/textures/t.png"), QByteArray("png"));
  // The content has survived, but reading made a new document and so a new identity.
  EXPECT_NE(back, DocumentEvent(event));
  EXPECT_EQ(event.toString(), "DocumentEvent.packUpdated(name: Pack, pack: NoteData(name: Pack))");
}

// Log lines use the string form, so a set password appears only as a placeholder.
TEST(DocumentEventTest, StringFormsNeverShowThePassword) {
  const EncryptionChanged set({.password = Secret("hunter2")});
  EXPECT_FALSE(set.toString().contains("hunter2"));
  EXPECT_EQ(set.toString(), "DocumentEvent.encryptionChanged(password: <hidden>)");
  // A missing password is shown as null, so a reader can still tell whether one was set.
  EXPECT_EQ(EncryptionChanged().toString(), "DocumentEvent.encryptionChanged(password: null)");
  // Only the string form hides the password. The JSON form carries it in full, and isLocalOnly
  // counts this kind among the local ones.
  EXPECT_EQ(set.toJsonText(), R"({"password":"hunter2","type":"encryptionChanged"})");

  EXPECT_EQ(PresentationModeExited().toString(), "DocumentEvent.presentationModeExited()");
  // A kind without fields has nothing to differ in, so any two such events are equal.
  EXPECT_EQ(DocumentEvent(PresentationModeExited()), DocumentEvent(PresentationModeExited()));
  EXPECT_EQ(LayerRemoved({.id = "a"}).toString(), "DocumentEvent.layerRemoved(id: a, pageName: null)");
  // Inside an event's string form, enums keep their type's name and lists stand in brackets
  // without quotes.
  EXPECT_EQ(ElementsArranged({.arrangement = Arrangement::back, .elements = List<QString>{"e1", "e2"}}).toString(),
            "DocumentEvent.elementsArranged(arrangement: Arrangement.back, elements: [e1, e2], pageName: null)");
}

// Runs isLocalOnly over every kind and compares the whole set, so the test fails both when a
// listed kind is missing and when another kind is wrongly counted as local.
TEST(DocumentEventTest, ViewOnlyKindsAndThePasswordStayLocal) {
  std::set<std::string> local;
  for (const Case& c : everyKind()) {
    const DocumentEvent event = DocumentEvent::fromJsonText(c.json);
    // Collected by type name, so a failure shows which kind is extra or missing.
    if (isLocalOnly(event)) local.insert(std::string(event.typeValue()));
  }
  EXPECT_EQ(local, (std::set<std::string>{"currentCollectionChanged", "currentLayerChanged", "layerVisibilityChanged",
                                          "presentationModeEntered", "presentationModeExited", "presentationTick",
                                          "encryptionChanged"}));
}

// Covers the three outcomes of resolvePage: a given page, an empty new page, and a new page with
// an initial area.
TEST(DocumentEventTest, AddedPageDetailsResolveToAPage) {
  const List<Background> backgrounds{Background::fromJsonText(kBackground)};
  const DocumentPage page = DocumentPage::fromJsonText(pageJson());
  // The given page has no backgrounds and must stay so: the ones passed in are used only for a new
  // page.
  EXPECT_EQ(PageAddedDetails({.page = page}).resolvePage(backgrounds), page);

  const DocumentPage empty = PageAddedDetails().resolvePage(backgrounds);
  // Backgrounds compare by identity, so this holds only because the page keeps the very ones
  // passed in and does not rebuild them.
  EXPECT_EQ(empty.backgrounds(), backgrounds);
  EXPECT_TRUE(empty.areas().empty());
  EXPECT_TRUE(empty.layers().empty());

  // Passes no backgrounds, which leaves the area as the only content.
  const DocumentPage withArea =
      PageAddedDetails({.initialArea = InitialAreaDetails({.width = 800, .height = 600, .name = "I"})}).resolvePage({});
  ASSERT_EQ(withArea.areas().size(), 1u);
  // The details carry just a name and a size; the position (0, 0) and the isInitial flag are added
  // by resolvePage.
  EXPECT_EQ(withArea.areas()[0],
            Area({.name = "I", .width = 800, .height = 600, .position = QPointF(0, 0), .isInitial = true}));
  // The new name replaces the one given at construction.
  EXPECT_EQ(PageAddedDetails({.name = "a"}).withName("b").name(), "b");
}

}  // namespace
}  // namespace quillet
