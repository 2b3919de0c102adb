#include "frontend/plan.h"

#include <stdlib.h>
#include <string.h>

#include "box/box.h"
#include "builds.h"
#include "frontend/option_hints.h"
#include "frontend/switch_values.h"
#include "frontend/switches.h"
#include "transports/FRU.h"
#include "transports/kcs/KCS.h"

/* Whether this build serves the switch; a test may stand for another
   build (switches.h). */
static BOOL LeftOut(const SwitchDef_T *pSwitch) { return !SwitchServed(pSwitch); }

/* Whether the tool can act on Value for pSwitch; SWITCH_OK, or why not. */
static INT16 JudgeValue(const Plan_T *pPlan, const SwitchDef_T *pSwitch, const char *Value) {
  /* An empty value would blank the field: most likely an empty shell
     variable (--set board.serial="$sn"), so blanking takes --clear. */
  if (pSwitch->Value == VALUE_ASSIGNMENT)
    return strchr(Value, '=') == NULL    ? SWITCH_NOT_ASSIGNMENT
           : strchr(Value, '=')[1] == 0  ? SWITCH_EMPTY_ASSIGNMENT
           : pPlan->SetCount >= MAX_SETS ? SWITCH_TOO_MANY
                                         : SWITCH_OK;
  if (pSwitch->Value == VALUE_SET_FIELD)
    return Value[0] == 0                 ? SWITCH_EMPTY
           : strchr(Value, '=') != NULL  ? SWITCH_NOT_FIELD
           : pPlan->SetCount >= MAX_SETS ? SWITCH_TOO_MANY
                                         : SWITCH_OK;
  if (pSwitch->Target == TARGET_WRITE_SIZE && strcmp(Value, "auto") == 0)
    return SWITCH_OK;
  return JudgeSwitchValue(pSwitch->Value, Value, NULL);
}

/* The text field a switch's value goes into. */
static const char **SwitchField(Plan_T *pPlan, BYTE Target) {
  switch (Target) {
  case TARGET_IMAGE_FILE:
    return &pPlan->ImagePath;
  case TARGET_BACKUP_FILE:
    return &pPlan->BackupPath;
  case TARGET_DEVICE:
    return &pPlan->DeviceText;
  case TARGET_BASE_PORT:
    return &pPlan->DataPortText;
  case TARGET_CMD_PORT:
    return &pPlan->CmdPortText;
  case TARGET_AREA_FILE:
    return &pPlan->AreaFilePath;
  case TARGET_LAN:
    return &pPlan->LanAddress;
  case TARGET_USER:
    return &pPlan->LanUser;
  case TARGET_PASSWORD_FILE:
    return &pPlan->PasswordFile;
  case TARGET_KG_FILE:
    return &pPlan->KgFile;
  case TARGET_CIPHER:
    return &pPlan->CipherText;
  case TARGET_TIMEOUT:
    return &pPlan->TimeoutText;
  case TARGET_CONTROLLER:
    return &pPlan->ControllerText;
  case TARGET_CHANNEL:
    return &pPlan->ChannelText;
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  case TARGET_APPLY:
    return &pPlan->ApplyPath;
  case TARGET_FROM:
    return &pPlan->FromPath;
  case TARGET_SIZE:
    return &pPlan->SizeText;
#endif
  default:
    return &pPlan->SimPath;
  }
}

