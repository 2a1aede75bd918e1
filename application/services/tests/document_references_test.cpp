// What follows a stored document when it moves or is deleted, in the real
// settings and view-state stores of a data directory: its recent-file entry
// and the view state the editor reads for it.

#include <application/services/document_references.h>
#include <application/services/tests/storage_fixture.h>
#include <quillet_api/models/state/document_state_keys.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <application/services/typed_file_systems.h>

#include <gtest/gtest.h>

namespace quillet::test_support {
namespace {

AssetLocation at(const QString& path, const QString& remote = {}) {
  return AssetLocation({.remote = remote, .path = path});
}

class DocumentReferencesTest : public StorageTest {
 protected:
  std::shared_ptr<QuilletFileSystem::DocumentStateSystem> states(const AssetLocation& location) {
    auto store = fs->buildDocumentStateSystem(cubit->state().getRemote(location.remote()));
    run(store->initialize());
    return store;
  }
  // The camera the editor would restore for the document there; none without a state.
  std::optional<double> cameraAt(const AssetLocation& location) {
    const auto state = run(states(location)->getFile(documentStatePathKey(location)));
    if (!state) return std::nullopt;
    return state->camera().positionX();
  }
  void keep(const AssetLocation& location, double x) {
    run(states(location)->updateFile(
        documentStatePathKey(location),
        PersistedDocumentState({.camera = PersistedCameraState({.positionX = x}), .autoThumbnail = true})));
  }
};

TEST_F(DocumentReferencesTest, AViewStateFollowsItsDocumentOrFolderAndGoesWithADelete) {
  setConnections({LocalStorage({.name = "disk", .paths = Map<QString>({{"", dir.filePath("disk")}})})});
  keep(at("/Direct.qlet"), 1);
  keep(at("/A/x.qlet"), 2);
  keep(at("/A/B/y.qlet"), 3);
  // A neighbour whose name begins like the folder's is no part of it.
  keep(at("/Ab/z.qlet"), 4);
  finish(cubit->addRecentHistory(at("/A/B/y.qlet")));
  finish(cubit->addRecentHistory(at("/Direct.qlet")));

  run(moveDocumentReferences(*fs, at("/Direct.qlet"), at("/Plans.qlet"), false));
  EXPECT_EQ(cameraAt(at("/Direct.qlet")), std::nullopt);
  EXPECT_EQ(cameraAt(at("/Plans.qlet")), 1);
  EXPECT_EQ(cubit->state().history()[0], at("/Plans.qlet"));

  run(moveDocumentReferences(*fs, at("/A"), at("/C/A"), true));
  EXPECT_EQ(cameraAt(at("/A/x.qlet")), std::nullopt);
  EXPECT_EQ(cameraAt(at("/C/A/x.qlet")), 2);
  EXPECT_EQ(cameraAt(at("/C/A/B/y.qlet")), 3);
  EXPECT_EQ(cameraAt(at("/Ab/z.qlet")), 4);

  // Into another connection's store, keyed as that connection's editor reads it.
  run(moveDocumentReferences(*fs, at("/Plans.qlet"), at("/Plans.qlet", "disk"), false));
  EXPECT_EQ(cameraAt(at("/Plans.qlet")), std::nullopt);
  EXPECT_EQ(cameraAt(at("/Plans.qlet", "disk")), 1);
  EXPECT_EQ(cubit->state().history()[0], at("/Plans.qlet", "disk"));

  run(removeDocumentReferences(*fs, at("/C")));
  EXPECT_EQ(cameraAt(at("/C/A/x.qlet")), std::nullopt);
  EXPECT_EQ(cameraAt(at("/C/A/B/y.qlet")), std::nullopt);
  EXPECT_EQ(cameraAt(at("/Ab/z.qlet")), 4);
  EXPECT_EQ(cubit->state().history(), List<AssetLocation>({at("/Plans.qlet", "disk")}));
  run(removeDocumentReferences(*fs, at("/Plans.qlet", "disk")));
  EXPECT_EQ(cameraAt(at("/Plans.qlet", "disk")), std::nullopt);
  EXPECT_TRUE(cubit->state().history().empty());
}

}  // namespace
}  // namespace quillet::test_support
