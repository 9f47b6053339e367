/*
 * Passes received bytes straight on to the target, holding none back.
 */
#include "streams/data_appender.h"

#include <cassert>

void DataAppender::Receive(const uint8_t* begin, const uint8_t* end) {
    assert(target_ != nullptr);
    target_->Receive(begin, end);
}
