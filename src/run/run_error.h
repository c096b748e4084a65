// RunError: the error of a failing step, carrying its DOS error code.
//
// The platform's services raise the same type, so every failing step,
// whether in the system's own code or in a file or process service,
// reaches the error trap in force as one kind of error.
#pragma once

#include "platform/dos/dos_error.h"

namespace zebscan {

using RunError = dos::DosError;

}  // namespace zebscan
