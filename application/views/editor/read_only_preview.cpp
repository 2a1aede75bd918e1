/*
 * Builds an ordinary editor page configured as an embedding that neither saves nor edits. The
 * stored document and its location go into the page options, the surrounding editor's services
 * into a new environment, and the preview's two callbacks become the embedding's exit and open
 * actions.
 */
#include <application/views/editor/read_only_preview.h>

#include <application/views/editor/editor_page.h>
#include <application/views/error/error_page.h>

namespace quillet {

EditorPage* createReadOnlyPreview(const EditorEnvironment& outer, PageNavigator* navigator, ReadOnlyPreview preview,
                                  QWidget* parent) {
  ProjectPageOptions options;
  options.location = preview.location;
  // Copies the document into the std::any, so the page does not depend on the caller's object.
  options.data = std::any(preview.document);
  // The embedding's options as a query: saving and editing off.
  options.embedding = QMap<QString, QString>{{QStringLiteral("save"), QStringLiteral("false")},
                                             {QStringLiteral("editable"), QStringLiteral("false")},
                                             {QStringLiteral("fullScreen"), QStringLiteral("enabled")},
                                             {QStringLiteral("language"), QStringLiteral("user")},
                                             {QStringLiteral("theme"), QStringLiteral("user")},
                                             {QStringLiteral("fileName"), QString()}};
  // Starts from a default environment and takes over just these four members; whatever else the
  // outer one holds is not passed on.
  EditorEnvironment environment;
  environment.context = outer.context;
  environment.factory = outer.factory;
  environment.ask = outer.ask;
  environment.confirmFileVersion = outer.confirmFileVersion;
  environment.exitEmbedding = std::move(preview.exit);
  environment.openFromEmbedding = std::move(preview.open);
  auto* page = new EditorPage(std::move(options), std::move(environment), navigator, parent);
  page->setObjectName(QStringLiteral("readOnlyPreview"));
  return page;
}

}  // namespace quillet