/* Sets what a switch stands for (Value: its accepted value, or null). */
static void SetOption(Plan_T *pPlan, BYTE Target, const char *Value) {
  switch (Target) {
  case TARGET_CHECK:
    pPlan->Check = 1;
    break;
  case TARGET_SKIP_UNCHANGED:
    pPlan->SkipUnchanged = 1;
    break;
  case TARGET_VERIFY:
    pPlan->Verify = 1;
    break;
  case TARGET_WRITE_SIZE: {
    unsigned Piece = FRU_MAX_TRANSFER;
    pPlan->WriteSizeAuto = strcmp(Value, "auto") == 0;
    if (!pPlan->WriteSizeAuto)
      (void)JudgeSwitchValue(VALUE_PIECE, Value, &Piece); /* accepted already */
    pPlan->WriteSize = (BYTE)Piece;
    break;
  }
  case TARGET_KERNEL:
    pPlan->Kernel = 1;
    break;
#if BUILD_HAS(BUILDS_WITH_NETWORK)
  case TARGET_ALLOW_EMPTY_PASSWORD:
    pPlan->AllowEmptyPassword = 1;
    break;
#endif
#if BUILD_HAS(BUILDS_WITH_UNDO)
  case TARGET_UNDO_ON_FAILURE:
    pPlan->UndoOnFailure = 1;
    break;
#endif
  case TARGET_PRINT:
  case TARGET_JSON:
    pPlan->Print = 1;
    if (Target == TARGET_JSON)
      pPlan->Json = 1;
    break;
  case TARGET_SET:
  case TARGET_CLEAR:
    pPlan->Clears[pPlan->SetCount] = Target == TARGET_CLEAR;
    pPlan->Sets[pPlan->SetCount++] = Value; /* room was judged */
    break;
  case TARGET_DRY_RUN:
    pPlan->DryRun = 1;
    break;
  case TARGET_TRACE:
    pPlan->Trace = 1;
    break;
  case TARGET_QUIET:
    pPlan->Quiet = 1;
    break;
#if BUILD_HAS(BUILDS_WITH_BOX)
  case TARGET_LIST:
    pPlan->List = 1;
    break;
  case TARGET_ALL:
    pPlan->All = 1;
    break;
#endif
  case TARGET_HELP:
    pPlan->Help = 1;
    break;
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  case TARGET_REPAIR:
    pPlan->Repair = 1;
    break;
#endif
  default:
    pPlan->Version = 1;
    break;
  }
}

static INT16 RefuseSwitch(PlanRefusal_T *pRefusal, const SwitchDef_T *pSwitch, INT16 Verdict,
                          const char *Arg, const char *Value) {
  pRefusal->Name = pSwitch->Name;
  pRefusal->ValueKind = pSwitch->Value;
  pRefusal->Verdict = Verdict;
  pRefusal->Arg = Arg;
  pRefusal->Value = Value;
  return PLAN_SWITCH_REFUSED;
}

/* The long option Arg names as --opt=value, with *pValue set past the '=';
   null when it names none. */
static const SwitchDef_T *FindGlued(const char *Arg, const char **pValue) {
  const char *Equals = strchr(Arg, '=');
  const SwitchDef_T *pSwitch;
  if (Arg[0] != '-' || Arg[1] != '-' || Equals == NULL)
    return NULL;
  for (pSwitch = SWITCHES; pSwitch->Name != NULL; pSwitch++) {
    const char *Name = pSwitch->Name;
    if (Name[1] == '-' && strlen(Name) == (size_t)(Equals - Arg) &&
        strncmp(Name, Arg, (size_t)(Equals - Arg)) == 0) {
      *pValue = Equals + 1;
      return pSwitch;
    }
  }
  return NULL;
}

/* The option an unknown argument most likely meant: --help for -h (or -?),
   for a long option the closest one (option_hints.h); else null. */
static const char *ClosestOption(const char *Arg) {
  const char *Equals = strchr(Arg, '=');
  size_t Length = Equals != NULL ? (size_t)(Equals - Arg) : strlen(Arg);
  const char *Best = NULL;
  INT16 BestDistance = OPTION_HINT_MAX + 1;
  const SwitchDef_T *pSwitch;
  if ((Arg[0] == '-' || Arg[0] == '/') && Arg[1] != 0 && Arg[2] == 0 &&
      (Arg[1] == 'h' || Arg[1] == 'H' || Arg[1] == '?'))
    return "--help";
  if (Arg[0] != '-' || Arg[1] != '-')
    return NULL;
  for (pSwitch = SWITCHES; pSwitch->Name != NULL; pSwitch++) {
    const char *Name = pSwitch->Name;
    INT16 Distance;
    if (Name[1] != '-')
      continue;
    Distance = OptionDistance(Arg, Length, Name);
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = Name;
    }
  }
  return Best;
}

static INT16 RefuseArgument(PlanRefusal_T *pRefusal, const char *Arg) {
  pRefusal->Arg = Arg;
  pRefusal->Hint = Arg != NULL ? ClosestOption(Arg) : NULL;
  return PLAN_ARGUMENT_REFUSED;
}

/* An empty -i or -o counts as not given. Beside an option that acts on the
   image or the area it is most likely an empty shell variable: the edit
   would go to the area instead of a template, the write without its backup.
   The option that acts, or null. */
static const char *ActingOption(const Plan_T *pPlan) {
  return pPlan->SetCount != 0   ? "--set"
         : pPlan->Json          ? "--json"
         : pPlan->Print         ? "--print"
         : pPlan->Verify        ? "--verify"
         : pPlan->SkipUnchanged ? "--skip-unchanged"
         : pPlan->Check         ? "--check"
         : pPlan->DryRun        ? "--dry-run"
                                : NULL;
}

