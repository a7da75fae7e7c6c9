// A file that appears only when it is whole: the bytes go to a hidden
// temporary file in the target's directory (so the final rename stays on one
// file system and is atomic), and only a successful Commit renames it to the
// name asked for. Dropped without a commit, or when the process is ended by
// a signal, the temporary file is removed: no half-written export is left.
// The file replaced keeps its permissions (a new one gets the umask's); the
// temporary name is ".NAME.XXXXXX", NAME cut short where the whole would be
// longer than a name can be.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace vif {

class OutputFile {
 public:
  // Creates the temporary file for `path`. Refuses a target that exists and
  // is not a regular file (a directory, a device) and a directory that
  // cannot be written; says why in `error`, in one line naming the file.
  static std::unique_ptr<OutputFile> Create(const std::string& path, std::string& error);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The name the file gets once committed, and the name it has until then.
  const std::string& path() const { return path_; }
  const std::string& temporary_path() const { return temporary_path_; }

  // Buffered writes. The first failure (a full disk, a size limit) is kept:
  // later writes are dropped and Commit refuses.
  bool Write(const void* bytes, std::size_t size);
  bool ok() const { return error_ == 0; }
  // One line naming the file and the failure, once !ok().
  std::string error() const;
  // Marks the file failed from outside, e.g. when a library that writes
  // through temporary_path() itself reports an error (errno-style code).
  void Fail(int error_code) {
    if (error_ == 0) error_ = error_code;
  }

  // Flushes, syncs and renames the file to path(). False (and the temporary
  // file removed) if anything failed along the way.
  bool Commit();

 private:
  OutputFile(std::string path, std::string temporary_path, int fd);
  bool Flush();
  void Discard();

  std::string path_;
  std::string temporary_path_;
  int fd_;
  int error_ = 0;
  bool committed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
};

}  // namespace vif
