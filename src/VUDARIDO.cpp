#include "VUDARIDO.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "FRU.h"
#include "FRUFILE.h"
#include "KCS.h"
#include "fru_image_check.h"
#include "platform/backend.h"
#include "platform/file_replace.h"
#include "progress.h"
#include "reasons.h"
#include "version.h"

FruInvAreaInfoResStruc_T m_FruInvAreaInfoRes;
WORD m_FruSize = 0;
LPBYTE m_pOldFruData = NULL;

enum {
  FILENAME_FIELD = 256, /* names of up to 255 characters */
  VALUE_FIELD = 32,     /* hexadecimal values of up to 31 characters */
  MIN_READ_CHUNK = 8,   /* the smallest Read FRU Data we shrink to */
  MAX_PORT = 0xFFFF,
  MAX_DEVICE = 0xFF
};

/* The text fields of the command line; an empty field means "not given". */
typedef struct CommandLine_T {
  char ReadFilename[FILENAME_FIELD];
  char WriteFilename[FILENAME_FIELD];
  char BasePort[VALUE_FIELD];
  char CmdStatusPort[VALUE_FIELD];
  char FruDeviceNum[VALUE_FIELD];
  char SimFilename[FILENAME_FIELD];
} CommandLine_T;

/* Options of our own, all spelled with "--". */
static BOOL m_Verify = 0;        /* read the image's range back after the update */
static BOOL m_SkipUnchanged = 0; /* write only the pieces that differ */
static BOOL m_Check = 0;         /* check the image's FRU format before any write */

static BOOL m_AreaRead = 0;                 /* m_pOldFruData holds the whole area as read */
static BYTE m_ReadChunk = FRU_MAX_TRANSFER; /* largest Read FRU Data the BMC takes */
static BOOL m_ReadChunkShown = 0;
static BYTE m_RefusedChunk = 0;       /* the latest Read FRU Data size refused */
static BYTE m_RefusedCode = 0;        /* and the completion code it got */
static LPBYTE m_pWrittenImage = NULL; /* the image just written, for --verify */
static DWORD m_WrittenSize = 0;

void VudaridoReset(void) {
  KcsReset();
  FruReset();
  FruFileReset();
  memset(&m_FruInvAreaInfoRes, 0, sizeof(m_FruInvAreaInfoRes));
  m_FruSize = 0;
  free(m_pOldFruData);
  m_pOldFruData = NULL;
  free(m_pWrittenImage);
  m_pWrittenImage = NULL;
  m_WrittenSize = 0;
  m_Verify = 0;
  m_SkipUnchanged = 0;
  m_Check = 0;
  m_AreaRead = 0;
  m_ReadChunk = FRU_MAX_TRANSFER;
  m_ReadChunkShown = 0;
  m_RefusedChunk = 0;
  m_RefusedCode = 0;
}

void PrintCopyRight(void) {
  printf("VUDARIDO FRU Inventory Area Utility, Version " VUDARIDO_VERSION "\n");
  printf("Copyright (c) 2026 The VUDARIDO Authors\n");
  printf("\n");
}

void PrintUsage(void) {
  printf("  Usage: VUDARIDO [-i INFILE] [-o OUTFILE] [-p1 BASE_PORT] [-p2 CMD_PORT] [-d "
         "FRU_DEVICE]\n\n");
  printf("    INFILE     -  Binary input file containing FRU data to flash\n");
  printf("    OUTFILE    -  Binary output file to save the FRU data to\n");
  printf("    BASE_PORT  -  KCS base port in hexadecimal (example: CA2)\n");
  printf("    CMD_PORT   -  KCS cmd/status port in hexadecimal (example: CA3)\n");
  printf("    FRU_DEVICE -  FRU storage device number in hexadecimal (example: 0)\n");
}

static void PrintOptions(void) {
  printf("\n  Options:\n\n");
  printf("    --sim FILE       -  Use a simulated BMC whose FRU area holds the bytes of FILE\n");
  printf("    --check          -  Check the image's FRU format before writing it\n");
  printf("    --skip-unchanged -  Write only the 64-byte pieces that differ from the area\n");
  printf("    --verify         -  Read the area back after writing and compare it\n");
  printf("    --help           -  Show this text\n");
  printf("    --version        -  Show the version\n");
}

