#pragma once

// Turns the reader's notebook, section groups, sections, pages and warnings
// into the OneNote model: lists keep the reader's order, numbers their
// units, and the reader's values are consumed (moved from).

#include <onenote_reader/one/reader_values.h>

namespace quillet::onenote_reader {

// "2024-03-05 9:07:02.5 +00": date, hour without leading zero, minutes,
// seconds, nanoseconds with trailing zeros removed (at least one digit).
std::string timeText(const UtcTime& time);
// Texts within a group joined by spaces, groups by line feeds.
std::string joinRecognizedText(const std::vector<std::vector<std::optional<std::string>>>& groups);

std::vector<onenote::OneNoteWarning> convertWarnings(std::vector<ReaderWarning>&& warnings);
onenote::OneNotePage convertPage(ReaderPage&& page);
onenote::OneNoteSection convertSection(ReaderSection&& section);
onenote::OneNoteNotebook convertNotebook(ReaderNotebook&& notebook);

}  // namespace quillet::onenote_reader
