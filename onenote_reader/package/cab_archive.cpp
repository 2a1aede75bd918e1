/*
 * Unpacks a cabinet held in memory by giving libmspack file callbacks that read from the package
 * bytes and write into vectors. unpackCabinet lists the members first, drops those whose names
 * safePackagePath refuses, and adds up the stated sizes before a member is unpacked. Each accepted
 * member is then extracted under a made-up name whose number leads memoryOpen to the matching
 * vector and limit. The callbacks report failure through their return values, as the library
 * expects.
 */
#include <onenote_reader/package/cab_archive.h>

#include <onenote_reader/store/text_decoding.h>

#include <mspack.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quillet::onenote_reader {
namespace {

// libmspack reads and writes through a table of file functions; these keep
// the package and each member in memory. Names are "package" and
// "member:N", N indexing outputs.
struct MemoryFile {
  Bytes input;
  // Set for a member being written and null for the package; the other callbacks tell the two
  // kinds of handle apart by it.
  std::vector<std::uint8_t>* output = nullptr;
  std::uint64_t limit = 0;
  std::size_t position = 0;
};

struct MemorySystem {
  mspack_system system;  // first, so the library's pointer is ours
  Bytes package;
  // Open member files keep pointers to these vectors, so the outer vector must not be resized
  // during an extraction.
  std::vector<std::vector<std::uint8_t>>* outputs = nullptr;
  // Runs parallel to outputs and must have the same size, because memoryOpen checks its index
  // against outputs alone.
  std::vector<std::uint64_t> limits;
};

// Only the package can be opened for reading and only members for writing. Another name or mode,
// an index past the outputs or a failed allocation gives null, which the library takes as a failed
// open.
mspack_file* memoryOpen(mspack_system* self, const char* name, int mode) {
  auto* owner = reinterpret_cast<MemorySystem*>(self);
  auto* file = new (std::nothrow) MemoryFile();
  if (file == nullptr) return nullptr;
  if (std::strcmp(name, "package") == 0 && mode == MSPACK_SYS_OPEN_READ) {
    file->input = owner->package;
  } else if (std::strncmp(name, "member:", 7) == 0 && mode == MSPACK_SYS_OPEN_WRITE) {
    const std::size_t index = std::strtoul(name + 7, nullptr, 10);
    if (index >= owner->outputs->size()) {
      delete file;
      return nullptr;
    }
    file->output = &(*owner->outputs)[index];
    file->limit = owner->limits[index];
  } else {
    delete file;
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(file);
}

void memoryClose(mspack_file* file) { delete reinterpret_cast<MemoryFile*>(file); }

int memoryRead(mspack_file* handle, void* buffer, int bytes) {
  auto* file = reinterpret_cast<MemoryFile*>(handle);
  if (bytes < 0 || file->output != nullptr) return -1;
  // Clipped to what is left, so a read at the end returns 0, the sign for end of file.
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(bytes), file->input.size() - file->position);
  if (count > 0) std::memcpy(buffer, file->input.data() + file->position, count);
  file->position += count;
  return static_cast<int>(count);
}

// The limit is tested before the append: with a limit of 10 and 8 bytes held, a write of 4 returns
// -1 and leaves the 8 as they were.
int memoryWrite(mspack_file* handle, void* buffer, int bytes) {
  auto* file = reinterpret_cast<MemoryFile*>(handle);
  if (bytes < 0 || file->output == nullptr) return -1;
  // A member may not unpack to more than its stated length.
  if (file->output->size() + static_cast<std::size_t>(bytes) > file->limit) return -1;
  const auto* data = static_cast<const std::uint8_t*>(buffer);
  file->output->insert(file->output->end(), data, data + bytes);
  return bytes;
}

int memorySeek(mspack_file* handle, off_t offset, int mode) {
  auto* file = reinterpret_cast<MemoryFile*>(handle);
  if (file->output != nullptr) return -1;
  std::int64_t base = 0;
  if (mode == MSPACK_SYS_SEEK_CUR) base = static_cast<std::int64_t>(file->position);
  if (mode == MSPACK_SYS_SEEK_END) base = static_cast<std::int64_t>(file->input.size());
  const std::int64_t target = base + offset;
  // The position just past the last byte is allowed. Keeping the target within the input also
  // keeps the subtraction in memoryRead from wrapping below zero.
  if (target < 0 || target > static_cast<std::int64_t>(file->input.size())) return -1;
  file->position = static_cast<std::size_t>(target);
  return 0;
}

off_t memoryTell(mspack_file* handle) {
  auto* file = reinterpret_cast<MemoryFile*>(handle);
  return static_cast<off_t>(file->output != nullptr ? file->output->size() : file->position);
}

// Messages are dropped; failures are noticed through null results and error codes.
void memoryMessage(mspack_file*, const char*, ...) {}
void* memoryAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void memoryFree(void* pointer) { std::free(pointer); }
// The library passes the source first and memmove takes the target first, hence the swapped
// arguments.
void memoryCopy(void* source, void* target, size_t bytes) { std::memmove(target, source, bytes); }

struct DecompressorDeleter {
  void operator()(mscab_decompressor* decompressor) const { mspack_destroy_cab_decompressor(decompressor); }
};

}  // namespace