/* ----------------------------------------------------------------------- */
/* Command line                                                            */

enum { PARSE_OK = 0, PARSE_REFUSED, PARSE_HELP, PARSE_VERSION };

/* What a value must be beside fitting its field. */
enum { VALUE_TEXT = 0, VALUE_PORT, VALUE_DEVICE };

typedef struct SwitchDef_T {
  char Letter;       /* lower case */
  char Digit;        /* after p: '1' or '2'; 0 for none */
  INT16 FieldOffset; /* where the value goes in CommandLine_T */
  INT16 Capacity;    /* field size, terminating zero included */
  BYTE ValueKind;
  const char *Misuse;
} SwitchDef_T;

static const SwitchDef_T m_Switches[] = {
    {'i', 0, offsetof(CommandLine_T, WriteFilename), FILENAME_FIELD, VALUE_TEXT,
     "  ERROR: Incorrect usage for -i switch\n\n"},
    {'o', 0, offsetof(CommandLine_T, ReadFilename), FILENAME_FIELD, VALUE_TEXT,
     "  ERROR: Incorrect usage for -o switch\n\n"},
    {'d', 0, offsetof(CommandLine_T, FruDeviceNum), VALUE_FIELD, VALUE_DEVICE,
     "  ERROR: Incorrect usage for -d switch\n\n"},
    {'p', '1', offsetof(CommandLine_T, BasePort), VALUE_FIELD, VALUE_PORT,
     "  ERROR: Incorrect usage for -p1 switch\n\n"},
    {'p', '2', offsetof(CommandLine_T, CmdStatusPort), VALUE_FIELD, VALUE_PORT,
     "  ERROR: Incorrect usage for -p2 switch\n\n"},
};
enum { NUM_SWITCHES = sizeof(m_Switches) / sizeof(m_Switches[0]) };

static char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

/* The "%x" conversion: leading blanks, an optional 0x, digits up to the first
   other character. 1 with *pValue set when a number was found. */
static BOOL ParseHex(const char *Text, unsigned long *pValue) {
  return sscanf(Text, "%lx", pValue) == 1;
}

/* A value the tool can act on: it fits its field and, for a port or a
   device, names one. An empty value counts as not given. */
static BOOL ValueAcceptable(const SwitchDef_T *pSwitch, const char *Value) {
  unsigned long Number;
  if (strlen(Value) >= (size_t)pSwitch->Capacity)
    return 0; /* a cut file name would name another file */
  if (Value[0] == 0 || pSwitch->ValueKind == VALUE_TEXT)
    return 1;
  if (!ParseHex(Value, &Number))
    return 0;
  return Number <=
         (pSwitch->ValueKind == VALUE_PORT ? (unsigned long)MAX_PORT : (unsigned long)MAX_DEVICE);
}

/* Our own "--" options. Returns PARSE_OK with *pUsed the arguments taken. */
static INT16 ParseLongOption(int argc, char **argv, INT16 i, CommandLine_T *pCmd, INT16 *pUsed) {
  const char *Arg = argv[i];
  *pUsed = 1;
  if (strcmp(Arg, "--help") == 0)
    return PARSE_HELP;
  if (strcmp(Arg, "--version") == 0)
    return PARSE_VERSION;
  if (strcmp(Arg, "--verify") == 0) {
    m_Verify = 1;
    return PARSE_OK;
  }
  if (strcmp(Arg, "--skip-unchanged") == 0) {
    m_SkipUnchanged = 1;
    return PARSE_OK;
  }
  if (strcmp(Arg, "--check") == 0) {
    m_Check = 1;
    return PARSE_OK;
  }
  if (strcmp(Arg, "--sim") == 0) {
    if (i + 1 >= argc || argv[i + 1][0] == 0 || strlen(argv[i + 1]) >= FILENAME_FIELD) {
      printf("  ERROR: Incorrect usage for --sim switch\n\n");
      PrintUsage();
      return PARSE_REFUSED;
    }
    strcpy(pCmd->SimFilename, argv[i + 1]);
    *pUsed = 2;
    return PARSE_OK;
  }
  PrintUsage();
  return PARSE_REFUSED;
}

