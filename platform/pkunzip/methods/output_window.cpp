#include "platform/pkunzip/methods/output_window.h"

namespace pkunzip {

bool OutputWindow::flush() {
  if (sinkOpen_ && position_ > flushed_) sinkOpen_ = sink_(ring_ + flushed_, position_ - flushed_);
  flushed_ = position_;
  return sinkOpen_;
}

}  // namespace pkunzip
