// Console text through the firmware's text output protocols. The shell
// puts its own protocols there when the output is redirected (">a" to a
// file), so the tool's lines land wherever the command line sends them.
#include "../../rt/rt_platform.h"
#include "uefi.h"

enum { CHUNK = 128 };

/* The shell draws standard output (and its prompt) where the console
   output's own cursor stands, which text written through the standard error
   protocol does not move: the next prompt would land on the reason just
   printed. After a line end there, standard output's cursor moves down to
   where standard error's stands, when that is further down the same screen
   (a file that standard error goes to keeps a cursor that never moves). */
static void FollowErrorLine(void) {
  SIMPLE_TEXT_OUTPUT_INTERFACE *pOut = g_pUefiSystem->ConOut;
  SIMPLE_TEXT_OUTPUT_INTERFACE *pErr = g_pUefiSystem->StdErr;
  if (pOut == NULL || pErr == NULL || pOut == pErr || pOut->Mode == NULL || pErr->Mode == NULL)
    return;
  if (pErr->Mode->CursorColumn == 0 && pOut->Mode->CursorColumn == 0 &&
      pErr->Mode->CursorRow > pOut->Mode->CursorRow)
    pOut->SetCursorPosition(pOut, 0, (UINTN)pErr->Mode->CursorRow);
}

/* Bytes of UTF-8 text, each '\n' as the "\r\n" the console needs. */
void RtPlatformConsoleWrite(int Fd, const char *pText, size_t Length) {
  SIMPLE_TEXT_OUTPUT_INTERFACE *pOut = Fd == 2 ? g_pUefiSystem->StdErr : g_pUefiSystem->ConOut;
  CHAR16 Wide[CHUNK + 2];
  char Piece[CHUNK];
  size_t Done = 0;
  if (pOut == NULL)
    return;
  while (Done < Length) {
    size_t n = 0, w = 0;
    /* A piece ends at a line end or before a character would be cut. */
    while (Done + n < Length && n < CHUNK / 2) {
      unsigned char c = (unsigned char)pText[Done + n];
      if (c >= 0x80 && n + 4 > CHUNK / 2)
        break;
      Piece[n++] = (char)c;
      if (c == '\n')
        break;
    }
    while (Done + n < Length &&
           ((unsigned char)pText[Done + n] & 0xC0) == 0x80) { /* the rest of a cut character */
      Piece[n] = pText[Done + n];
      n++;
    }
    Piece[n] = 0;
    Done += n;
    if (n > 0 && Piece[n - 1] == '\n') {
      Piece[n - 1] = 0;
      w = (size_t)UefiToWide(Piece, Wide, CHUNK, 0);
      Wide[w++] = '\r';
      Wide[w++] = '\n';
      Wide[w] = 0;
      pOut->OutputString(pOut, Wide);
      if (Fd == 2)
        FollowErrorLine();
    } else {
      UefiToWide(Piece, Wide, CHUNK, 0);
      pOut->OutputString(pOut, Wide);
    }
  }
}

/* The progress line needs a terminal's carriage return and line clearing;
   the firmware's console has no line clearing, so it is never shown. */
int RtPlatformIsTerminal(int Fd) {
  (void)Fd;
  return 0;
}