static INT16 RefuseEmptyName(const Plan_T *pPlan, PlanRefusal_T *pRefusal) {
  const char *Empty = pPlan->ImageGiven && pPlan->ImagePath[0] == 0     ? "-i"
                      : pPlan->BackupGiven && pPlan->BackupPath[0] == 0 ? "-o"
                                                                        : NULL;
  const char *Acting = ActingOption(pPlan);
  if (Empty == NULL || Acting == NULL)
    return PLAN_OK;
  return RefuseSwitch(pRefusal, SwitchFind(Empty), SWITCH_EMPTY_BESIDE, Empty, Acting);
}

/* A hexadecimal value accepted already into *pValue, when it was given. */
static void TakeHex(const char *Text, unsigned long *pValue) {
  if (Text[0] != 0)
    ParseHex(Text, pValue);
}

/* The values of -p1, -p2, -d, -t and -b, the defaults where a switch is missing.
   The two ports must differ: the data port and the command/status port are
   two registers. The switch blamed is -p2 when it was given, else -p1. */
static INT16 SettleSettings(Plan_T *pPlan, PlanRefusal_T *pRefusal) {
  unsigned long Data = KCS_DEFAULT_DATA_PORT, CmdStatus = KCS_DEFAULT_CMD_STATUS_PORT;
  unsigned long Device = FRU_DEFAULT_DEVICE;
  unsigned long Controller = BMC_SLAVE_ADDR, Channel = 0;
  BOOL Blame2 = pPlan->CmdPortText[0] != 0;
  const SwitchDef_T *pSwitch;
  TakeHex(pPlan->DataPortText, &Data);
  TakeHex(pPlan->CmdPortText, &CmdStatus);
  TakeHex(pPlan->DeviceText, &Device);
  TakeHex(pPlan->ControllerText, &Controller);
  TakeHex(pPlan->ChannelText, &Channel);
  pPlan->DataPort = (WORD)Data;
  pPlan->CmdPort = (WORD)CmdStatus;
  pPlan->Device = (BYTE)(Device & 0xFF);
  pPlan->Controller = (BYTE)Controller;
  pPlan->Channel = (BYTE)Channel;
  /* A channel names the way to a controller behind the BMC. */
  if (BUILD_HAS(BUILDS_WITH_IPMB) && pPlan->ChannelText[0] != 0 && pPlan->ControllerText[0] == 0) {
    pSwitch = SwitchFind("-b");
    return RefuseSwitch(pRefusal, pSwitch, SWITCH_NEEDS_TARGET, pSwitch->Name, pPlan->ChannelText);
  }
  if (Data != CmdStatus)
    return PLAN_OK;
  pSwitch = SwitchFind(Blame2 ? "-p2" : "-p1");
  return RefuseSwitch(pRefusal, pSwitch, SWITCH_SAME_PORT, pSwitch->Name,
                      Blame2 ? pPlan->CmdPortText : pPlan->DataPortText);
}

/* The transport of the run and its settings, from the values accepted. */
static void SettleTransports(Plan_T *pPlan) {
  pPlan->Transport = "kcs";
  pPlan->pTransportSettings = &pPlan->Kcs;
  pPlan->Kcs.SimFile = pPlan->SimPath[0] != 0 ? pPlan->SimPath : NULL;
#if BUILD_HAS(BUILDS_WITH_KERNEL)
  if (pPlan->Kernel) {
    pPlan->Transport = "kernel";
    pPlan->pTransportSettings = &pPlan->KernelDev;
    /* The kernel's device stands for the machine's own interface: its locks. */
    pPlan->KernelDev.LockPorts[0] = pPlan->DataPort;
    pPlan->KernelDev.LockPorts[1] = pPlan->CmdPort;
  }
#endif
#if BUILD_HAS(BUILDS_WITH_NETWORK)
  if (pPlan->LanAddress[0] != 0) {
    LanEntrySettings_T *pLan = &pPlan->Lan;
    pPlan->Transport = "lan";
    pPlan->pTransportSettings = pLan;
    (void)SplitLanAddress(pPlan->LanAddress, pLan->Host, sizeof pLan->Host,
                          &pLan->Port); /* accepted already */
    pLan->User = pPlan->LanUser;
    pLan->PasswordFile = pPlan->PasswordFile[0] != 0 ? pPlan->PasswordFile : NULL;
    pLan->KgFile = pPlan->KgFile[0] != 0 ? pPlan->KgFile : NULL;
    pLan->Cipher = pPlan->Cipher;
    pLan->AllowEmptyPassword = pPlan->AllowEmptyPassword;
    /* The session's privilege: operator only for a run that writes (a dry
       run only reads). */
    pLan->Writes = (pPlan->ImagePath[0] != 0 || pPlan->SetCount != 0 || pPlan->FromPath[0] != 0 ||
                    pPlan->ApplyPath[0] != 0 || pPlan->Repair) &&
                   !pPlan->DryRun;
  }
#endif
}