std::string safePackagePath(std::string name) {
  // Backslashes are turned first so that the checks below see one separator: "a\\..\\b" becomes
  // "a/../b" and is refused.
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty() || name.front() == '/' || (name.size() > 1 && name[1] == ':')) return {};
  std::size_t start = 0;
  // The <= gives a trailing slash its own empty last part, so "a/" is refused just as "a//b" is.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part(name.data() + start, end - start);
    if (part == ".." || part == "." || part.empty()) return {};
    start = end + 1;
  }
  return name;
}

UnpackedPackage unpackCabinet(Bytes bytes) {
  if (bytes.size() < 4 || std::memcmp(bytes.data(), "MSCF", 4) != 0) {
    throw ParseError("This is not a OneNote notebook package (.onepkg)");
  }
  UnpackedPackage result;
  std::vector<std::vector<std::uint8_t>> outputs;
  MemorySystem memory{};
  memory.system = {memoryOpen,  memoryClose, memoryRead, memoryWrite, memorySeek,
                   memoryTell,  memoryMessage, memoryAlloc, memoryFree, memoryCopy, nullptr};
  memory.package = bytes;
  memory.outputs = &outputs;
  std::unique_ptr<mscab_decompressor, DecompressorDeleter> decompressor(
      mspack_create_cab_decompressor(&memory.system));
  if (!decompressor) throw ParseError("The notebook package could not be opened");
  mscabd_cabinet* cabinet = decompressor->open(decompressor.get(), "package");
  if (cabinet == nullptr) throw ParseError("The notebook package is damaged and cannot be opened");
  // Declared after the decompressor and therefore destroyed before it, on a throw as well: the
  // cabinet must be closed while its decompressor still exists.
  struct CabinetCloser {
    mscab_decompressor* decompressor;
    mscabd_cabinet* cabinet;
    ~CabinetCloser() { decompressor->close(decompressor, cabinet); }
  } closer{decompressor.get(), cabinet};
  if (cabinet->next != nullptr || (cabinet->flags & (MSCAB_HDR_PREVCAB | MSCAB_HDR_NEXTCAB)) != 0) {
    throw ParseError("The notebook package is split over several files, which cannot be read");
  }
  std::uint64_t total = 0;
  std::vector<std::pair<mscabd_file*, std::string>> members;
  for (mscabd_file* file = cabinet->files; file != nullptr; file = file->next) {
    std::string name = file->filename == nullptr ? "" : file->filename;
    // Without the UTF flag the name is read as Latin-1, so paths and warnings are UTF-8 in either
    // case.
    if ((file->attribs & MSCAB_ATTRIB_UTF_NAME) == 0) {
      name = latin1ToUtf8(Bytes(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    }
    std::string path = safePackagePath(name);
    if (path.empty()) {
      result.warnings.push_back("The package member \"" + name + "\" has an unsafe name and was left out");
      continue;
    }
    // The sum is 64 bits wide, so 32-bit lengths cannot wrap it before the test. It counts stated
    // lengths, and memoryWrite later holds each member to its own, which together bound the
    // output.
    total += static_cast<std::uint32_t>(file->length);
    if (total > kMaxUnpackedBytes) throw ParseError("The notebook package unpacks to more than 1 GiB, which is refused");
    members.emplace_back(file, std::move(path));
  }
  // Both lists get their final size before the first extraction, as memoryOpen indexes them by
  // member number.
  outputs.resize(members.size());
  memory.limits.resize(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    memory.limits[i] = static_cast<std::uint32_t>(members[i].first->length);
    const std::string target = "member:" + std::to_string(i);
    const int error = decompressor->extract(decompressor.get(), members[i].first, target.c_str());
    // One damaged member fails the whole package, unlike a refused name, which costs only that
    // member.
    if (error != MSPACK_ERR_OK) {
      throw ParseError("The notebook package is damaged: \"" + members[i].second + "\" cannot be unpacked");
    }
    result.files.push_back({std::move(members[i].second), std::move(outputs[i])});
  }
  return result;
}

}  // namespace quillet::onenote_reader
