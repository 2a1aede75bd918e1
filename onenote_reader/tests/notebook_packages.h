/*
 * Lets a test get a real cabinet at run time instead of keeping one as test data: one function
 * tells whether the tool runs here, the other writes the given files, packs them and returns the
 * package's bytes.
 */
#pragma once

// Notebook packages for the tests, made by Debian's gcab from files written
// to a temporary folder (a package's members keep their relative paths).

#include <onenote_reader/tests/test_files.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace quillet::onenote_reader::test_support {

inline bool gcabInstalled() { return std::system("gcab --version >/dev/null 2>&1") == 0; }

inline std::vector<std::uint8_t> buildPackage(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
  std::string pattern = (std::filesystem::temp_directory_path() / "onenote-package-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real folder name only after this
  // call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  const std::filesystem::path folder = pattern;
  std::string command = "cd '" + folder.string() + "' && gcab -c -z package.onepkg";
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path path = folder / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    command += " '" + name + "'";
  }
  // Standard error is left alone, so the tool's own complaint still reaches the test log.
  const int status = std::system((command + " >/dev/null").c_str());
  std::vector<std::uint8_t> package;
  if (status == 0) package = readTestFile((folder / "package.onepkg").string());
  // Removed before the status is looked at, so a failed gcab run leaves no folder behind either.
  std::filesystem::remove_all(folder);
  if (status != 0) throw std::runtime_error("gcab failed: " + command);
  return package;
}

}  // namespace quillet::onenote_reader::test_support
