// Moved to base/; here until every include names base/buffer_errors.h.
#pragma once

#include "base/buffer_errors.h"
