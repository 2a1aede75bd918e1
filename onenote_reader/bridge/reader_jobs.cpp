/*
 * Runs each library call as a body inside guarded, which turns a standard exception that escapes
 * it into a failure message. The parsing bodies first read their bytes, where a ParseError ends in
 * the call's own error message, then convert the reader's values to the model and encode them.
 * Input is taken by value so that it can be moved from or released along the way. The bound log
 * function is shared by every thread that logs.
 */
#include <onenote_reader/bridge/reader_jobs.h>

#include <onenote_bridge/wire/onenote_wire.h>
#include <onenote_reader/bridge/failure_report.h>
#include <onenote_reader/conversion/section_conversion.h>
#include <onenote_reader/one/section_reader.h>
#include <onenote_reader/package/notebook_reader.h>

#include <atomic>
#include <cstdio>
#include <new>

namespace quillet::onenote_reader {
namespace {

namespace wire = onenote::wire;

// Atomic because one thread may bind the function while workers log through it.
std::atomic<void (*)(std::int32_t, const char*)> logFunction{nullptr};

// Runs a job body; whatever escapes it becomes a failure result.
template <typename Body>
wire::WireBuffer guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // bad_alloc is a std::exception too, so it is caught first to get this fixed text without a
    // trace.
    return failureResult("The OneNote reader ran out of memory");
  } catch (const std::exception& failure) {
    std::string text = failure.what();
    const std::string trace = takeRecordedBacktrace();
    if (!trace.empty()) text += "\n" + trace;
    return failureResult(text);
  }
}

// Encodes a result; a value the format cannot hold is a broken invariant.
template <typename Write>
wire::WireBuffer encoded(Write&& write) {
  wire::WireWriter writer(1);
  try {
    write(writer);
  } catch (const wire::WireError& error) {
    // Raised again as a failure, so guarded reports it as one and the caller does not take it for
    // an error in the file.
    raiseFailure(std::string("The OneNote reader could not encode its result: ") + error.what());
  }
  return writer.release();
}

}  // namespace

// A null pointer is allowed and sends messages back to standard output.
void setLogFunction(void (*log)(std::int32_t level, const char* message)) { logFunction = log; }

void logMessage(LogLevel level, const std::string& message) {
  // Loaded once into a local: a second load for the call could find null after the check had
  // passed.
  if (auto log = logFunction.load()) {
    log(level == LogLevel::debug ? 0 : 1, message.c_str());
  } else {
    std::printf("onenote_reader %s: %s\n", level == LogLevel::debug ? "debug" : "warning", message.c_str());
    std::fflush(stdout);
  }
}

wire::WireBuffer failureResult(std::string_view message) {
  wire::WireWriter writer(1);
  writer.writeU8(wire::kStatusFailure);
  writer.writeText(message);
  return writer.release();
}

std::string sectionNameFromFileName(std::string fileName) {
  constexpr std::string_view kEnding = ".one";
  // A loop, so "Notes.one.one" becomes "Notes" and ".one" alone an empty name, while "Notes.ONE"
  // stays as it is.
  while (fileName.size() >= kEnding.size() && fileName.compare(fileName.size() - kEnding.size(), kEnding.size(), kEnding) == 0) {
    fileName.resize(fileName.size() - kEnding.size());
  }
  return fileName;
}

wire::WireBuffer runInitApp() {
  return guarded([] {
    if (enableBacktraces()) {
      logMessage(LogLevel::debug, std::string(kBacktraceVariable) + " is set already; stack traces stay as it says");
    }
    // Installed whichever way the variable was found; the branch above only logs.
    installBacktraceHook();
    return encoded([](wire::WireWriter& writer) { wire::writeInitAppSuccess(writer); });
  });
}

wire::WireBuffer runParsePackageBytes(std::vector<std::uint8_t> packageBytes) {
  return guarded([&] {
    ReaderNotebook notebook;
    try {
      notebook = readNotebookPackage(packageBytes);
    } catch (const ParseError& error) {
      return encoded([&](wire::WireWriter& writer) { wire::writeParsePackageBytesError(writer, error.what()); });
    }
    // Swapping with an empty temporary gives the package's memory back before the conversion
    // allocates its own; clear() would keep the capacity. The bytes must not be read after this.
    std::vector<std::uint8_t>().swap(packageBytes);
    onenote::OneNoteNotebook converted = convertNotebook(std::move(notebook));
    return encoded([&](wire::WireWriter& writer) { wire::writeParsePackageBytesSuccess(writer, std::move(converted)); });
  });
}

wire::WireBuffer runParseNotebookFiles(std::vector<std::string> paths, std::vector<std::vector<std::uint8_t>> files) {
  return guarded([&] {
    ReaderNotebook notebook;
    try {
      // Thrown inside the try so that a mismatch becomes an error result, and checked before the
      // loop, which indexes both lists by the count of files.
      if (paths.size() != files.size()) throw ParseError("The notebook's files and their paths do not match");
      std::vector<PackageFile> named;
      named.reserve(files.size());
      for (std::size_t i = 0; i < files.size(); ++i) named.push_back({std::move(paths[i]), std::move(files[i])});
      notebook = readNotebookFiles(std::move(named));
    } catch (const ParseError& error) {
      return encoded([&](wire::WireWriter& writer) { wire::writeParseNotebookFilesError(writer, error.what()); });
    }
    onenote::OneNoteNotebook converted = convertNotebook(std::move(notebook));
    return encoded([&](wire::WireWriter& writer) { wire::writeParseNotebookFilesSuccess(writer, std::move(converted)); });
  });
}

wire::WireBuffer runParseSectionBytes(std::vector<std::uint8_t> sectionBytes, std::string fileName) {
  return guarded([&] {
    ReaderSection section;
    try {
      section = readSectionBytes(sectionBytes, sectionNameFromFileName(std::move(fileName)));
    } catch (const ParseError& error) {
      return encoded([&](wire::WireWriter& writer) { wire::writeParseSectionBytesError(writer, error.what()); });
    }
    std::vector<std::uint8_t>().swap(sectionBytes);
    onenote::OneNoteSection converted = convertSection(std::move(section));
    return encoded([&](wire::WireWriter& writer) { wire::writeParseSectionBytesSuccess(writer, std::move(converted)); });
  });
}

}  // namespace quillet::onenote_reader
