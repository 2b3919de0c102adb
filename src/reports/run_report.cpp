#include "reports/run_report.h"

#include <stdlib.h>
#include <string.h>

#include "builds.h"
#include "fru/fru_print.h"
#include "reports/reasons.h"
#include "reports/text_out.h"

/* What is kept of one kind: strings one after the other, each with its
   terminating zero, or pieces of three bytes (offset LSB, MSB, length). */
typedef struct Kept_T {
  char *pData;
  DWORD Used;
  DWORD Capacity;
} Kept_T;

static BOOL m_Json = 0;
static BOOL m_DryRun = 0;
static Kept_T m_Results, m_Reasons, m_Notes, m_Pieces, m_Changes;

static void Forget(Kept_T *pKept) {
  free(pKept->pData);
  memset(pKept, 0, sizeof *pKept);
}

void RunReportReset(void) {
  m_Json = 0;
  m_DryRun = 0;
  Forget(&m_Results);
  Forget(&m_Reasons);
  Forget(&m_Notes);
  Forget(&m_Pieces);
  Forget(&m_Changes);
}

void RunReportBegin(BOOL Json, BOOL DryRun) {
  m_Json = Json;
  m_DryRun = DryRun;
}

BOOL RunReportJson(void) { return m_Json; }

FILE *RunReportLines(void) { return m_Json ? stderr : stdout; }

/* Appends Size bytes; the buffer doubles as it fills. Out of memory, the
   bytes are dropped (the run itself goes on) and 0 returned. */
static BOOL Keep(Kept_T *pKept, const void *pBytes, DWORD Size) {
#if !BUILD_HAS(BUILDS_WITH_JSON)
  /* A build without --json keeps nothing. */
  (void)pKept;
  (void)pBytes;
  (void)Size;
  return 0;
#else
  if (!m_Json)
    return 0;
  if (pKept->Used + Size > pKept->Capacity) {
    DWORD Capacity = pKept->Capacity != 0 ? pKept->Capacity : 256;
    while (Capacity < pKept->Used + Size)
      Capacity *= 2;
    char *pNew = (char *)malloc(Capacity);
    if (pNew == NULL)
      return 0;
    if (pKept->Used != 0)
      memcpy(pNew, pKept->pData, pKept->Used);
    free(pKept->pData);
    pKept->pData = pNew;
    pKept->Capacity = Capacity;
  }
  memcpy(pKept->pData + pKept->Used, pBytes, Size);
  pKept->Used += Size;
  return 1;
#endif
}

static BOOL KeepText(Kept_T *pKept, const char *Text) {
  return Keep(pKept, Text, (DWORD)strlen(Text) + 1);
}

void RunReportResult(const char *Line) {
  KeepText(&m_Results, strncmp(Line, "  ", 2) == 0 ? Line + 2 : Line);
}

#if !BUILD_HAS(BUILDS_WITH_JSON)
/* A build without --json keeps nothing. */
void RunReportReason(BOOL IsFailure, ReasonTag_T Tag, const char *Text) {
  (void)IsFailure;
  (void)Tag;
  (void)Text;
}
#else
void RunReportReason(BOOL IsFailure, ReasonTag_T Tag, const char *Text) {
  if (!IsFailure) {
    KeepText(&m_Notes, Text);
    return;
  }
  /* The kind, the detail, the value (LSB, MSB), then the text. */
  BYTE Head[4] = {ReasonTagKind(Tag), ReasonTagDetail(Tag),
                  (BYTE)((WORD)ReasonTagValue(Tag) & 0xFF), (BYTE)((WORD)ReasonTagValue(Tag) >> 8)};
  DWORD Before = m_Reasons.Used;
  /* Both or neither, so that the list stays readable when memory runs out. */
  if (!Keep(&m_Reasons, Head, sizeof Head) || !KeepText(&m_Reasons, Text))
    m_Reasons.Used = Before;
}
#endif

/* "vudarido: dry run: " and the text, on standard error. */
static void SayDryRun(const char *Text) {
  FlushStandardOutput();
  fputs("vudarido: dry run: ", stderr);
  fputs(Text, stderr);
}

void RunReportPiece(WORD Offset, BYTE Length) {
  BYTE Piece[3] = {(BYTE)(Offset & 0xFF), (BYTE)(Offset >> 8), Length};
  if (m_DryRun) {
    char Text[64];
    snprintf(Text, sizeof Text, "%u bytes at offset 0x%04X would be written\n", (unsigned)Length,
             (unsigned)Offset);
    SayDryRun(Text);
  }
  Keep(&m_Pieces, Piece, sizeof Piece);
}

/* A change's value in the dry-run line: quoted and escaped, or "(none)". */
static void SayValue(const char *pValue) {
  if (pValue == NULL) {
    fputs("(none)", stderr);
    return;
  }
  fputc('"', stderr);
  PutEscaped(pValue, stderr);
  fputc('"', stderr);
}

void RunReportChange(const char *Field, const char *pOld, const char *pNew) {
  if (m_DryRun) {
    SayDryRun(Field);
    fputs(": ", stderr);
    SayValue(pOld);
    fputs(" -> ", stderr);
    SayValue(pNew);
    fputc('\n', stderr);
  }
  /* The field, then the old and the new value, each after a mark (absent:
     none). */
  KeepText(&m_Changes, Field);
  KeepText(&m_Changes, pOld != NULL ? "=" : "");
  if (pOld != NULL)
    KeepText(&m_Changes, pOld);
  KeepText(&m_Changes, pNew != NULL ? "=" : "");
  if (pNew != NULL)
    KeepText(&m_Changes, pNew);
}

