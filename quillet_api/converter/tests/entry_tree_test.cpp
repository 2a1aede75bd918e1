// The element-wise rewrite of pages gives the very bytes, and the errors, of
// rewriting each page as one tree.

#include <quillet_api/converter/entry_tree.h>
#include <quillet_api/archive/archive_error.h>

#include <gtest/gtest.h>

namespace quillet {
namespace {

using namespace entryTree;

// Marks every element and renames its "layer" to show the update ran.
JsonObject mark(JsonObject element) {
  // The value is copied and "layer" itself stays: {"layer":"x"} gains "seen":"x", and {} gains
  // "seen":true.
  const JsonValue* layer = element.find(QStringLiteral("layer"));
  return element.inserted(QStringLiteral("seen"), layer ? *layer : JsonValue(true));
}

// The reference result: each page is parsed whole and only its top-level "layers" and their
// "content" are mapped. The names "page" and "layer" end up in error messages, so they must match
// those of the element-wise rewrite for the failure test to hold.
NoteData asTrees(const NoteData& document) {
  return updateEntries(document, QStringLiteral("QLET/pages/"), [](const JsonObject& page) {
    return mapList(page, QStringLiteral("layers"), QStringLiteral("page"), [](const JsonObject& layer) {
      return mapList(layer, QStringLiteral("content"), QStringLiteral("layer"), mark);
    });
  });
}

// Gives the error's text so that two runs can be compared. Another kind of exception passes
// through and fails the test.
std::string failure(const std::function<NoteData()>& run) {
  try {
    run();
  } catch (const ArchiveFormatError& error) {
    return error.what();
  }
  return "no error";
}

TEST(EntryTreeTest, ElementsRewrittenOneByOneGiveThePagesTreeResult) {
  // The first page gathers what a rewrite could alter by accident: 5.0 and -0.0, an integer above
  // the signed 64-bit range, escaped keys, elements and layers that are not objects, a null
  // content, and a second "layers" inside "tail" that must stay unmarked.
  const char* pages[] = {
      R"({"name":"p","layers":[{"id":"a","content":[{"type":"pen","layer":"x","w":5.0,"n":12345678901234567890},)"
      R"(7,null,{"k\"ey\u00e9":[1e300,-0.0,{"deep":[[]]}]}],"after":1},"plain",null,{"content":null},{"id":"b"}],)"
      R"("tail":{"layers":[{"content":[{}]}]}})",
      R"({"layers":null})",
      R"({})",
      R"({"layers":[],"pad":"\ud83d\ude00 \n"})",
      // A key given twice: only the tree keeps its last value, so the tree is used.
      R"({"layers":[{"content":[{"a":1}]}],"layers":[{"content":[{"b":2}],"content":[{"c":3}]}]})",
      R"({"layers":[{"id":"l","id":"m","content":[{"a":1,"a":2}]}]})",
  };
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    // An ordinary second page goes with each case, so that a page which needs the tree is followed
    // by one that does not.
    const NoteData document = NoteData()
                                  .setAsset("QLET/pages/0.a.json", page)
                                  .setAsset("QLET/pages/1.b.json", R"({"layers":[{"content":[{}]}]})");
    const NoteData streamed = updateLayerElements(document, QStringLiteral("QLET/pages/"), mark);
    const NoteData tree = asTrees(document);
    for (const char* path : {"QLET/pages/0.a.json", "QLET/pages/1.b.json"})
      EXPECT_EQ(streamed.getAsset(path), tree.getAsset(path)) << path;
  }
}

TEST(EntryTreeTest, ElementwiseRewritesFailAsTheTreeDoes) {
  // In order: layers that are no list, content that is no list, a page that is no object, JSON cut
  // short, and a byte that is not UTF-8.
  const char* pages[] = {
      R"({"layers":{}})", R"({"layers":[{"content":"x"}]})", R"([1])", R"({"layers":[)", "\xff",
  };
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    const NoteData document = NoteData().setAsset("QLET/pages/0.a.json", page);
    const std::string streamed =
        failure([&] { return updateLayerElements(document, QStringLiteral("QLET/pages/"), mark); });
    // Needed besides the comparison below, which would also hold if both ways succeeded and gave
    // "no error".
    EXPECT_NE(streamed, "no error");
    EXPECT_EQ(streamed, failure([&] { return asTrees(document); }));
  }
}

}  // namespace
}  // namespace quillet
