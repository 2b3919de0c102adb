#include "transports/kcs/KCS.h"

#include <stdlib.h>
#include <string.h>

WORD KCS_BASE_ADDRESS = KCS_DEFAULT_DATA_PORT;
WORD KCS_BMC_DATA = KCS_DEFAULT_DATA_PORT;
WORD KCS_CMD_STATUS_ADDRESS = KCS_DEFAULT_CMD_STATUS_PORT;
WORD KCS_BMC_CMD_STATUS = KCS_DEFAULT_CMD_STATUS_PORT;

static KcsRecord_T m_OwnRecord;               /* until an entry gives its own */
static KcsRecord_T *m_pRecord = &m_OwnRecord; /* the record in use */

static BYTE Status;       /* state bits of the read phase's latest state test */
static BYTE m_WaitStatus; /* the status that ended the latest wait by its limit (kept only
                             then, so that a poll stores nothing) */

void KcsUseRecord(KcsRecord_T *pRecord) { m_pRecord = pRecord != NULL ? pRecord : &m_OwnRecord; }

KcsRecord_T *KcsRecordInUse(void) { return m_pRecord; }

void KcsReset(void) {
  KCS_BASE_ADDRESS = KCS_DEFAULT_DATA_PORT;
  KCS_BMC_DATA = KCS_DEFAULT_DATA_PORT;
  KCS_CMD_STATUS_ADDRESS = KCS_DEFAULT_CMD_STATUS_PORT;
  KCS_BMC_CMD_STATUS = KCS_DEFAULT_CMD_STATUS_PORT;
  Status = 0;
  m_WaitStatus = 0;
  memset(&m_OwnRecord, 0, sizeof(m_OwnRecord));
  m_pRecord = &m_OwnRecord;
}

/* The handshake helpers below run for every byte of a frame; the two phases
   are flattened so that a poll is the port access and little else (a VM's
   instruction emulation makes every call and return dear). */
#if defined(__GNUC__)
#define KCS_INLINE inline __attribute__((always_inline))
#define KCS_FLATTEN __attribute__((flatten))
#else
#define KCS_INLINE inline
#define KCS_FLATTEN
#endif

/* The only four places that touch the ports. */
static KCS_INLINE BYTE ReadStatus(void) { return PortRead8(KCS_BMC_CMD_STATUS); }
static KCS_INLINE BYTE ReadData(void) { return PortRead8(KCS_BMC_DATA); }
static KCS_INLINE void WriteCommand(BYTE Code) { PortWrite8(KCS_BMC_CMD_STATUS, Code); }
static KCS_INLINE void WriteData(BYTE Value) { PortWrite8(KCS_BMC_DATA, Value); }

/* Records the failure in *r for the reason line and returns its code. */
static DWORD Fail(KcsRecord_T *r, DWORD Code, BYTE Kind, BYTE Step, DWORD Index) {
  KcsFailure_T *f = &r->LastFailure;
  f->Code = Code;
  f->Kind = Kind;
  f->Step = Step;
  f->Index = Index;
  f->StatusRead = 0;
  return Code;
}

/* The same for a failed wait or state test, with the status that showed it. */
static DWORD FailWithStatus(KcsRecord_T *r, DWORD Code, BYTE Kind, BYTE Step, DWORD Index,
                            BYTE LastStatus) {
  Fail(r, Code, Kind, Step, Index);
  r->LastFailure.LastStatus = LastStatus;
  r->LastFailure.StatusRead = 1;
  return Code;
}

void SetTimeout(DWORD *Goal, DWORD TimeoutInSec) { *Goal = Sec() + TimeoutInSec; }

DWORD CheckTimeout(DWORD Goal) { return Sec() >= Goal ? 1 : 0; }

/* 0 once IBF is clear, 1 when the limit is reached first. The port is tested
   before the clock, and the clock is read only while IBF is set. Each status
   read is counted in r->StatusPolls. The phases below hold the record in a
   register through their waits. */
static KCS_INLINE DWORD WaitIbf(KcsRecord_T *r, DWORD Timeout) {
  DWORD Goal;
  BYTE Value;
  SetTimeout(&Goal, Timeout);
  while (r->StatusPolls++, ((Value = ReadStatus()) & IBF) != 0) {
    if (CheckTimeout(Goal)) {
      m_WaitStatus = Value;
      return 1;
    }
  }
  return 0;
}

