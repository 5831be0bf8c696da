// The start-up check of a folder the game reads from.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/library.h"

namespace lib {

int checkFolder(const char* folder, const char* what) {
  if (!folder || !what) return 0;
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (fs::is_directory(status)) return 1;
  std::string reason = "no such folder";
  if (fs::exists(status)) {
    reason = "not a folder";
  } else if (error && status.type() != fs::file_type::not_found) {
    reason = error.message();
  }
  // Named as the player's shell would find it: absolute, against the working
  // directory (which may itself be gone; then as given).
  std::error_code ignored;
  fs::path where = fs::absolute(folder, ignored);
  if (where.empty()) where = folder;
  std::fprintf(stderr, "bexo: %s were not found in %s: %s\n", what, where.string().c_str(), reason.c_str());
  return 0;
}

}  // namespace lib
