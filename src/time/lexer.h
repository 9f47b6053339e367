// Lexer: a byte sink that cuts what it receives into lexemes. Each byte that the current lexeme
// refuses starts the lexeme LexemeFor chooses; a lexeme may span several Receive calls.
#pragma once

#include "base/data_receiver.h"
#include "base/debuggable_exception.h"
#include "time/lexemes.h"

// A single Receive of 2^32 bytes or more: positions would not fit.
QZ_DECLARE_EXCEPTION(RequiredValueWouldOverflow, DebuggableException);

class Lexer : public DataReceiver {
public:
    explicit Lexer(EndLexemeAcceptor& endAcceptor) : endAcceptor(endAcceptor) {}
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;
    ~Lexer() override = default;

    // Forgets any current lexeme, sets the count to 0 and tells the end acceptor.
    void Start() override;
    // Raises RequiredValueWouldOverflow, before lexing anything, for 2^32 bytes or more;
    // exceptions of the acceptors pass through.
    void Receive(const uint8_t* begin, const uint8_t* end) override;
    // Finishes the current lexeme, then reports the end with the total count.
    void Finish() override;

protected:
    // The lexeme that handles a byte; it must take that byte when started at it.
    virtual Lexeme& LexemeFor(uint8_t byte) = 0;

private:
    Lexeme* current = nullptr;
    LexerPosition start = 0;
    LexerPosition count = 0;
    EndLexemeAcceptor& endAcceptor;
};