/* Reads every argument into the fields; the first bad one prints the usage
   text (after its misuse line where the switch was recognised). */
static INT16 ParseArguments(int argc, char **argv, CommandLine_T *pCmd) {
  INT16 i = 1;

  if (argc < 2) {
    PrintUsage();
    return PARSE_REFUSED;
  }
  while (i < argc) {
    const char *Arg = argv[i];
    const SwitchDef_T *pSwitch = NULL;
    size_t SwitchLength;
    INT16 k;

    if (Arg[0] == '-' && Arg[1] == '-') {
      INT16 Used, Result = ParseLongOption(argc, argv, i, pCmd, &Used);
      if (Result != PARSE_OK)
        return Result;
      i = (INT16)(i + Used);
      continue;
    }
    if (Arg[0] != '-' && Arg[0] != '/') {
      PrintUsage();
      return PARSE_REFUSED;
    }
    for (k = 0; k < NUM_SWITCHES; k++) {
      if (ToLower(Arg[1]) != m_Switches[k].Letter)
        continue;
      if (m_Switches[k].Digit != 0 && Arg[2] != m_Switches[k].Digit)
        continue;
      pSwitch = &m_Switches[k];
      break;
    }
    if (pSwitch == NULL) {
      PrintUsage();
      return PARSE_REFUSED;
    }
    SwitchLength = pSwitch->Digit != 0 ? 3 : 2;
    if (i + 1 >= argc || strlen(Arg) > SwitchLength || !ValueAcceptable(pSwitch, argv[i + 1])) {
      printf("%s", pSwitch->Misuse);
      PrintUsage();
      return PARSE_REFUSED;
    }
    strcpy((char *)pCmd + pSwitch->FieldOffset, argv[i + 1]);
    i = (INT16)(i + 2);
  }
  return PARSE_OK;
}

/* Writes the settings, once, after the whole command line was accepted. */
static void ApplySettings(const CommandLine_T *pCmd) {
  unsigned long Value;
  WORD tmp;
  if (pCmd->BasePort[0] != 0 && ParseHex(pCmd->BasePort, &Value)) {
    tmp = (WORD)Value;
    KCS_BASE_ADDRESS = tmp;
    KCS_BMC_DATA = KCS_BASE_ADDRESS;
  }
  if (pCmd->CmdStatusPort[0] != 0 && ParseHex(pCmd->CmdStatusPort, &Value)) {
    tmp = (WORD)Value;
    KCS_CMD_STATUS_ADDRESS = tmp;
    KCS_BMC_CMD_STATUS = KCS_CMD_STATUS_ADDRESS;
  }
  if (pCmd->FruDeviceNum[0] != 0 && ParseHex(pCmd->FruDeviceNum, &Value)) {
    tmp = (WORD)Value;
    FRU_DEVICE_NUM = (BYTE)(tmp & 0xFF);
  }
}

/* ----------------------------------------------------------------------- */
/* Moving the area's bytes                                                 */

/* The BMC refused the size of a Read FRU Data, not the area: asking for less
   may succeed. */
static BOOL ReadSizeRefused(void) {
  BYTE Code = FRU_LastFailure.CompletionCode;
  return FRU_LastFailure.Kind == FRU_FAIL_COMPLETION &&
         (Code == 0xC7 || Code == 0xC8 || Code == 0xCA);
}

/* Reads Length bytes of the area from offset 0 into pBuf, in requests of at
   most m_ReadChunk bytes, none past the end. A short answer goes on from the
   first byte not yet read. 1 on success, else 0 after a reason line. */
