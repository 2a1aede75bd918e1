// View states and templates kept in typed key stores through the codecs the
// application stores them with (compact JSON for view states, the archive
// for templates), over a local folder and in memory.

#include <quillet_api/converter/note_data_migrator.h>
#include <quillet_api/archive/archive_error.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/page/document_page.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <record_kit/core/errors.h>
#include <tov_file_system/api/key_file_system.h>
#include <tov_file_system/api/mock_key_file_system.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system/tests/test_support.h>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace quillet {
namespace {

using test_support::await;
using test_support::configIn;

// The name goes into SCOPED_TRACE alone, so a failure in the shared loop body tells which store it
// came from; make builds a byte store from the given configuration.
struct Backend {
  const char* name;
  std::function<std::shared_ptr<KeyFileSystem>(const FileSystemConfig&)> make;
};

// Both tests run their whole body once per entry, so the two stores have to agree on paths, errors
// and listings.
const Backend kBackends[] = {
    {"memory", [](const FileSystemConfig& config) { return std::make_shared<MockKeyFileSystem>(config); }},
    {"local", [](const FileSystemConfig& config) { return KeyDirectoryFileSystem::build(config, {}, std::nullopt); }},
};

TEST(TypedStoreCodecs, ViewStatesAreCompactJsonAndBadOnesStayOutOfListings) {
  const TypedCodec<PersistedDocumentState> codec{.onEncode = encodePersistedDocumentState,
                                                 .onDecode = decodePersistedDocumentState};
  // Text, numbers and a nested list are filled in, so the round trip below does not pass on
  // default values alone.
  PersistedDocumentState state({.pageName = QString("Cover"),
                                .camera = PersistedCameraState({.positionX = 10, .zoom = 2.5}),
                                .layers = PersistedLayerState({.invisibleLayers = {"a", "b"}})});
  // The path key is the editor's, never stored.
  state = state.touch(std::nullopt);
  for (const Backend& backend : kBackends) {
    SCOPED_TRACE(backend.name);
    QTemporaryDir temp;
    // The test keeps its own handle on the store beneath the codec: through it raw bytes can be
    // inspected, or damaged ones put in, without passing onEncode.
    const auto bytes = backend.make(configIn(temp.path(), "documentstates"));
    TypedKeyFileSystem<PersistedDocumentState> store(configIn(temp.path(), "documentstates"), codec, bytes);
    await(store.updateFile("/Plan.json", state));
    // Equality with the encoder's own output shows that the typed store adds nothing around the
    // encoded bytes.
    EXPECT_EQ(await(bytes->getFile("/Plan.json")), encodePersistedDocumentState(state));
    const auto read = await(store.getFile("/Plan.json"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, state);
    // Checked apart from the comparison above, so the time is known to survive whether or not ==
    // looks at it.
    EXPECT_EQ(read->updatedAt(), state.updatedAt());

    // Another JSON value, or no JSON at all, fails with the codec's error;
    // a listing shows the good state only.
    await(bytes->updateFile("/array.json", "[]"));
    // The text stops after the colon, so parsing fails, while "[]" parses and is refused for its
    // kind. The two files reach different failures in the decoder.
    await(bytes->updateFile("/cut.json", "{\"pageIndex\":"));
    try {
      await(store.getFile("/array.json"));
      // Reached when getFile returns normally; an exception of another type passes the catch below
      // and fails the test by itself.
      ADD_FAILURE() << "read";
    } catch (const JsonFormatError& error) {
      EXPECT_STREQ(error.what(), "Invalid persisted document state");
    }
    EXPECT_THROW(await(store.getFile("/cut.json")), JsonFormatError);
    const auto listed = await(store.getFiles());
    // Three files are stored and two do not decode, which leaves one. ASSERT stops here on another
    // count, because the next line indexes the list.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(*listed[0].data(), state);
  }
}

TEST(TypedStoreCodecs, TemplatesAreArchivesReadThroughTheLoader) {
  const TypedCodec<NoteData> codec{.onEncode = [](const NoteData& note) { return note.exportAsBytes(); },
                                   .onDecode = [](const QByteArray& bytes) { return noteDataMigrator(bytes); }};
  const NoteData blank = NoteData()
                             .setMetadata(FileMetadata({.type = NoteFileType::template_, .name = "Lined"}))
                             .addPage(DocumentPage(), QStringLiteral("Cover"))
                             .first;
  for (const Backend& backend : kBackends) {
    SCOPED_TRACE(backend.name);
    QTemporaryDir temp;
    const auto bytes = backend.make(configIn(temp.path(), "templates"));
    TypedKeyFileSystem<NoteData> store(configIn(temp.path(), "templates"), codec, bytes);
    // The name is given without a slash and comes back as a path with one. Creating it again keeps
    // the first file and puts the number before the extension.
    EXPECT_EQ(await(store.createFile("Lined.qlet", blank)), "/Lined.qlet");
    EXPECT_EQ(await(store.createFile("Lined.qlet", blank)), "/Lined (1).qlet");
    // These four bytes open a ZIP archive's first entry, so the stored form is a packed archive
    // and not bare JSON.
    EXPECT_TRUE(await(bytes->getFile("/Lined.qlet"))->startsWith("PK\x03\x04"));
    const auto read = await(store.getFile("/Lined.qlet"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->getMetadata()->name(), "Lined");
    EXPECT_EQ(read->getMetadata()->type(), NoteFileType::template_);
    EXPECT_EQ(read->getPages(), QStringList{"Cover"});

    // A damaged archive is the loader's error and is left out of listings.
    await(bytes->updateFile("/broken.qlet", "PK\x03\x04 damaged"));
    // The broken file keeps the right first four bytes, so a check of the signature alone would
    // let it through; the error has to come from reading further.
    EXPECT_THROW(await(store.getFile("/broken.qlet")), ArchiveError);
    EXPECT_EQ(await(store.getFiles()).size(), 2u);
  }
}

}  // namespace
}  // namespace quillet
