// The console: text lines out (CR LF), whole lines in. Every write goes out at once and is
// checked; a failed read or write ends the run at once with status 1 and one line on standard
// error, and nothing more is written.
#pragma once

#include <cstdint>

void WriteText(const char* Text);
void WriteLine(const char* Text);  // the text and the line end, in one write
void WriteLineEnd();
// Two uppercase hexadecimal digits, high nibble first; no line end.
void WriteHex(uint8_t Value);

// Reads up to and including the next line end and discards it. A line ends at LF, or at CR
// with an LF directly after it; the LF is taken at the next wait, so the program never waits
// just to see whether one follows. At the end of input or a 0x1A, this wait and every later
// one return at once; the 0x1A stays unread where the input can seek.
void WaitForEnter();

// Whether standard output is a terminal whose locale's character set is UTF-8; the console's
// text is code page 437 everywhere else.
bool ConsoleTakesUtf8();

// Points the console at other descriptors (standard input and output are the default) and
// forgets any end of input seen; for running the program inside a test.
void ConsoleAttach(int Input, int Output);
