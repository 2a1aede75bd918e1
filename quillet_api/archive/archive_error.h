#pragma once

#include <stdexcept>
#include <string>

namespace quillet {

// Every failure to read or write a document archive derives from this, so the
// boundary of a user action can report "the file is damaged" in one place.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bytes that are not a ZIP archive, a damaged archive or entry, an entry name
// outside the archive's folders, or a compression the reader cannot decode.
class ArchiveFormatError : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

// An archive or entry larger than the reader accepts; refused before any
// memory is set aside for it.
class ArchiveLimitError : public ArchiveError {
 public:
  using ArchiveError::ArchiveError;
};

// An encrypted archive opened without its password, or with another one.
class WrongPasswordError : public ArchiveError {
 public:
  explicit WrongPasswordError(bool passwordGiven)
      : ArchiveError(passwordGiven ? "Wrong password" : "The document is encrypted and needs a password"),
        passwordGiven_(passwordGiven) {}

  // False when no password was given at all.
  bool passwordGiven() const { return passwordGiven_; }

 private:
  bool passwordGiven_;
};

}  // namespace quillet
