// The command line, parsed once into the plan of the run: what to save,
// write, edit and print, through which transport, with which settings.
// Nothing is printed or touched here; a refused line comes back as a record
// that the front end turns into its usage text and reason.
#ifndef VUDARIDO_PLAN_H
#define VUDARIDO_PLAN_H

#include "frontend/switch_values.h"
#include "transports/kcs/transport_kcs.h"
#include "transports/kernel/transport_kernel.h"
#include "transports/lan/transport_lan.h"
#include "types.h"

typedef struct Plan_T {
  /* Texts point into argv, which outlives the run; "" when not given (an
     empty value counts as not given). */
  const char *ImagePath;    /* -i: the image written into the area */
  BOOL ImageGiven;          /* -i was given, perhaps with an empty name */
  const char *BackupPath;   /* -o: where the area is saved */
  BOOL BackupGiven;         /* -o was given, perhaps with an empty name (no backup) */
  const char *SimPath;      /* --sim: the file that holds the simulated area */
  const char *AreaFilePath; /* --file: the file is the FRU area, no BMC */
  const char *DataPortText; /* -p1, -p2 and -d as given, for the reasons */
  const char *CmdPortText;
  const char *DeviceText;
  WORD DataPort; /* the values of the three, the compiled-in defaults where not given */
  WORD CmdPort;
  BYTE Device;
  /* -t and -b as given, and their values: the controller behind the BMC the
     FRU device is at (BMC_SLAVE_ADDR: the BMC itself) and the BMC's channel
     to it (0: the primary IPMB). */
  const char *ControllerText;
  const char *ChannelText;
  BYTE Controller;
  BYTE Channel;
  const char *Transport; /* the transport table's entry: "kcs", "kernel" or "lan" */
  /* The network transport: --lan HOST[:PORT], --user, --password-file,
     --kg-file and --cipher as given ("" when not given). */
  const char *LanAddress;
  const char *LanUser;
  const char *PasswordFile;
  const char *KgFile;
  const char *CipherText;
  BYTE Cipher;             /* the suite --cipher names (3 or 17); 0: offer 17, fall back to 3 */
  const char *TimeoutText; /* --timeout as given, "" when not given */
  DWORD Timeout;      /* the run's bound in seconds: given, else 600 over the network; 0: none */
  BOOL Check;         /* check the image's FRU format before any write */
  BOOL SkipUnchanged; /* write only the pieces that differ */
  BOOL Verify;        /* read the area again after the save, the image's range after the update */
  BYTE WriteSize;     /* largest Write FRU Data piece; 0: not given (64) */
  BOOL WriteSizeAuto; /* --write-size auto: from 64, smaller when the BMC refuses a size */
  BOOL UndoOnFailure; /* --undo-on-failure: a failed write puts the old bytes back */
  BOOL Kernel;        /* --kernel */
  BOOL AllowEmptyPassword; /* --allow-empty-password */
  BOOL Print;         /* --print or --json */
  BOOL Json;          /* --json */
  BOOL DryRun;        /* --dry-run: read, check and list, write nothing */
  BOOL Trace;         /* --trace: every request and answer on standard error */
  BOOL Quiet;         /* -q, --quiet: no progress and no notes on standard error */
  BOOL List;          /* --list: every FRU device the SDR repository names, with its size */
  BOOL All;           /* --all: every readable device read: printed, in the document or saved */
  /* The FRU descriptions (the Linux build): --apply FILE and --from FILE
     ("" when not given; "-" is standard input), --repair, --size N. */
  const char *ApplyPath;
  const char *FromPath;
  BOOL Repair;
  const char *SizeText;
  WORD Size; /* --size: the new --file's size; 0 when not given */
  BOOL Help;
  BOOL Version;
  INT16 SetCount; /* the --set and --clear values, in order */
  const char *Sets[MAX_SETS];
  BOOL Clears[MAX_SETS]; /* Sets[k] is the field of a --clear, not FIELD=VALUE */
  /* Each entry's settings, filled from the switches (last: the short
     fields above stay near the start of the record). */
  KcsSettings_T Kcs;
  KernelSettings_T KernelDev;
  LanEntrySettings_T Lan;
  /* The settings of Transport, for its open: one of the three above, of the
     plan ParsePlan filled (a copy of the plan still points there). */
  const void *pTransportSettings;
} Plan_T;

/* How a command line was refused. */
enum PlanVerdict_E {
  PLAN_OK = 0,
  PLAN_SWITCH_REFUSED,     /* a recognised switch: its misuse line, the usage, the reason */
  PLAN_ARGUMENT_REFUSED,   /* no switch at all (Arg null) or one that names none: usage, reason */
  PLAN_TOO_MANY_ARGUMENTS, /* more than MAX_ARGUMENTS: usage, reason */
  PLAN_AREA_FILE_NOT_ALONE /* --file with switches that need a BMC: usage, reason */
};
/* The most arguments a command line may have: a 16-bit count. */
enum { MAX_ARGUMENTS = 32767 };
typedef struct PlanRefusal_T {
  const char *Name; /* the switch as the table spells it */
  BYTE ValueKind;   /* its ValueKind_E */
  INT16 Verdict;    /* SwitchVerdict_E */
  const char *Arg;  /* the argument as given, or null */
  const char *Value;
  const char *Hint; /* an unknown argument: the option it likely meant, or null */
} PlanRefusal_T;

/* Parses argv[1..argc-1] into *pPlan. PLAN_OK, or the verdict with
   *pRefusal saying what was refused. --help and --version end the parse at
   once with PLAN_OK. A long option that takes a value takes it as the next
   argument or glued on as --opt=value. */
INT16 ParsePlan(int argc, char **argv, Plan_T *pPlan, PlanRefusal_T *pRefusal);

#endif