static INT16 ReadFruArea(LPBYTE pBuf, DWORD Length, const char *Label) {
  DWORD Done = 0;

  ProgressBegin(Label, Length);
  while (Done < Length) {
    BYTE Want = (BYTE)((Length - Done) < m_ReadChunk ? (Length - Done) : m_ReadChunk);
    BYTE Got = ReadFruData(pBuf + Done, (WORD)Done, Want);
    if (Got == 0) {
      if (ReadSizeRefused() && Want > MIN_READ_CHUNK) {
        m_RefusedChunk = Want;
        m_RefusedCode = FRU_LastFailure.CompletionCode;
        m_ReadChunk = (BYTE)(Want / 2 < MIN_READ_CHUNK ? MIN_READ_CHUNK : Want / 2);
        m_ReadChunkShown = 0;
        continue;
      }
      ProgressEnd();
      ReportRequestFailure();
      return 0;
    }
    if (m_RefusedChunk != 0 && !m_ReadChunkShown) {
      ProgressEnd();
      ReportReason("the BMC refused Read FRU Data of %u bytes (completion code 0x%02X, %s); it "
                   "takes %u bytes per request",
                   (unsigned)m_RefusedChunk, (unsigned)m_RefusedCode,
                   CompletionCodeMeaning(m_RefusedCode, CMD_READ_FRU_DATA), (unsigned)m_ReadChunk);
      m_ReadChunkShown = 1;
      ProgressBegin(Label, Length);
    }
    Done += Got;
    ProgressUpdate(Done);
  }
  ProgressEnd();
  return 1;
}

INT16 WriteFruToFile(const char *Filename, LPBYTE pMem, WORD FruSize) {
  FileWriteError_T Error;
  if (!WriteWholeFile(Filename, pMem, FruSize, &Error)) {
    ReportReason("cannot save the FRU area to %s: %s failed: %s", Filename, Error.operation,
                 Error.sysErrno != 0 ? SystemErrorText(Error.sysErrno) : "short count");
    return 0;
  }
  return 1;
}

/* The save step: the whole area into m_pOldFruData, then into the file. */
static INT16 SaveFruArea(const char *Filename) {
  if (!ReadFruArea(m_pOldFruData, m_FruSize, "Reading FRU area"))
    return 0;
  m_AreaRead = 1;
  return WriteFruToFile(Filename, m_pOldFruData, m_FruSize);
}

/* Says why the image could not be loaded. */
static void ReportLoadFailure(const char *Filename) {
  int Errno = GetFruFileErrno();
  switch (GetFruFileStatus()) {
  case FRUFILE_OPEN_FAILED:
    ReportReason("cannot open %s: %s", Filename, SystemErrorText(Errno));
    break;
  case FRUFILE_SEEK_FAILED:
    ReportReason("%s: cannot seek (%s); the image must be a regular file", Filename,
                 SystemErrorText(Errno));
    break;
  case FRUFILE_NO_LENGTH:
    ReportReason("%s: the length of the file cannot be had (%s)", Filename, SystemErrorText(Errno));
    break;
  case FRUFILE_EMPTY:
    ReportReason("%s is empty", Filename);
    break;
  case FRUFILE_NO_MEMORY:
    ReportReason("out of memory for the image %s", Filename);
    break;
  case FRUFILE_SHORT_READ:
    ReportReason("%s: the read delivered fewer bytes than the file holds%s%s", Filename,
                 Errno != 0 ? ": " : "", Errno != 0 ? SystemErrorText(Errno) : "");
    break;
  default:
    break;
  }
}

/* Writes one piece, or leaves it when --skip-unchanged finds it already in the
   area. 1 on success. */
static INT16 WritePiece(LPBYTE pFileData, WORD Offset, BYTE Count, WORD *pWritten, WORD *pSkipped) {
  if (m_SkipUnchanged && memcmp(pFileData + Offset, m_pOldFruData + Offset, Count) == 0) {
    (*pSkipped)++;
    return 1;
  }
  if (!WriteFruData(pFileData + Offset, Offset, Count)) {
    ProgressEnd();
    ReportRequestFailure();
    return 0;
  }
  (*pWritten)++;
  ProgressUpdate((DWORD)Offset + Count);
  return 1;
}

