// Moved to base/; here until every include names base/byte_range.h.
#pragma once

#include "base/byte_range.h"