/* 0 once OBF is set, 1 when the limit is reached first. */
static KCS_INLINE DWORD WaitObf(KcsRecord_T *r, DWORD Timeout) {
  DWORD Goal;
  BYTE Value;
  SetTimeout(&Goal, Timeout);
  while (r->StatusPolls++, ((Value = ReadStatus()) & OBF) == 0) {
    if (CheckTimeout(Goal)) {
      m_WaitStatus = Value;
      return 1;
    }
  }
  return 0;
}

DWORD WaitWhileIbf(DWORD Timeout) { return WaitIbf(m_pRecord, Timeout); }

DWORD WaitTilObf(DWORD Timeout) { return WaitObf(m_pRecord, Timeout); }

/* Drops at most one byte pending in the output register. */
static KCS_INLINE void ClearObf(void) {
  if ((ReadStatus() & OBF) != 0)
    (void)ReadData();
}

/* 1 in WRITE_STATE; else 0, with the status read in *pLast. */
static KCS_INLINE BOOL InWriteState(BYTE *pLast) {
  BYTE Value = ReadStatus();
  *pLast = Value;
  return (Value & KCS_STATE_MASK) == WRITE_STATE;
}

/* The write phase: bytes 0 .. Length-2 between WRITE_START and WRITE_END, the
   last byte after WRITE_END. After WRITE_START, each of those bytes and
   WRITE_END the BMC takes what was written (IBF clears) in WRITE_STATE, and a
   byte it left in the output register is dropped: one handshake, made in one
   place. No wait after the last byte: the read phase begins with it. */
KCS_FLATTEN DWORD KCSSendMessage(BYTE *MsgBuf, DWORD Length) {
  KcsRecord_T *r = m_pRecord;
  DWORD i;
  BYTE Last = 0; /* the status that showed a failed state test */

  if (WaitIbf(r, KCS_WAIT_SECONDS))
    return FailWithStatus(r, KCS_BUSY, KCS_FAIL_IBF_WAIT, KCS_STEP_BEFORE_START, 0, m_WaitStatus);
  ClearObf();
  WriteCommand(WRITE_START);

  /* i: the handshake after WRITE_START (0), after byte i-1, after WRITE_END
     (Length). */
  for (i = 0;; i++) {
    BYTE Step = i == 0       ? KCS_STEP_AFTER_START
                : i < Length ? KCS_STEP_AFTER_DATA
                             : KCS_STEP_AFTER_END;
    DWORD Index = Step == KCS_STEP_AFTER_DATA ? i - 1 : 0;
    if (WaitIbf(r, KCS_WAIT_SECONDS))
      return FailWithStatus(r, KCS_TIMED_OUT, KCS_FAIL_IBF_WAIT, Step, Index, m_WaitStatus);
    if (!InWriteState(&Last))
      return FailWithStatus(r, KCS_ERROR, KCS_FAIL_STATE, Step, Index, Last);
    ClearObf();
    if (i == Length)
      break;
    if (i + 1 < Length)
      WriteData(MsgBuf[i]);
    else
      WriteCommand(WRITE_END);
  }

  WriteData(MsgBuf[Length - 1]);
  return KCS_OK;
}

/* The read phase. An answer ends only when IDLE_STATE is met while there is
   still room, so the longest answer accepted is BufSize - 1 bytes. */
