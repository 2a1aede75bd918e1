#pragma once

// The named options of the file-system operations.

namespace quillet {

struct ReadOptions {
  // Read the contents of files (false: names and kinds only).
  bool readData = true;
  // Ask the server even when a cached copy exists (remote stores only).
  bool forceRemote = false;
};

struct WriteOptions {
  // Send the change to the server at once (remote stores only).
  bool forceSync = false;
};

struct FetchOptions {
  // How many levels below the folder to list: 0 the folder as the back end
  // reads it (children unlisted), n that many more, negative the whole tree.
  int listLevel = 1;
  bool readData = true;
  bool forceRemote = false;
  // The path is an absolute local path outside the storage.
  bool absolute = false;
};

}  // namespace quillet
