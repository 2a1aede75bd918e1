// Anchors the package's library before its first record lands.
namespace quillet::file_system_api {}
