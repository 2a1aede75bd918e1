#pragma once

// The bodies of the library's calls, each ending in its finished result
// message (status byte, then the payload): init_app, reading a notebook
// package, reading a section file and reading the files of a notebook's
// folder. A parser error is an error
// result with its description; anything else thrown inside is a failure
// result, with the recorded stack trace when there is one.

#include <onenote_bridge/wire/wire_writer.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::onenote_reader {

onenote::wire::WireBuffer runInitApp();
onenote::wire::WireBuffer runParsePackageBytes(std::vector<std::uint8_t> packageBytes);
onenote::wire::WireBuffer runParseSectionBytes(std::vector<std::uint8_t> sectionBytes, std::string fileName);
onenote::wire::WireBuffer runParseNotebookFiles(std::vector<std::string> paths,
                                                std::vector<std::vector<std::uint8_t>> files);
onenote::wire::WireBuffer failureResult(std::string_view message);

// The file name without every trailing ".one" (matched with its case).
std::string sectionNameFromFileName(std::string fileName);

// Where the library's messages go: the application's log function when it
// bound one, else standard output.
enum class LogLevel { debug, warning };
void setLogFunction(void (*log)(std::int32_t level, const char* message));
void logMessage(LogLevel level, const std::string& message);

}  // namespace quillet::onenote_reader