/* --file goes without a BMC: no switch that needs one. */
static BOOL AreaFileAlone(const Plan_T *pPlan) {
  return pPlan->ImagePath[0] == 0 && pPlan->BackupPath[0] == 0 && pPlan->DataPortText[0] == 0 &&
         pPlan->CmdPortText[0] == 0 && pPlan->DeviceText[0] == 0 && pPlan->SimPath[0] == 0 &&
         pPlan->ControllerText[0] == 0 && pPlan->ChannelText[0] == 0 && pPlan->WriteSize == 0 &&
         !pPlan->Kernel && pPlan->LanAddress[0] == 0;
}

#if BUILD_HAS(BUILDS_WITH_NETWORK)
/* Whether the switch was given. */
static BOOL Given(Plan_T *pPlan, const SwitchDef_T *pSwitch) {
  if (pSwitch->Value == VALUE_NONE)
    return pSwitch->Target == TARGET_KERNEL ? pPlan->Kernel : pPlan->AllowEmptyPassword;
  return (*SwitchField(pPlan, pSwitch->Target))[0] != 0;
}

/* The first given switch among the local transports' (-p1, -p2, --sim,
   --kernel), or among the options that act only with --lan; or null. */
static const SwitchDef_T *FirstGiven(Plan_T *pPlan, BOOL Local) {
  static const char *const LocalNames[] = {"-p1", "-p2", "--sim", "--kernel", NULL};
  const SwitchDef_T *pSwitch;
  INT16 k;
  if (Local) {
    for (k = 0; LocalNames[k] != NULL; k++)
      if (Given(pPlan, pSwitch = SwitchFind(LocalNames[k])))
        return pSwitch;
    return NULL;
  }
  for (pSwitch = SWITCHES; pSwitch->Name != NULL; pSwitch++)
    if ((pSwitch->Flags & SWITCH_WITH_LAN) != 0 && Given(pPlan, pSwitch))
      return pSwitch;
  return NULL;
}

/* --lan reaches a BMC on the network: none of the switches of the local
   transports with it, and none of its options without it (they would
   leave the run going to this machine's own BMC). */
static INT16 SettleNetwork(Plan_T *pPlan, PlanRefusal_T *pRefusal) {
  BOOL Lan = pPlan->LanAddress[0] != 0;
  const SwitchDef_T *pOther = FirstGiven(pPlan, Lan);
  const char *Env = getenv(LAN_PASSWORD_VARIABLE);
  if (pOther != NULL)
    return RefuseSwitch(pRefusal, pOther, Lan ? SWITCH_NOT_WITH_LAN : SWITCH_NEEDS_LAN,
                        pOther->Name,
                        pOther->Value == VALUE_NONE ? NULL : *SwitchField(pPlan, pOther->Target));
  /* The password would come from a variable set but empty: most likely
     an unset shell variable ("IPMI_PASSWORD=$pw"). Nothing is sent. */
  if (Lan && pPlan->PasswordFile[0] == 0 && Env != NULL && Env[0] == 0)
    return RefuseSwitch(pRefusal, SwitchFind("--lan"), SWITCH_EMPTY_PASSWORD, "--lan",
                        LAN_PASSWORD_VARIABLE);
  if (pPlan->CipherText[0] != 0) {
    unsigned Suite = 0;
    (void)JudgeSwitchValue(VALUE_CIPHER, pPlan->CipherText, &Suite); /* accepted already */
    pPlan->Cipher = (BYTE)Suite;
  }
  return PLAN_OK;
}
#else
/* A build without the network refused its options already (not in the
   build), and compiles none of this. */
static INT16 SettleNetwork(Plan_T *, PlanRefusal_T *) { return PLAN_OK; }
#endif

#if BUILD_HAS(BUILDS_WITH_BOX)
/* --list and --all go over every device the BMC names: nothing that names
   one device or writes goes with them, --list reads no area, and --all
   saves into a directory. */
