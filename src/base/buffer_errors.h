// Failures of fixed-size byte buffers, raised by several subsystems. None carries text.
#pragma once

#include "base/debuggable_exception.h"

// A formatter found its fixed output buffer full at a separator.
QZ_DECLARE_EXCEPTION(DataOverflow, DebuggableException);
// A fixed-capacity text holder was given more bytes than its capacity.
QZ_DECLARE_EXCEPTION(ConstDataCapacityExceeded, DebuggableException);
