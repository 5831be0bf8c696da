// Whole-file reading, and the text files the game scans integers from.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/library.h"
#include "platform/state.h"

namespace lib::detail {

bool readWholeFile(const char* path, std::vector<unsigned char>& out, std::size_t limit) {
  out.clear();
  if (!path) return false;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // Only plain files: a directory, pipe or device could fail or never end.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= limit;
  if (ok) {
    out.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < out.size()) {
      ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;  // error, or the file shrank while read
      else done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

namespace {

constexpr std::size_t kMaxTextFileBytes = 64u * 1024 * 1024;

struct TextFile {
  bool open = false;
  std::vector<unsigned char> data;
  std::size_t pos = 0;
};

std::vector<TextFile>& textFiles() {  // handle = index + 1
  static std::vector<TextFile> files;
  return files;
}

TextFile* findFile(int handle) {
  std::vector<TextFile>& files = textFiles();
  if (handle < 1 || handle > static_cast<int>(files.size()) || !files[handle - 1].open) return nullptr;
  return &files[handle - 1];
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// What separates the values of a stage file: spaces, tabs, carriage returns
// and line feeds. Any other character, a vertical tab or form feed among them,
// ends the reading like a comma.
bool isSeparator(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int textFileHandleCount() {
  int count = 0;
  for (const TextFile& f : textFiles()) count += f.open ? 1 : 0;
  return count;
}

}  // namespace lib::detail

namespace lib {

int openTextFile(const char* path, int) {
  detail::TextFile file;
  if (!detail::readWholeFile(path, file.data, detail::kMaxTextFileBytes)) return 0;
  file.open = true;
  std::vector<detail::TextFile>& files = detail::textFiles();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].open) {
      files[i] = std::move(file);
      return static_cast<int>(i) + 1;
    }
  }
  files.push_back(std::move(file));
  return static_cast<int>(files.size());
}

// Separators first; then an optional sign and the digits. A sign with no
// digit after it is not a number: nothing is stored and the reading stays at
// the sign. A value beyond the range of int is stored as INT_MAX or INT_MIN,
// with all of its digits read.
int scanInt(int file, int* dest) {
  detail::TextFile* f = detail::findFile(file);
  if (!f) return -1;
  const std::vector<unsigned char>& d = f->data;
  std::size_t pos = f->pos;
  while (pos < d.size() && detail::isSeparator(d[pos])) ++pos;
  f->pos = pos;
  if (pos == d.size()) return -1;
  const bool negative = d[pos] == '-';
  if (d[pos] == '-' || d[pos] == '+') ++pos;
  if (pos == d.size() || !detail::isDigit(d[pos])) return 0;
  // Accumulate as a negative number, whose range reaches INT_MIN.
  long long value = 0;
  for (; pos < d.size() && detail::isDigit(d[pos]); ++pos)
    if (value > -(static_cast<long long>(INT_MAX) + 2)) value = value * 10 - (d[pos] - '0');
  if (!negative) value = -value;
  f->pos = pos;
  if (dest) *dest = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
  return 1;
}

void closeTextFile(int file) {
  detail::TextFile* f = detail::findFile(file);
  if (f) *f = detail::TextFile{};
}

}  // namespace lib
