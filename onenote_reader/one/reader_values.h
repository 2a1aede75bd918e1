#pragma once

// What the reader makes of a notebook, its section groups, sections and
// pages before they become the OneNote model: the page-level values that
// the conversion formats (times, GUIDs, recognized text, warnings). Page
// content is built as model records directly by the page walker.

#include <onenote_bridge/wire/onenote_model.h>
#include <onenote_reader/store/store_types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillet::onenote_reader {

// A moment in UTC: seconds since 1970-01-01 and the nanoseconds after them.
struct UtcTime {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  // Seconds since 1980-01-01 (the store's 32-bit times).
  static UtcTime fromTime32(std::uint32_t value);
  // 100-nanosecond ticks since 1601-01-01.
  static UtcTime fromFileTime(std::uint64_t value);
};

struct PageContext {
  Guid pageId;
  std::string title;
};

struct ReaderWarning {
  std::string message;
  std::optional<PageContext> page;
};

struct ReaderPage {
  Guid id;
  std::optional<std::string> title;
  std::int32_t level = 0;
  UtcTime createdAt;
  std::optional<UtcTime> updatedAt;
  std::optional<std::string> author;
  std::optional<float> height;
  std::vector<onenote::OneNotePageContent> contents;
  // Groups of entries, each entry with or without a text.
  std::optional<std::vector<std::vector<std::optional<std::string>>>> recognizedText;
};

struct ReaderSection {
  std::string name;
  std::vector<std::vector<ReaderPage>> pageSeries;
  std::optional<onenote::OneNoteColor> color;
  std::vector<ReaderWarning> warnings;
};

struct ReaderSectionGroup;
using ReaderEntry = std::variant<ReaderSection, ReaderSectionGroup>;

struct ReaderSectionGroup {
  std::string name;
  std::vector<ReaderEntry> entries;
};

struct ReaderNotebook {
  std::vector<ReaderEntry> entries;
  std::optional<onenote::OneNoteColor> color;
  std::vector<ReaderWarning> warnings;
};

// A stored COLORREF (0x00BBGGRR, top byte the inverse of opacity); the
// value 0xFFFFFFFF means no colour.
std::optional<onenote::OneNoteColor> colorFromColorRef(std::uint32_t value);

}  // namespace quillet::onenote_reader
