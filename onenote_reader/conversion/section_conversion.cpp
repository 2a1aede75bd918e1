/*
 * Converts the reader's values to the model from the top down: a notebook's entries lead to
 * sections and nested groups, a section to its page series, a series to its pages. Strings and
 * contents are moved, so a value must not be read again once converted. Times become text through
 * calendar arithmetic on whole days, with no use of the system's time zone or locale data.
 */
#include <onenote_reader/conversion/section_conversion.h>

#include <cstdio>

namespace quillet::onenote_reader {
namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Moves day 0 to 0000-03-01. With years starting in March the leap day is the last of its year,
  // so the month formula below needs no leap case.
  days += 719468;
  // Division truncates toward zero; taking off 146096 first rounds negative days down, which keeps
  // dayOfEra within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March. For 1970-01-01 dayOfEra is 135080, yearOfEra 369 and dayOfYear 306,
  // so the index is 10: January, day 1, and the year is 369 + 1600 + 1.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Calls itself for a group's entries, so the nesting of the result is that of the input.
std::vector<onenote::OneNoteSectionEntry> convertEntries(std::vector<ReaderEntry>&& entries) {
  std::vector<onenote::OneNoteSectionEntry> converted;
  converted.reserve(entries.size());
  for (ReaderEntry& entry : entries) {
    if (auto* section = std::get_if<ReaderSection>(&entry)) {
      converted.push_back(onenote::OneNoteSectionEntry::section(convertSection(std::move(*section))));
    } else {
      auto& group = std::get<ReaderSectionGroup>(entry);
      converted.push_back(onenote::OneNoteSectionEntry::sectionGroup(
          onenote::OneNoteSectionGroup{std::move(group.name), convertEntries(std::move(group.entries))}));
    }
  }
  return converted;
}

}  // namespace

std::string timeText(const UtcTime& time) {
  std::int64_t days = time.seconds / 86400;
  std::int64_t secondOfDay = time.seconds % 86400;
  // Before 1970 the remainder is negative: -1 second gives day 0 and -1, corrected here to day -1
  // and 86399, which is 23:59:59 on 1969-12-31.
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  std::int64_t year;
  unsigned month;
  unsigned day;
  civilFromDays(days, year, month, day);
  // The added billion keeps the leading zeros, and substr drops its 1: 20000000 ns becomes
  // "020000000", then "02" once the zeros are trimmed. Zero ends as "0", since the last digit
  // stays.
  std::string fraction = std::to_string(1000000000u + time.nanoseconds % 1000000000u).substr(1);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %lld:%02lld:%02lld.", static_cast<long long>(year), month, day,
                static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                static_cast<long long>(secondOfDay % 60));
  return text + fraction + " +00";
}

std::string joinRecognizedText(const std::vector<std::vector<std::optional<std::string>>>& groups) {
  std::string joined;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // The line feed is written even when a group has no text, so a group keeps its line number in
    // the result.
    if (g > 0) joined += '\n';
    bool first = true;
    for (const auto& entry : groups[g]) {
      // Absent texts are skipped before the space is added, so they leave no double blanks.
      if (!entry) continue;
      if (!first) joined += ' ';
      joined += *entry;
      first = false;
    }
  }
  return joined;
}

std::vector<onenote::OneNoteWarning> convertWarnings(std::vector<ReaderWarning>&& warnings) {
  std::vector<onenote::OneNoteWarning> converted;
  converted.reserve(warnings.size());
  for (ReaderWarning& warning : warnings) {
    onenote::OneNoteWarning out;
    out.message = std::move(warning.message);
    // A warning that belongs to no page leaves both page fields unset.
    if (warning.page) {
      out.pageId = warning.page->pageId.toString();
      out.pageTitle = std::move(warning.page->title);
    }
    converted.push_back(std::move(out));
  }
  return converted;
}

onenote::OneNotePage convertPage(ReaderPage&& page) {
  onenote::OneNotePage out;
  out.id = page.id.toString();
  out.title = std::move(page.title);
  out.level = page.level;
  out.createdAt = timeText(page.createdAt);
  // A page without a time of change counts as last changed when it was created.
  out.updatedAt = timeText(page.updatedAt ? *page.updatedAt : page.createdAt);
  out.author = std::move(page.author);
  out.height = page.height;
  out.contents = std::move(page.contents);
  // Absent recognition stays absent, while recognition without any groups gives an empty text.
  if (page.recognizedText) out.recognizedText = joinRecognizedText(*page.recognizedText);
  return out;
}

onenote::OneNoteSection convertSection(ReaderSection&& section) {
  onenote::OneNoteSection out;
  out.name = std::move(section.name);
  out.pageSeries.reserve(section.pageSeries.size());
  for (auto& series : section.pageSeries) {
    onenote::OneNotePageSeries converted;
    converted.pages.reserve(series.size());
    // A series without pages is kept as an empty one.
    for (ReaderPage& page : series) converted.pages.push_back(convertPage(std::move(page)));
    out.pageSeries.push_back(std::move(converted));
  }
  out.color = section.color;
  out.warnings = convertWarnings(std::move(section.warnings));
  return out;
}

onenote::OneNoteNotebook convertNotebook(ReaderNotebook&& notebook) {
  onenote::OneNoteNotebook out;
  out.entries = convertEntries(std::move(notebook.entries));
  out.color = notebook.color;
  out.warnings = convertWarnings(std::move(notebook.warnings));
  return out;
}

}  // namespace quillet::onenote_reader
