/*
 * Builds paths under the folder named by the macro ONENOTE_READER_TEST_DATA, which the including
 * target must define as a string, and loads files as bytes.
 */
#pragma once

// The test files of tests/data, read whole.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet::onenote_reader::test_support {

inline std::string testDataPath(const std::string& name) { return std::string(ONENOTE_READER_TEST_DATA) + "/" + name; }

inline std::vector<std::uint8_t> readTestFile(const std::string& path) {
  // Binary mode keeps Windows from translating line ends or stopping early.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<std::uint8_t> testData(const std::string& name) { return readTestFile(testDataPath(name)); }

}  // namespace quillet::onenote_reader::test_support