static INT16 FailUpdate(void) {
  CloseFruFile();
  return 0;
}

INT16 WriteFileToFru(const char *Filename) {
  LPBYTE pFileData;
  DWORD FileSize;
  WORD NumReads;
  BYTE Remainder;
  WORD Offset = 0;
  WORD i;
  WORD Written = 0, Skipped = 0;
  FruImageProblem_T Problem;

  pFileData = OpenReadFruFile(Filename, m_FruSize);
  FileSize = GetFruFileSize();
  if (pFileData == NULL && GetFruFileStatus() != FRUFILE_TOO_LARGE) {
    ReportLoadFailure(Filename);
    return FailUpdate();
  }
  if (pFileData == NULL || FileSize > m_FruSize) {
    printf("  ERROR: Filesize exceeds FRU Inventory Area size!\n");
    if (FileSize == 0xFFFFFFFFUL)
      ReportReason("%s holds 4 GiB or more, the FRU area %u bytes", Filename, (unsigned)m_FruSize);
    else
      ReportReason("%s holds %lu bytes, the FRU area %u", Filename, (unsigned long)FileSize,
                   (unsigned)m_FruSize);
    return FailUpdate();
  }

  if (m_Check) {
    if (!CheckFruImage(pFileData, FileSize, &Problem)) {
      printf("  ERROR: FRU image format check failed!\n");
      ReportReason("%s: %s (offset 0x%04lX)", Filename, Problem.text,
                   (unsigned long)Problem.offset);
      return FailUpdate();
    }
    printf("  FRU Image Format Check Passed!\n");
  }

  /* The pieces stay those of the plain division whether or not some are
     skipped: 64 bytes each from offset 0, the last one shorter. */
  if (FileSize <= FRU_MAX_TRANSFER) {
    NumReads = 0;
    Remainder = (BYTE)FileSize;
  } else {
    NumReads = (WORD)(FileSize >> 6);
    Remainder = (BYTE)(FileSize & 0x3F);
  }

  if (m_SkipUnchanged && !m_AreaRead) {
    if (!ReadFruArea(m_pOldFruData, FileSize, "Reading FRU area"))
      return FailUpdate();
  }

  ProgressBegin("Writing FRU area", FileSize);
  for (i = 0; i < NumReads; i++) {
    if (!WritePiece(pFileData, Offset, FRU_MAX_TRANSFER, &Written, &Skipped))
      return FailUpdate();
    Offset = (WORD)(Offset + FRU_MAX_TRANSFER);
  }
  if (Remainder != 0) {
    if (!WritePiece(pFileData, Offset, Remainder, &Written, &Skipped))
      return FailUpdate();
  }
  ProgressEnd();
  if (m_SkipUnchanged)
    ReportReason("%u of %u pieces written, %u already right", (unsigned)Written,
                 (unsigned)(Written + Skipped), (unsigned)Skipped);

  if (m_Verify) {
    m_pWrittenImage = (LPBYTE)malloc(FileSize);
    if (m_pWrittenImage != NULL) {
      memcpy(m_pWrittenImage, pFileData, FileSize);
      m_WrittenSize = FileSize;
    }
  }
  CloseFruFile();
  return 1;
}

/* Reads back the range the image covers and compares it. */
static INT16 VerifyWrittenImage(void) {
  LPBYTE pReadBack;
  DWORD k, Differing = 0, First = 0;

  if (m_pWrittenImage == NULL) {
    ReportReason("out of memory for the verification");
    return 0;
  }
  pReadBack = (LPBYTE)malloc(m_WrittenSize);
  if (pReadBack == NULL) {
    ReportReason("out of memory for the verification");
    return 0;
  }
  if (!ReadFruArea(pReadBack, m_WrittenSize, "Verifying FRU area")) {
    free(pReadBack);
    return 0;
  }
  for (k = 0; k < m_WrittenSize; k++) {
    if (pReadBack[k] != m_pWrittenImage[k]) {
      if (Differing == 0)
        First = k;
      Differing++;
    }
  }
  if (Differing != 0)
    ReportReason("the area differs from the image at offset 0x%04lX (0x%02X read, 0x%02X written); "
                 "%lu of %lu bytes differ",
                 (unsigned long)First, (unsigned)pReadBack[First], (unsigned)m_pWrittenImage[First],
                 (unsigned long)Differing, (unsigned long)m_WrittenSize);
  free(pReadBack);
  return Differing == 0;
}