static INT16 SettleBox(Plan_T *pPlan, PlanRefusal_T *pRefusal) {
  const char *Box = pPlan->List ? "--list" : "--all";
  const char *Other = pPlan->List && pPlan->All       ? "--all"
                      : pPlan->ImagePath[0] != 0      ? "-i"
                      : pPlan->SetCount != 0          ? (pPlan->Clears[0] ? "--clear" : "--set")
                      : pPlan->DeviceText[0] != 0     ? "-d"
                      : pPlan->ControllerText[0] != 0 ? "-t"
                      : pPlan->ChannelText[0] != 0    ? "-b"
                      : pPlan->AreaFilePath[0] != 0   ? "--file"
                      : pPlan->DryRun                 ? "--dry-run"
                                                      : NULL;
  if (!pPlan->List && !pPlan->All)
    return PLAN_OK;
  if (Other == NULL && pPlan->List)
    Other = pPlan->BackupPath[0] != 0 ? "-o" : pPlan->Print && !pPlan->Json ? "--print" : NULL;
  if (Other != NULL)
    return RefuseSwitch(pRefusal, SwitchFind(Other), SWITCH_NOT_WITH_BOX, Other, Box);
  if (pPlan->BackupPath[0] != 0 && !BoxBackupIsDirectory(pPlan->BackupPath))
    return RefuseSwitch(pRefusal, SwitchFind("-o"), SWITCH_NOT_DIRECTORY, "-o", pPlan->BackupPath);
  return PLAN_OK;
}
#else
static INT16 SettleBox(Plan_T *, PlanRefusal_T *) { return PLAN_OK; }
#endif

#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
/* --from makes the whole image: not beside -i, which gives one, nor --apply,
   which changes the one there is; --size sizes a new --file it makes; one
   option only reads standard input. */
static INT16 SettleDescriptions(Plan_T *pPlan, PlanRefusal_T *pRefusal) {
  const SwitchDef_T *pFrom = SwitchFind("--from");
  if (pPlan->FromPath[0] != 0 && pPlan->ImagePath[0] != 0)
    return RefuseSwitch(pRefusal, pFrom, SWITCH_NOT_WITH, pFrom->Name, "-i");
  if (pPlan->FromPath[0] != 0 && pPlan->ApplyPath[0] != 0)
    return RefuseSwitch(pRefusal, pFrom, SWITCH_NOT_WITH, pFrom->Name, "--apply");
  if (pPlan->SizeText[0] != 0) {
    unsigned Size = 0;
    const SwitchDef_T *pSize = SwitchFind("--size");
    if (pPlan->FromPath[0] == 0 || pPlan->AreaFilePath[0] == 0)
      return RefuseSwitch(pRefusal, pSize, SWITCH_NEEDS, pSize->Name,
                          "--from and --file (the new file's size)");
    (void)JudgeSwitchValue(VALUE_SIZE, pPlan->SizeText, &Size); /* accepted already */
    pPlan->Size = (WORD)Size;
  }
  const char *pReader = strcmp(pPlan->ApplyPath, "-") == 0  ? "--apply"
                        : strcmp(pPlan->FromPath, "-") == 0 ? "--from"
                                                            : NULL;
  if (pReader != NULL && strcmp(pPlan->PasswordFile, "-") == 0)
    return RefuseSwitch(pRefusal, SwitchFind(pReader), SWITCH_NOT_WITH, pReader,
                        "--password-file -");
  return PLAN_OK;
}
#else
static INT16 SettleDescriptions(Plan_T *, PlanRefusal_T *) { return PLAN_OK; }
#endif

