#include "platform/secret_input.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

/* One line from Fd, a byte at a time: nothing is read past its end (a
   password on standard input may be followed by data for another reader). */
static int ReadLine(int Fd, BYTE *Buf, size_t Cap, size_t *pLen) {
  size_t n = 0;
  bool any = false;
  for (;;) {
    BYTE c;
    ssize_t got = read(Fd, &c, 1);
    if (got < 0)
      return errno;
    if (got == 0)
      break;
    any = true;
    if (c == '\n')
      break;
    if (n == Cap)
      return LAN_SECRET_TOO_LONG;
    Buf[n++] = c;
  }
  if (!any)
    return LAN_SECRET_NO_LINE;
  if (n > 0 && Buf[n - 1] == '\r')
    Buf[--n] = 0;
  *pLen = n;
  return LAN_SECRET_OK;
}

int LanReadSecretFile(const char *Path, BYTE *Buf, size_t Cap, size_t *pLen, BOOL *pShared) {
  *pShared = 0;
  if (strcmp(Path, "-") == 0)
    return ReadLine(STDIN_FILENO, Buf, Cap, pLen);
  int fd = open(Path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return errno;
  struct stat st;
  // What was opened, as ssh judges a key: readable by group or others.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IRGRP | S_IROTH)) != 0)
    *pShared = 1;
  int rc = ReadLine(fd, Buf, Cap, pLen);
  close(fd);
  return rc;
}

int LanTakeSecretVariable(const char *Name, BYTE *Buf, size_t Cap, size_t *pLen) {
  char *Value = getenv(Name);
  if (Value == nullptr)
    return LAN_SECRET_NO_LINE;
  size_t Length = strlen(Value);
  int rc = Length > Cap ? (int)LAN_SECRET_TOO_LONG : (int)LAN_SECRET_OK;
  if (rc == LAN_SECRET_OK) {
    memcpy(Buf, Value, Length);
    *pLen = Length;
  }
  // The bytes themselves, where the process keeps them (/proc/PID/environ
  // reads them there), then the variable.
  volatile char *Wipe = Value;
  for (size_t k = 0; k < Length; k++)
    Wipe[k] = 0;
  unsetenv(Name);
  return rc;
}

void LanHoldSecrets(BOOL Holding) { (void)prctl(PR_SET_DUMPABLE, Holding ? 0 : 1, 0, 0, 0); }

/* Words on standard error for the one who types; nothing to do when they
   cannot be written. */
static void Say(const char *Text) {
  ssize_t written = write(STDERR_FILENO, Text, strlen(Text));
  (void)written;
}

BOOL LanCanAsk(void) { return isatty(STDIN_FILENO) ? 1 : 0; }

int LanAskSecret(const char *Prompt, BYTE *Buf, size_t Cap, size_t *pLen) {
  struct termios before, quiet;
  if (tcgetattr(STDIN_FILENO, &before) != 0)
    return errno;
  quiet = before;
  quiet.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
  quiet.c_lflag |= ICANON;
  Say(Prompt);
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0)
    return errno;
  int rc = ReadLine(STDIN_FILENO, Buf, Cap, pLen);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  Say("\n");
  return rc;
}
