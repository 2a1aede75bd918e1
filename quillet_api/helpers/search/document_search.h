#pragma once

#include <async_state/async/generator.h>
#include <quillet_api/helpers/search/search_result.h>
#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace quillet {

// Results come one at a time as the caller asks for them; a caller that
// stops early leaves the rest of the document unread.
using SearchSequence = Generator<SearchResult>;

// The typed text as a literal pattern that ignores case.
QRegularExpression literalSearchPattern(const QString& text);

// A value is found when the pattern matches anywhere in it.
namespace GlobalSearchHelper {
// Every page in page order: its name, then what the page search finds there
// (with the page's stem); the tools of the document info come last. The page
// named currentPageName (by stem or name) is searched as currentPage, the
// editor's unsaved state, when that is given. A page whose entry holds no
// readable page is skipped; a damaged archive entry throws ArchiveError from
// the next() that reaches it.
SearchSequence search(NoteData note, QRegularExpression pattern, QString currentPageName = QString(),
                      std::optional<DocumentPage> currentPage = std::nullopt);
}  // namespace GlobalSearchHelper

namespace PageSearchHelper {
// Areas, then named waypoints, then text and markdown elements of all layers,
// each in order, with an empty page stem.
SearchSequence search(DocumentPage page, QRegularExpression pattern);
}  // namespace PageSearchHelper

namespace DocumentInfoSearchHelper {
// The tools whose stored name matches, with their index in the tool list.
SearchSequence search(DocumentInfo info, QRegularExpression pattern);
}  // namespace DocumentInfoSearchHelper

}  // namespace quillet