/* ----------------------------------------------------------------------- */
/* The document                                                            */

#if !BUILD_HAS(BUILDS_WITH_JSON)
void RunReportPrint(int ExitStatus, const BYTE *pImage, DWORD Size) {
  /* A build without --json has no document. */
  (void)ExitStatus;
  (void)pImage;
  (void)Size;
}
#if BUILD_HAS(BUILDS_WITH_BOX)
void RunReportPrintMembers(int ExitStatus, void (*pMembers)(void)) {
  (void)ExitStatus;
  (void)pMembers;
}
#endif
#else

/* The start of a list element or the end of a list, at the run's depth. */
static void NextElement(BOOL First) { printf("%s\n      ", First ? "" : ","); }
static void EndList(BOOL Empty) { printf(Empty ? "]" : "\n    ]"); }

static void PrintTexts(const char *Key, const Kept_T *pKept) {
  DWORD At = 0;
  printf(",\n    \"%s\": [", Key);
  while (At < pKept->Used) {
    NextElement(At == 0);
    PutJsonString(pKept->pData + At, stdout);
    At += (DWORD)strlen(pKept->pData + At) + 1;
  }
  EndList(pKept->Used == 0);
}

/* Each failure as {"kind": ..., "code"/"errno": N, "text": ...}. */
static void PrintReasons(void) {
  DWORD At = 0;
  printf(",\n    \"reasons\": [");
  while (At + 4 < m_Reasons.Used) {
    const BYTE *pHead = (const BYTE *)m_Reasons.pData + At;
    NextElement(At == 0);
    const char *Kind = ReasonKindName(pHead[0]);
    printf("{\"kind\": \"%s\"", Kind != NULL ? Kind : "other");
    INT16 Value = (INT16)(WORD)(pHead[2] | (pHead[3] << 8));
    if (pHead[1] == REASON_DETAIL_CODE)
      printf(", \"code\": %d", (int)Value);
    else if (pHead[1] == REASON_DETAIL_ERRNO)
      printf(", \"errno\": %d", (int)Value);
    else if (pHead[1] == REASON_DETAIL_SIGNAL)
      printf(", \"signal\": %d", (int)Value);
    printf(", \"text\": ");
    At += 4;
    PutJsonString(m_Reasons.pData + At, stdout);
    At += (DWORD)strlen(m_Reasons.pData + At) + 1;
    printf("}");
  }
  EndList(m_Reasons.Used == 0);
}

static void PrintPieces(void) {
  DWORD At;
  printf(",\n    \"pieces\": [");
  for (At = 0; At + 3 <= m_Pieces.Used; At += 3) {
    const BYTE *p = (const BYTE *)m_Pieces.pData + At;
    NextElement(At == 0);
    printf("{\"offset\": %u, \"length\": %u}", (unsigned)(p[0] | (p[1] << 8)), (unsigned)p[2]);
  }
  EndList(m_Pieces.Used == 0);
}

/* The string at *pAt as a JSON value, and past it. */
static void PrintNextString(DWORD *pAt) {
  PutJsonString(m_Changes.pData + *pAt, stdout);
  *pAt += (DWORD)strlen(m_Changes.pData + *pAt) + 1;
}

/* A value after its mark at *pAt: the string, or null; and past it. */
static void PrintNextValue(DWORD *pAt) {
  if (m_Changes.pData[(*pAt)++] == 0) {
    printf("null");
    return;
  }
  (*pAt)++; /* the mark's terminating zero */
  PrintNextString(pAt);
}

static void PrintChanges(void) {
  DWORD At = 0;
  printf(",\n    \"changes\": [");
  while (At < m_Changes.Used) {
    NextElement(At == 0);
    printf("{\"field\": ");
    PrintNextString(&At);
    printf(", \"old\": ");
    PrintNextValue(&At);
    printf(", \"new\": ");
    PrintNextValue(&At);
    printf("}");
  }
  EndList(m_Changes.Used == 0);
}

/* The run's member and the document's end. */
static void PrintRun(int ExitStatus) {
  printf("\n  \"run\": {\n    \"exit_status\": %d", ExitStatus);
  PrintTexts("results", &m_Results);
  PrintReasons();
  PrintTexts("notes", &m_Notes);
  printf(",\n    \"dry_run\": %s", m_DryRun ? "true" : "false");
  PrintPieces();
  PrintChanges();
  printf("\n  }\n}\n");
  FlushStandardOutput();
}

void RunReportPrint(int ExitStatus, const BYTE *pImage, DWORD Size) {
  if (!m_Json)
    return;
  fflush(stderr);
  printf("{");
  if (pImage != NULL) {
    (void)PrintFruJsonMembers(pImage, Size);
    printf(",");
  }
  PrintRun(ExitStatus);
}

void RunReportPrintMembers(int ExitStatus, void (*pMembers)(void)) {
  if (!m_Json)
    return;
  fflush(stderr);
  printf("{");
  pMembers();
  PrintRun(ExitStatus);
}
#endif
