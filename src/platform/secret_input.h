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
   end ("\n" or "\r\n"); *pLen its length, *pShared 1 when the file may be
   read by its group or others (0 for standard input). LAN_SECRET_OK,
   LAN_SECRET_TOO_LONG, LAN_SECRET_NO_LINE, or an errno (EINTR when a signal
   came). */
int LanReadSecretFile(const char *Path, BYTE *Buf, size_t Cap, size_t *pLen, BOOL *pShared);

/* The environment variable Name into Buf (*pLen its length), then wiped
   where the process keeps it and removed, so that neither the process's
   environment nor its children show it. LAN_SECRET_OK, LAN_SECRET_TOO_LONG
   (nothing copied; wiped and removed all the same), or LAN_SECRET_NO_LINE
   when it is not set. */
int LanTakeSecretVariable(const char *Name, BYTE *Buf, size_t Cap, size_t *pLen);

/* While Holding, the process holds a secret: it cannot be dumped (no core
   file, no ptrace by another process of the user, /proc/PID/mem closed);
   Holding 0 when the secrets are wiped again. */
void LanHoldSecrets(BOOL Holding);

/* Whether standard input is a terminal to ask on. */
BOOL LanCanAsk(void);

/* Writes Prompt on standard error and reads one line from the terminal on
   standard input with echo off (restored on every path). The same results
   as LanReadSecretFile. */
int LanAskSecret(const char *Prompt, BYTE *Buf, size_t Cap, size_t *pLen);

#endif