KCS_FLATTEN DWORD KCSReadBMCData(BYTE *MsgBuf, DWORD BufSize, DWORD *NumRead) {
  KcsRecord_T *r = m_pRecord;
  BYTE Last;
  *NumRead = 0;
  for (;;) {
    if (*NumRead >= BufSize)
      return Fail(r, KCS_BUFFER_FULL, KCS_FAIL_BUFFER_FULL, KCS_STEP_READ_BYTE, *NumRead);
    if (WaitIbf(r, KCS_WAIT_SECONDS))
      return FailWithStatus(r, KCS_TIMED_OUT, KCS_FAIL_IBF_WAIT, KCS_STEP_READ_BYTE, *NumRead,
                            m_WaitStatus);
    Last = ReadStatus();
    Status = (BYTE)(Last & KCS_STATE_MASK);
    if (Status == READ_STATE) {
      if (WaitObf(r, KCS_WAIT_SECONDS))
        return FailWithStatus(r, KCS_TIMED_OUT, KCS_FAIL_OBF_WAIT, KCS_STEP_READ_BYTE, *NumRead,
                              m_WaitStatus);
      MsgBuf[*NumRead] = ReadData();
      WriteData(READ);
      (*NumRead)++;
    } else if (Status == IDLE_STATE) {
      if (WaitObf(r, KCS_WAIT_SECONDS))
        return FailWithStatus(r, KCS_TIMED_OUT, KCS_FAIL_OBF_WAIT, KCS_STEP_READ_CLOSE, *NumRead,
                              m_WaitStatus);
      (void)ReadData(); /* the dummy byte that closes the answer */
      return KCS_OK;
    } else {
      return FailWithStatus(r, KCS_ERROR, KCS_FAIL_STATE, KCS_STEP_READ_BYTE, *NumRead, Last);
    }
  }
}

/* Asks the platform once for the two ports; a refusal touches neither. */
static BOOL AcquirePorts(KcsRecord_T *r) {
  if (r->PortsAcquired)
    return 1;
  memset(&r->LastFailure.Access, 0, sizeof(r->LastFailure.Access));
  if (PortAccessAcquire(KCS_BMC_DATA, KCS_BMC_CMD_STATUS, &r->LastFailure.Access) != PORT_ACCESS_OK)
    return 0;
  r->PortsAcquired = 1;
  return 1;
}

DWORD SendMessage(BYTE NetFn, BYTE LUN, BYTE Cmd, BYTE *Data, DWORD DataLen) {
  KcsRecord_T *r = m_pRecord;
  BYTE NetFnAndLun = (BYTE)((BYTE)(NetFn << 2) | LUN);
  DWORD Length = DataLen + 2;
  BYTE *MsgBuf;
  DWORD Result;

  r->LastFailure.StatusRead = 0;
  if (!AcquirePorts(r))
    return Fail(r, KCS_ERROR, KCS_FAIL_NO_PORT_ACCESS, KCS_STEP_BEFORE_START, 0);
  MsgBuf = (BYTE *)calloc(Length, 1);
  if (MsgBuf == NULL)
    return Fail(r, KCS_ERROR, KCS_FAIL_NO_MEMORY, KCS_STEP_BEFORE_START, 0);
  MsgBuf[0] = NetFnAndLun;
  MsgBuf[1] = Cmd;
  if (DataLen > 0)
    memcpy(MsgBuf + 2, Data, DataLen);
  Result = KCSSendMessage(MsgBuf, Length);
  free(MsgBuf);
  return Result;
}

DWORD GetMessage(BYTE *NetFn, BYTE *LUN, BYTE *Cmd, BYTE *CompletionCode, BYTE *Data,
                 DWORD *DataLen) {
  KcsRecord_T *r = m_pRecord;
  DWORD Length = *DataLen + 3;
  DWORD OutLength = 0;
  BYTE *MsgBuf;
  DWORD Result;

  MsgBuf = (BYTE *)calloc(Length, 1);
  if (MsgBuf == NULL)
    return Fail(r, KCS_ERROR, KCS_FAIL_NO_MEMORY, KCS_STEP_READ_BYTE, 0);
  Result = KCSReadBMCData(MsgBuf, Length, &OutLength);
  if (Result != KCS_OK) {
    free(MsgBuf);
    return Result;
  }
  /* An answer without its NetFn/LUN, command and completion code bytes has
     no header to unpack; taking the zero fill for them would report success. */
  if (OutLength < 3) {
    free(MsgBuf);
    return Fail(r, KCS_ERROR, KCS_FAIL_SHORT_ANSWER, KCS_STEP_READ_BYTE, OutLength);
  }
  *Cmd = MsgBuf[1];
  *CompletionCode = MsgBuf[2];
  if (OutLength > 3)
    memcpy(Data, MsgBuf + 3, OutLength - 3);
  *DataLen = OutLength - 3;
  *NetFn = (BYTE)(MsgBuf[0] >> 2);
  *LUN = (BYTE)(MsgBuf[0] & 3);
  free(MsgBuf);
  return KCS_OK;
}
