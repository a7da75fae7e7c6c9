// A file that appears whole or not at all: written under a temporary name in
// the directory it is meant for, synced to the disk, and only then renamed to
// its name. Any failure on the way (a directory that cannot take it, a full
// disk, a failed sync) leaves nothing behind and says what went wrong.
#pragma once

#include <cstddef>
#include <string>

namespace vif {

class WholeFile {
 public:
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  ~WholeFile();  // removes the temporary file unless it was committed

  // Creates the temporary file beside `path`.
  bool Open(const std::string& path, std::string& error);
  // Appends `size` bytes.
  bool Write(const void* data, std::size_t size, std::string& error);
  // Syncs, closes and renames the temporary file to the path given to Open.
  bool Commit(std::string& error);
  // Removes the temporary file; the path is left as it was.
  void Discard();

  // For writers that take a descriptor or a name of their own.
  int fd() const { return fd_; }
  const std::string& temp_path() const { return temp_path_; }

 private:
  bool Fail(const std::string& what, int err, std::string& error);

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
};

}  // namespace vif
