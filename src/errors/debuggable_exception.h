// Moved to base/; here until every include names base/debuggable_exception.h.
#pragma once

#include "base/debuggable_exception.h"
