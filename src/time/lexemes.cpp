/*
 * Takes bytes off the front of the input for each kind of lexeme and turns finished words into
 * reports. A word's letters pass through the filter into the caller's buffer, and the write
 * pointer keeps its place between calls, so a word may arrive in pieces. CompareWord supplies the
 * order that the binary search for reserved words rests on.
 */
#include "time/lexemes.h"

void IgnoredTextLexeme::Consume(LexerPosition, LexerPosition, ConstByteRange& input) {
    while (input.begin < input.end && ignored.Contains(*input.begin)) ++input.begin;
}

void CharacterLexeme::Consume(LexerPosition start, LexerPosition position, ConstByteRange& input) {
    // Only a lexeme that has taken nothing yet takes a byte: a character is one byte long.
    if (start < position || input.IsEmpty()) return;
    const uint8_t byte = *input.begin++;
    acceptor.Character(position, position + 1, byte);
}

WordLexeme::WordLexeme(const CharacterClass& wordClass, ByteRange buffer,
                       WordLexemeAcceptor* acceptor, DataFilter* filter)
    : wordClass(wordClass),
      write(buffer.begin),
      bufferEnd(buffer.end),
      bufferStart(buffer.begin),
      acceptor(acceptor),
      filter(filter) {}

void WordLexeme::StartAt(LexerPosition) {
    write = bufferStart;
}

void WordLexeme::Consume(LexerPosition start, LexerPosition position, ConstByteRange& input) {
    const uint8_t* letters = input.begin;
    while (letters < input.end && wordClass.Contains(*letters)) ++letters;
    ConstByteRange word{input.begin, letters};
    ByteRange free{write, bufferEnd};
    if (filter != nullptr) {
        filter->Process(word, free);
    } else {
        DataFilter::Copying().Process(word, free);
    }
    write = free.begin;
    // A word that touches the end of the input may go on in the next call, so it is reported only
    // once a refused byte follows or FinishAt is called.
    const bool endsHere = letters < input.end;
    const auto n = static_cast<LexerPosition>(letters - input.begin);
    input.begin = letters;
    if (endsHere) Report(start, position + n);
}

void WordLexeme::FinishAt(LexerPosition start, LexerPosition position) {
    Report(start, position);
}

void WordLexeme::Report(LexerPosition start, LexerPosition position) {
    // Letters beyond the buffer are dropped, so a full buffer may hold a cut word and is not
    // passed on.
    if (write < bufferEnd) {
        acceptor->Word(start, position, bufferStart, write);
    } else {
        acceptor->WordTooLong(start, position);
    }
}

int CompareWord(const uint8_t* wordBegin, const uint8_t* wordEnd, const char* tableWord) {
    const auto* table = reinterpret_cast<const uint8_t*>(tableWord);
    for (; wordBegin < wordEnd; ++wordBegin, ++table) {
        if (*table == 0) return 1;  // the table word is a prefix of the word
        if (*wordBegin != *table) return *wordBegin < *table ? -1 : 1;
    }
    // The word ran out first: "ma" against "mar" stops at 'r' and gives -1.
    return *table == 0 ? 0 : -1;
}
