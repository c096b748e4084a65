// The pin of an upload: which file, and which bytes, one examination of
// an archive applies to.
//
// Every step of an examination (the test, the listing, the extraction,
// the scan) opens the upload again by its name, and the uploader may still
// write to the directory. So the file is pinned once before the first
// step, and the verdict is acted on only while the name still holds that
// pinned file with those bytes: a file renamed over the name, written to,
// cut short or replaced makes another pin.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/file_identity.h"

namespace dos {

// The code pinUpload raises for a file whose size or times moved while
// its bytes were read. DOS has none for it; it is the platform's own, so
// that it is never taken for 70, a file another process holds locked.
inline constexpr int kChangedWhileRead = 170;

struct UploadPin {
  FileId file;  // the host file
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // modification time, ns since the epoch
  std::int64_t changedNs = 0;   // inode change time: no one can set it back
  std::string sha256;           // of the bytes read, lower-case hexadecimal
  std::string hostPath;         // where it was found

  // The same file holding the same bytes.
  bool operator==(const UploadPin&) const = default;
};

// Opens the regular file `dosPath` once (never through a symbolic link,
// never blocking on a pipe), reads it whole for its SHA-256 and records
// the rest from the open descriptor, before and after the read. Raises
// kChangedWhileRead when the file changed during the read, 70 when
// another process holds it locked, 53 when it is missing or "NUL", 75 when it is not a regular
// file or a link, 76 for a missing directory on the way, and the read's
// code when it cannot be read.
UploadPin pinUpload(std::string_view dosPath);

// Whether a file's fstat before and after the read of its bytes show
// it unchanged: the same size, modification time and change time. A
// write of the same length moves the times alone.
bool unchangedWhileRead(const struct stat& before, const struct stat& after);

// The SHA-256 of what the descriptor `fd` reads from its current offset
// to the end, lower-case hexadecimal. Raises the read's code on failure.
std::string sha256OfDescriptor(int fd);

// Whether another process holds the file of `pin` open for writing. The
// kernel answers through a read lease, which it refuses while a writer
// has the file open (for the file's owner, or with CAP_LEASE as root);
// otherwise writersInProc answers.
bool heldOpenForWriting(const UploadPin& pin);

// The same from /proc, which names every open descriptor and its access
// mode, as far as this process may look (its own user's processes, or all
// of them as root): a stat per descriptor of the machine.
bool writersInProc(const UploadPin& pin);

}  // namespace dos