INT16 ParsePlan(int argc, char **argv, Plan_T *pPlan, PlanRefusal_T *pRefusal) {
  int i = 1; /* up to MAX_ARGUMENTS + 2: past the 16 bits of an INT16 */
  INT16 Verdict;

  memset(pPlan, 0, sizeof *pPlan);
  memset(pRefusal, 0, sizeof *pRefusal);
  pPlan->ImagePath = pPlan->BackupPath = pPlan->SimPath = pPlan->AreaFilePath = "";
  pPlan->DataPortText = pPlan->CmdPortText = pPlan->DeviceText = "";
  pPlan->ControllerText = pPlan->ChannelText = pPlan->TimeoutText = "";
  pPlan->LanAddress = pPlan->LanUser = pPlan->PasswordFile = pPlan->KgFile = pPlan->CipherText = "";
  pPlan->ApplyPath = pPlan->FromPath = pPlan->SizeText = "";
  if (argc < 2)
    return RefuseArgument(pRefusal, NULL);
  if (argc - 1 > MAX_ARGUMENTS)
    return PLAN_TOO_MANY_ARGUMENTS;
  while (i < argc) {
    const char *Arg = argv[i];
    const char *Value = NULL; /* --opt=value: the text after '=' */
    const SwitchDef_T *pSwitch = SwitchFind(Arg);

    if (pSwitch == NULL && (pSwitch = FindGlued(Arg, &Value)) == NULL)
      return RefuseArgument(pRefusal, Arg);
    if (Value == NULL && strlen(Arg) != strlen(pSwitch->Name))
      return RefuseSwitch(pRefusal, pSwitch, SWITCH_TRAILING_TEXT, Arg, NULL);
    if (LeftOut(pSwitch))
      return RefuseSwitch(pRefusal, pSwitch, SWITCH_NOT_IN_BUILD, Arg, BUILD_NAME(SwitchesBuild()));
    if (pSwitch->Value == VALUE_NONE) {
      if (Value != NULL)
        return RefuseSwitch(pRefusal, pSwitch, SWITCH_TAKES_NO_VALUE, Arg, Value);
      SetOption(pPlan, pSwitch->Target, NULL);
      if (pPlan->Help || pPlan->Version)
        return PLAN_OK;
      i++;
      continue;
    }
    if (Value == NULL) {
      if (i + 1 >= argc)
        return RefuseSwitch(pRefusal, pSwitch, SWITCH_NO_VALUE, Arg, NULL);
      Value = argv[++i];
    }
    Verdict = JudgeValue(pPlan, pSwitch, Value);
    if (Verdict != SWITCH_OK)
      return RefuseSwitch(pRefusal, pSwitch, Verdict, Arg, Value);
    if (pSwitch->Value == VALUE_PIECE || pSwitch->Value == VALUE_ASSIGNMENT ||
        pSwitch->Value == VALUE_SET_FIELD)
      SetOption(pPlan, pSwitch->Target, Value);
    else
      *SwitchField(pPlan, pSwitch->Target) = Value;
    if (pSwitch->Target == TARGET_BACKUP_FILE)
      pPlan->BackupGiven = 1;
    if (pSwitch->Target == TARGET_IMAGE_FILE)
      pPlan->ImageGiven = 1;
    i++;
  }
  Verdict = RefuseEmptyName(pPlan, pRefusal);
  if (Verdict != PLAN_OK)
    return Verdict;
  Verdict = SettleNetwork(pPlan, pRefusal);
  if (Verdict != PLAN_OK)
    return Verdict;
  Verdict = SettleBox(pPlan, pRefusal);
  if (Verdict != PLAN_OK)
    return Verdict;
  /* With --kernel the ports are the kernel driver's business, and the BMC
     is the real one. */
  if (BUILD_HAS(BUILDS_WITH_KERNEL) && pPlan->Kernel) {
    const char *Other = pPlan->DataPortText[0] != 0  ? "-p1"
                        : pPlan->CmdPortText[0] != 0 ? "-p2"
                        : pPlan->SimPath[0] != 0     ? "--sim"
                                                     : NULL;
    if (Other != NULL) {
      const SwitchDef_T *pOther = SwitchFind(Other);
      return RefuseSwitch(pRefusal, pOther, SWITCH_CONFLICT, Other,
                          *SwitchField(pPlan, pOther->Target));
    }
  }
  Verdict = SettleSettings(pPlan, pRefusal);
  if (Verdict != PLAN_OK)
    return Verdict;
  Verdict = SettleDescriptions(pPlan, pRefusal);
  if (Verdict != PLAN_OK)
    return Verdict;
  SettleTransports(pPlan);
#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
  /* The network's default: a BMC that answers slowly, or a byte at a time,
     must not hold the run for hours. */
  if (pPlan->TimeoutText[0] != 0) {
    unsigned Seconds = 0;
    (void)JudgeSwitchValue(VALUE_SECONDS, pPlan->TimeoutText, &Seconds); /* accepted already */
    pPlan->Timeout = Seconds;
  } else if (pPlan->LanAddress[0] != 0) {
    pPlan->Timeout = DEFAULT_LAN_TIMEOUT;
  }
#endif
  if (pPlan->AreaFilePath[0] != 0 && !AreaFileAlone(pPlan))
    return PLAN_AREA_FILE_NOT_ALONE;
  return PLAN_OK;
}
