/*
 * Fills a range by repeated partial reads, or throws NoMoreData.
 */
#include "streams/data_reader.h"

void DataReader::ReadExactly(uint8_t* begin, uint8_t* end) {
    ByteRange rest(begin, end);
    while (!rest.IsEmpty() && HasMore()) ReadSome(rest);
    if (!rest.IsEmpty()) throw NoMoreData();
}
