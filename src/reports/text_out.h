// Text from outside (FRU fields, file names, a BMC's answers) written so that
// it cannot steer the terminal or break a JSON document: control characters,
// DEL, the C1 controls, the bidirectional controls and the line and
// paragraph separators come out escaped, bytes that are not UTF-8 too.
#ifndef VUDARIDO_TEXT_OUT_H
#define VUDARIDO_TEXT_OUT_H

#include <stdio.h>

/* The length of the UTF-8 sequence at p (1 to 4) with its code point in
 * *pCodePoint, or 0 when the bytes there are not one: cut, overlong, a
 * surrogate, past U+10FFFF. */
int Utf8Character(const unsigned char *p, unsigned long *pCodePoint);

/* Text for people: \\, \n, \t, \r; other C0 controls, DEL and bytes that are
 * not UTF-8 as \xNN; C1 controls, U+202A to U+202E, U+2066 to U+2069, U+2028
 * and U+2029 as \uNNNN. */
void PutEscaped(const char *Text, FILE *Stream);
/* A JSON string, quotes included: " and \ escaped, the characters above as
 * \uNNNN, and each byte that is not UTF-8 as \ufffd, so the document stays
 * valid UTF-8. */
void PutJsonString(const char *Text, FILE *Stream);

#endif
