/*
 * Creates the shared reader on first use; it holds no state.
 */
#include "streams/empty_data_reader.h"

EmptyDataReader& EmptyDataReader::Instance() {
    static EmptyDataReader instance;
    return instance;
}
