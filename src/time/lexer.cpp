/*
 * Drives one lexeme at a time over the bytes received. The lexeme left from the previous call is
 * offered the new bytes first, and each byte refused starts the next lexeme. The count moves on
 * only after the whole block, so positions inside a block are the count plus an offset.
 */
#include "time/lexer.h"

#include <limits>

void Lexer::Start() {
    current = nullptr;
    count = 0;
    endAcceptor.BeginInput();
}

void Lexer::Receive(const uint8_t* begin, const uint8_t* end) {
    if (!(begin < end)) return;
    const auto total = static_cast<size_t>(end - begin);
    if (total > std::numeric_limits<LexerPosition>::max()) throw RequiredValueWouldOverflow();
    ConstByteRange input{begin, end};
    if (current == nullptr) {
        current = &LexemeFor(*begin);
        start = count;
        current->StartAt(count);
    }
    current->Consume(start, count, input);
    while (!input.IsEmpty()) {
        current = &LexemeFor(*input.begin);
        start = count + static_cast<LexerPosition>(input.begin - begin);
        current->StartAt(start);
        current->Consume(start, start, input);
    }
    count += static_cast<LexerPosition>(total);
}

void Lexer::Finish() {
    if (current != nullptr) {
        Lexeme* finishing = current;
        // Cleared first, so that an exception from FinishAt does not leave the lexeme to be
        // finished again.
        current = nullptr;
        finishing->FinishAt(start, count);
    }
    endAcceptor.EndInput(count);
}