/* ----------------------------------------------------------------------- */
/* The run                                                                 */

/* Query, area buffer, save step, update step. Returns the exit status. */
static int RunSteps(const CommandLine_T *pCmd) {
  if (!GetFruInventoryAreaInfo(&m_FruInvAreaInfoRes)) {
    printf("  ERROR: Get FRU Inventory Area Info Command FAILED!\n");
    ReportRequestFailure();
    return VUDARIDO_EXIT_FAILED;
  }
  m_FruSize = (WORD)(m_FruInvAreaInfoRes.FruSizeMSB * 256 + m_FruInvAreaInfoRes.FruSizeLSB);
  if (m_FruSize == 0) {
    printf("  ERROR: FRU Iventory Area size must not be zero!\n");
    return VUDARIDO_EXIT_FAILED;
  }
  m_pOldFruData = (LPBYTE)malloc(m_FruSize);
  if (m_pOldFruData == NULL) {
    printf("  ERROR: Out of memory!\n");
    return VUDARIDO_EXIT_FAILED;
  }

  /* The save step runs first, so a backup holds the area from before any
     update of the same run. */
  if (pCmd->ReadFilename[0] != 0) {
    if (!SaveFruArea(pCmd->ReadFilename)) {
      printf("  ERROR: Writing FRU data to file!\n");
      return VUDARIDO_EXIT_FAILED;
    }
    printf("  FRU Repository File Created Successfully!\n");
  }
  if (pCmd->WriteFilename[0] != 0) {
    if (!WriteFileToFru(pCmd->WriteFilename)) {
      printf("  ERROR: Writing updating FRU data!\n");
      return VUDARIDO_EXIT_FAILED;
    }
    printf("  FRU Repository Updated Successfully!\n");
    if (m_Verify) {
      if (!VerifyWrittenImage()) {
        printf("  ERROR: Verifying FRU data!\n");
        return VUDARIDO_EXIT_FAILED;
      }
      printf("  FRU Repository Verified Successfully!\n");
    }
  }
  return VUDARIDO_EXIT_OK;
}

int VudaridoMain(int argc, char **argv) {
  CommandLine_T Cmd;
  INT16 Parsed;
  int Status;

  VudaridoReset();
  memset(&Cmd, 0, sizeof(Cmd));
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("VUDARIDO FRU Inventory Area Utility, Version " VUDARIDO_VERSION "\n");
    return VUDARIDO_EXIT_OK;
  }
  PrintCopyRight();
  Parsed = ParseArguments(argc, argv, &Cmd);
  if (Parsed == PARSE_HELP) {
    PrintUsage();
    PrintOptions();
    return VUDARIDO_EXIT_OK;
  }
  if (Parsed == PARSE_VERSION)
    return VUDARIDO_EXIT_OK; /* the banner's first line said it */
  if (Parsed != PARSE_OK)
    return VUDARIDO_EXIT_USAGE;
  if (Cmd.WriteFilename[0] == 0 && (m_Verify || m_SkipUnchanged || m_Check))
    ReportReason("--check, --skip-unchanged and --verify act only with -i");

  ApplySettings(&Cmd);
  if (!BackendOpen(Cmd.SimFilename[0] != 0 ? Cmd.SimFilename : NULL))
    return VUDARIDO_EXIT_FAILED;
  Status = RunSteps(&Cmd);
  fflush(stdout);
  if (!BackendClose())
    Status = VUDARIDO_EXIT_FAILED;
  free(m_pOldFruData);
  m_pOldFruData = NULL;
  free(m_pWrittenImage);
  m_pWrittenImage = NULL;
  return Status;
}
