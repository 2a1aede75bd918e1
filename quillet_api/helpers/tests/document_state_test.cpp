/*
 * Checks the JSON form of a persisted document state and the keys derived from a document's
 * location or content. Decoding fills in defaults for absent members and rejects wrong types, and
 * encoding writes the members in a fixed order, which lets the tests compare exact text. The key
 * tests build on one another: paths are normalised first, then encoded into path keys, while
 * content keys are made from a digest.
 */
#include <quillet_api/models/state/document_state_keys.h>
#include <quillet_api/models/state/persisted_document_state.h>

#include <record_kit/core/errors.h>
#include <tov_file_system_api/location/asset_location.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryFile>

namespace quillet {
namespace {

PersistedDocumentState decodeText(const char* text) { return decodePersistedDocumentState(QByteArray(text)); }

TEST(PersistedDocumentState, EmptyObjectReadsAsTheDefaultAndWritesAllElevenMembers) {
  const PersistedDocumentState state = decodeText("{}");
  EXPECT_EQ(state.version(), 1);
  EXPECT_FALSE(state.autoThumbnail());
  EXPECT_TRUE(state.areaNavigator().create());
  EXPECT_TRUE(state.areaNavigator().exact());
  EXPECT_FALSE(state.areaNavigator().ask());
  EXPECT_EQ(state.navigator().page(), "waypoints");
  // Members without a value are written as null, and doubles keep their ".0" even when whole. The
  // path key and the content hash are not among the members.
  EXPECT_EQ(encodePersistedDocumentState(state),
            QByteArray(R"({"version":1,"pageName":null,"camera":{"positionX":0.0,"positionY":0.0,"zoom":1.0,)"
                       R"("rotation":0.0},"pageCameras":{},"locks":{"lockCollection":false,"lockLayer":false,)"
                       R"("lockZoom":false,"lockHorizontal":false,"lockVertical":false,"lockRotation":false},)"
                       R"("selectedTool":{"toolId":null,"toolIndex":null},"navigator":{"enabled":false,)"
                       R"("page":"waypoints"},"layers":{"currentLayer":"","currentCollection":"",)"
                       R"("invisibleLayers":[]},"areaNavigator":{"create":true,"exact":true,"ask":false},)"
                       R"("autoThumbnail":false,"updatedAt":null})"));
}

TEST(PersistedDocumentState, ReadsNumbersSetsAndDropsKeyFields) {
  const PersistedDocumentState state = decodeText(
      R"({"version":2.9,"pathKey":"p","contentHash":"c","camera":{"zoom":2},"selectedTool":{"toolIndex":3.7},)"
      R"("navigator":{"page":"elsewhere"},"layers":{"invisibleLayers":["a","b","a"]},)"
      R"("pageCameras":{"One":{"positionX":4}},"updatedAt":"2026-01-02T03:04:05.006Z"})");
  // Fractions are cut off and not rounded: 2.9 reads as 2 here, and the tool index 3.7 as 3 below.
  EXPECT_EQ(state.version(), 2);
  // Both fields are present in the input but ignored, so a decoded state starts without them.
  EXPECT_FALSE(state.pathKey());
  EXPECT_FALSE(state.contentHash());
  EXPECT_EQ(state.camera(), PersistedCameraState({.zoom = 2.0}));
  EXPECT_EQ(state.selectedTool().toolIndex(), 3);
  // The repeated "a" counts once, and writing keeps the order of first appearance.
  EXPECT_EQ(state.layers().invisibleLayers().size(), 2u);
  EXPECT_EQ(state.updatedAt()->toMSecsSinceEpoch(),
            QDateTime::fromString("2026-01-02T03:04:05.006Z", Qt::ISODateWithMs).toMSecsSinceEpoch());

  const QByteArray written = encodePersistedDocumentState(state);
  EXPECT_TRUE(written.contains(R"("invisibleLayers":["a","b"])"));
  // The navigator page is free text: a value other than the default is kept as it is.
  EXPECT_TRUE(written.contains(R"("page":"elsewhere")"));
  EXPECT_TRUE(written.contains(R"("updatedAt":"2026-01-02T03:04:05.006Z")"));
  EXPECT_FALSE(written.contains("pathKey"));
  // The round trip compares equal only because the path key and content hash, which are not
  // written, were unset to begin with.
  EXPECT_EQ(decodePersistedDocumentState(written), state);
}

TEST(PersistedDocumentState, RefusesWhatIsNotAState) {
  for (const char* text : {"[]", "3", "\"x\""}) {
    // Caught by hand because the message is checked as well; ADD_FAILURE reports a text that
    // decodes without an error.
    try {
      decodeText(text);
      ADD_FAILURE() << text;
    } catch (const JsonFormatError& error) {
      EXPECT_STREQ(error.what(), "Invalid persisted document state");
    }
  }
  EXPECT_THROW(decodeText("{"), JsonFormatError);
  // The byte 0xFF never occurs in valid UTF-8, so the input is refused although its JSON structure
  // is complete.
  EXPECT_THROW(decodePersistedDocumentState(QByteArray("{\"pageName\":\"\xff\"}")), JsonFormatError);
  EXPECT_THROW(decodeText(R"({"updatedAt":"yesterday"})"), JsonFormatError);
  // Here the JSON is well formed but a member has the wrong type, which raises JsonTypeError. The
  // unreadable date above has the right type, a string, and counts as a format error.
  for (const char* text : {R"({"camera":{"zoom":"2"}})", R"({"layers":{"invisibleLayers":[1]}})",
                           R"({"pageCameras":{"a":3}})", R"({"camera":5})"}) {
    EXPECT_THROW(decodeText(text), JsonTypeError) << text;
  }
}

TEST(PersistedDocumentState, TouchStampsPathKeyAndTime) {
  const auto before = QDateTime::currentDateTimeUtc();
  const auto state = PersistedDocumentState().withContentHash(QStringLiteral("h")).touch(QStringLiteral("k"));
  EXPECT_EQ(state.pathKey(), "k");
  EXPECT_EQ(state.contentHash(), "h");
  // Not strictly greater, since both times can fall within the same millisecond.
  EXPECT_GE(*state.updatedAt(), before);
  EXPECT_EQ(state.updatedAt()->timeSpec(), Qt::UTC);
}

TEST(DocumentStateKeys, NormalisesPaths) {
  // Backslashes turn into slashes, runs of slashes shrink to one, a leading slash is added and a
  // trailing one removed, except for the root. An empty path stays empty. "." and ".." are not
  // resolved, so two spellings of one location can give different keys.
  const std::pair<const char*, const char*> cases[] = {{"Notes\\Week//plan.qlet/", "/Notes/Week/plan.qlet"},
                                                       {"/", "/"},
                                                       {"//", "/"},
                                                       {"a\\\\b", "/a/b"},
                                                       {"///", "/"},
                                                       {"", ""},
                                                       {"./A b/../c", "/./A b/../c"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(_normalizeDocumentStatePath(in), out) << in;
}

TEST(DocumentStateKeys, PathKeysOfTheThreeKinds) {
  // Rebuilds the expected key from its readable form, a prefix, a colon and the normalised path,
  // so that the cases below need no encoded text.
  const auto key = [](const char* text) {
    return QStringLiteral("path/") + QString::fromLatin1(QByteArray(text).toBase64(QByteArray::Base64UrlEncoding));
  };
  const AssetLocation local = AssetLocation::local(QStringLiteral("a/b.qlet"));
  EXPECT_EQ(documentStatePathKey(local), key(":/a/b.qlet"));
  // The flag changes the prefix of a local location from empty to "remote", so the same path gets
  // a different key.
  EXPECT_EQ(documentStatePathKey(local, true), key("remote:/a/b.qlet"));
  EXPECT_EQ(documentStatePathKey(AssetLocation({.remote = "dav", .path = "x"})), key("dav:/x"));
  // The drive is kept as an ordinary first segment, behind the added leading slash.
  EXPECT_EQ(documentStatePathKey(AssetLocation({.path = "C:\\Users\\x\\a.qlet", .absolute = true})),
            key("absolute:/C:/Users/x/a.qlet"));
  // The URL-safe alphabet, with padding.
  EXPECT_EQ(documentStatePathKey(AssetLocation::local(QStringLiteral("?>"))), "path/Oi8_Pg==");
  // An empty path has no key, while a lone backslash normalises to the root and does get one.
  EXPECT_EQ(documentStatePathKeyOrNull(AssetLocation::local(QString())), std::nullopt);
  EXPECT_EQ(documentStatePathKeyOrNull(AssetLocation::local(QStringLiteral("\\"))), key(":/"));
}

TEST(DocumentStateKeys, ContentKeyIsTheSha512_256Digest) {
  // Empty content is hashed like any other. SHA-512/256 has starting values of its own, so a
  // SHA-512 digest cut to 256 bits would not match these.
  EXPECT_EQ(documentStateContentHash(QByteArray()), "c672b8d1ef56ed28ab87c3622c5114069bdd3ad7b8f9737498d0c01ecef0967a");
  EXPECT_EQ(documentStateContentKey(documentStateContentHash("abc")),
            "content/53048e2681941ef99b2e29b76b4c7dabe4c2d0c634fc6d46e0e2f13107e7af23");
}

}  // namespace
}  // namespace quillet
