// Whether the run can see every process still writing an upload.
//
// The open-for-writing check (upload_pin.h) asks the kernel for a read
// lease, which it grants only on the process's own files or with
// CAP_LEASE, and else looks in /proc, which shows another user's open
// files only with CAP_SYS_PTRACE. An upload directory where only this
// user can make files holds only its own uploads (or root's, which a
// lease sees with root's own capabilities).
#pragma once

#include <string_view>

namespace dos {

enum class WriterSight {
  kEveryWriter,   // a writer of any upload in the directory is seen
  kOwnUsersOnly,  // another user's writer is not: the settling time alone covers it
};

// What this process sees of the writers of uploads in the directory
// `dosDir`. kEveryWriter as well when the directory cannot be looked at
// (the setup check says so elsewhere).
WriterSight writerSightIn(std::string_view dosDir);

}  // namespace dos
