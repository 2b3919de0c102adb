/*
 * Works on plain character strings and makes no DOS call: one part cuts the raw command tail into
 * an argument vector, the other judges and builds 8.3 file names. The path check walks from name
 * to name, each step handing back where that name ended, and the derived name builds on the length
 * of the directory part. Backslash and slash count alike as separators.
 */
#include "dos_names.h"

#include <string.h>

enum { TAIL_TEXT = 127 };

static int Blank(char c) { return c == ' ' || c == '\t'; }

int DosSplitCommandTail(const unsigned char *pTail, char *pText, char **pArgv, int MaxArgs,
                        char *Program) {
  // Capped at 126, so a length byte of 200 reads no further than pTail[126]; the copies with their
  // terminators then need at most 127 bytes of pText.
  size_t Length = pTail[0] > TAIL_TEXT - 1 ? TAIL_TEXT - 1 : pTail[0];
  const char *pIn = (const char *)pTail + 1;
  const char *pEnd = pIn + Length;
  int Argc = 0;

  pArgv[Argc++] = Program;
  while (Argc < MaxArgs - 1) {
    int Quoted = 0;
    while (pIn < pEnd && Blank(*pIn))
      pIn++;
    if (pIn >= pEnd || *pIn == '\r')
      break;
    pArgv[Argc++] = pText;
    while (pIn < pEnd && *pIn != '\r' && (Quoted || !Blank(*pIn))) {
      // A quote may open inside an argument: a" "b gives a b, and "" gives an empty argument.
      if (*pIn == '"')
        Quoted = !Quoted;
      else
        *pText++ = *pIn;
      pIn++;
    }
    *pText++ = 0;
  }
  pArgv[Argc] = 0;
  return Argc;
}

static int Separator(char c) { return c == '\\' || c == '/'; }

static int Refused(unsigned char c) {
  const char *pBad = "\"*+,;=?[]|<>:";
  if (c < 0x20 || c == ' ')
    return 1;
  for (; *pBad != 0; pBad++)
    if (c == (unsigned char)*pBad)
      return 1;
  return 0;
}

/* One name of Path from Start to the next separator or the end: 1 when it
   fits 8.3 (or is "." or ".." and not the last). *pNext gets its end. */
static int NameValid(const char *Start, const char **pNext, int IsLast) {
  const char *p = Start;
  size_t Base = 0, Extension = 0;
  int Dot = 0;

  // As the last name, one with a leading dot goes to the loop below and is refused, having no
  // base.
  if (!IsLast && Start[0] == '.') {
    p = Start[1] == '.' ? Start + 2 : Start + 1;
    *pNext = p;
    return *p == 0 || Separator(*p);
  }
  for (; *p != 0 && !Separator(*p); p++) {
    if (*p == '.' && !Dot) {
      Dot = 1;
      continue;
    }
    if (Refused((unsigned char)*p) || *p == '.')
      break;
    if (Dot)
      Extension++;
    else
      Base++;
  }
  *pNext = p;
  if (*p != 0 && !Separator(*p))
    return 0;
  return Base >= 1 && Base <= 8 && Extension <= 3;
}

int DosPathValid(const char *Path) {
  const char *p = Path;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':')
    p += 2;
  if (Separator(*p))
    p++;
  if (*p == 0)
    return 0;
  for (;;) {
    const char *Next;
    const char *q = p;
    while (*q != 0 && !Separator(*q))
      q++;
    // A doubled separator leaves an empty name, refused for its base of 0 characters.
    if (!NameValid(p, &Next, *q == 0))
      return 0;
    if (*Next == 0)
      return 1;
    p = Next + 1;
    if (*p == 0)
      return 0; /* a trailing separator names no file */
  }
}

size_t DosDirectoryLength(const char *Path) {
  size_t Length = 0, i;
  for (i = 0; Path[i] != 0; i++)
    if (Separator(Path[i]) || (i == 1 && Path[1] == ':'))
      Length = i + 1;
  return Length;
}

int DosDerivedName(const char *Path, char Which, char *pName, size_t Size) {
  size_t Dir = DosDirectoryLength(Path), Stem = 0, Out;
  const char *pBase = Path + Dir;
  const char *pDot = strchr(pBase, '.');
  size_t BaseStem = pDot != NULL ? (size_t)(pDot - pBase) : strlen(pBase);
  Stem = BaseStem < 6 ? BaseStem : 6;
  Out = Dir + Stem + 2 + (pDot != NULL ? strlen(pDot) : 0);
  // Out excludes the final null: AREA.BIN gives 0 + 4 + 2 + 4 = 10, so Size must be at least 11.
  if (Out + 1 > Size)
    return 0;
  memcpy(pName, Path, Dir + Stem);
  pName[Dir + Stem] = '~';
  pName[Dir + Stem + 1] = Which;
  strcpy(pName + Dir + Stem + 2, pDot != NULL ? pDot : "");
  return 1;
}
