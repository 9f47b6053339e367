/*
 * Passes three pieces, one of them empty, through one appender to the same target, each with its
 * own Start and Finish, and checks that the bytes join up while neither call reaches the target.
 */
#include "streams/data_appender.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes.h"
#include "support/memory_sink.h"

namespace {

TEST(DataAppender, AppendsWithoutStartingOrFinishingTheTarget) {
    MemorySink target;
    DataAppender appender;
    for (const std::string piece : {"ab", "", "cde"}) {
        DataReceiver& sink = appender.SetTarget(target);
        sink.Start();
        const ConstByteRange bytes = Bytes(piece);
        sink.Write(bytes.begin, bytes.end);
        sink.Finish();
    }
    EXPECT_EQ(target.data, "abcde");
    EXPECT_EQ(target.starts, 0);
    EXPECT_EQ(target.finishes, 0);
}

}  // namespace
