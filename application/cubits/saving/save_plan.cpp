/*
 * Decides where and how one save writes, without touching storage. planSave settles the target
 * first, then tries inPlace, createNew and createAt in that order, each ruling out the later ones,
 * with update as the remainder.
 */
#include <application/cubits/saving/save_plan.h>

#include <quillet_api/helpers/asset_file_type.h>

#include <utility>

namespace quillet {

namespace {

// The directory part of a "/"-separated path inside a connection.
QString directoryOfPath(const QString& path) {
  // "/inbox/a.qlet" gives "/inbox"; "/a.qlet" gives an empty directory, as does a path without a
  // slash.
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

}  // namespace

bool isDocumentLocation(const AssetLocation& location) {
  const std::optional<AssetFileType> type = fileType(location);
  return type == AssetFileType::note || type == AssetFileType::textNote;
}

SavePlan planSave(const SavePlanInput& input) {
  using Write = SavePlan::Write;
  const AssetLocation target = input.requested ? *input.requested : input.current;
  const bool outside = input.current.absolute() || input.wasRead;
  const bool document = isDocumentLocation(target);

  const bool inPlace = target.absolute() && target.remote().isEmpty() && document;
  // A target that is no document, such as "/a.png", leads to a new file even when it was
  // requested.
  const bool createNew = !inPlace && ((outside && !input.requested) || !document);
  const bool createAt = !inPlace && !createNew && input.requested && !(*input.requested == input.current);
  FileNameOptions newFile{.suffix = QStringLiteral(".qlet")};
  // A file read from outside has no directory in the store to stay beside.
  if (!outside) newFile.directory = target.path().isEmpty() ? input.initialDirectory : directoryOfPath(target.path());
  // A file made by createNew gets the .qlet suffix, so textForm stays off for it even if the
  // target is a text note.
  return SavePlan{
      .write = inPlace     ? Write::inPlace
               : createNew ? Write::createNew
               : createAt  ? Write::createAt
                           : Write::update,
      .target = target,
      .textForm = !createNew && fileType(target) == AssetFileType::textNote,
      .remote = input.connection && input.connection->is<DavRemoteStorage>(),
      .newFile = std::move(newFile),
  };
}

}  // namespace quillet
