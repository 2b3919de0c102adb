// The secrets of the network transport, read where no copy is left behind:
// the first line of a file or of standard input, or typed at the terminal
// without echo. Read without a stdio buffer (Linux: plain read(2) on the
// descriptor, linux/lan_secret.cpp), so that no copy holds the bytes; the
// caller wipes its own buffer when done.
#ifndef VUDARIDO_SECRET_INPUT_H
#define VUDARIDO_SECRET_INPUT_H

#include <stddef.h>

#include "../types.h"

enum {
  LAN_SECRET_OK = 0,
  LAN_SECRET_TOO_LONG = -1, /* the line has more than Cap bytes */
  LAN_SECRET_NO_LINE = -2   /* the file is empty: not even an empty line */
};

/* The first line of Path ("-": standard input) into Buf, without its line
   end ("\n" or "\r\n"); *pLen its length. LAN_SECRET_OK, LAN_SECRET_TOO_LONG,
   LAN_SECRET_NO_LINE, or an errno (EINTR when a signal came). */
int LanReadSecretFile(const char *Path, BYTE *Buf, size_t Cap, size_t *pLen);

/* Whether standard input is a terminal to ask on. */
BOOL LanCanAsk(void);

/* Writes Prompt on standard error and reads one line from the terminal on
   standard input with echo off (restored on every path). The same results
   as LanReadSecretFile. */
int LanAskSecret(const char *Prompt, BYTE *Buf, size_t Cap, size_t *pLen);

#endif
