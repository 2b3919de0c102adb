// The SDR repository walk (IPMI 2.0, SDR repository device commands): Get
// SDR Repository Info once, Reserve SDR Repository, then Get SDR from the
// first record along the next-record IDs to FFFFh.
#include "box/sdr.h"
#include "builds.h"

#if BUILD_HAS(BUILDS_WITH_BOX)

#include <string.h>

#include "fru/fru_decode.h"
#include "platform/signals.h"
#include "transports/FRU.h"

namespace {

enum {
  CC_OK = 0x00,
  CC_INVALID_COMMAND = 0xC1,
  CC_RESERVATION_CANCELLED = 0xC5,
  CC_INVALID_LENGTH = 0xC7,
  CC_LENGTH_EXCEEDED = 0xC8,
  CC_CANNOT_RETURN = 0xCA,
  INFO_ANSWER_SIZE = 14, /* version, count, free space, two timestamps, support */
  RESERVE_ANSWER_SIZE = 2,
  GET_SDR_NEXT_SIZE = 2, /* the next-record ID before the record's bytes */
  ANSWER_CAPACITY = GET_SDR_NEXT_SIZE + SDR_MAX_PIECE + 1,
  INFO_CAPACITY = INFO_ANSWER_SIZE + 2,
  RECORD_CAPACITY = SDR_HEADER_SIZE + 255
};

/* The walk's state: the reservation, the piece the BMC takes, the IDs seen. */
struct Walk {
  SdrWalk_T *pOut;
  WORD Reservation;
  BOOL Reserves; /* the repository takes Reserve SDR Repository */
  BYTE Piece;
  WORD Seen[SDR_MAX_RECORDS];
};

/* One Storage request to the BMC itself. 1 with the completion code in
   *pCode and the answer's length in *pLength; 0 when the exchange failed
   (g_Session.LastRequest says how). */
INT16 Ask(Walk *pWalk, BYTE Cmd, BYTE *pReq, INT16 ReqLength, BYTE *pAnswer, INT16 *pLength,
          BYTE *pCode) {
  SystemIfcReq_T Req;
  Req.cmdType = Cmd;
  Req.rsSa = BMC_SLAVE_ADDR;
  Req.busType = 0;
  Req.netFn = NETFN_STORAGE_REQ;
  Req.rsLun = 0;
  Req.data = pReq;
  Req.dataLength = ReqLength;
  if (pWalk->pOut->Requests < 0xFFFF)
    pWalk->pOut->Requests++;
  memset(&g_Session.LastRequest, 0, sizeof g_Session.LastRequest);
  g_Session.LastRequest.Cmd = Cmd;
  g_Session.LastRequest.Tries = 1;
  if (Cmd == CMD_GET_SDR) { /* the record and the count, for the reason */
    g_Session.LastRequest.Offset = (WORD)(pReq[2] | (pReq[3] << 8));
    g_Session.LastRequest.CountAsked = pReq[5];
  }
  if (SendTimedImbpRequest(&Req, pAnswer, pLength, pCode) != ACCESN_OK) {
    g_Session.LastRequest.Kind = FRU_FAIL_TRANSPORT;
    return 0;
  }
  if (*pCode != CC_OK) {
    g_Session.LastRequest.Kind = FRU_FAIL_COMPLETION;
    g_Session.LastRequest.CompletionCode = *pCode;
  }
  return 1;
}

/* Reserve SDR Repository: 1 with the new reservation, else 0 (the outcome set). */
INT16 Reserve(Walk *pWalk) {
  BYTE Answer[RESERVE_ANSWER_SIZE + 1];
  INT16 Length = sizeof Answer;
  BYTE Code = 0;
  pWalk->pOut->Reservations++;
  if (!Ask(pWalk, CMD_RESERVE_SDR_REPOSITORY, NULL, 0, Answer, &Length, &Code) || Code != CC_OK) {
    pWalk->pOut->Outcome = SDR_REQUEST_FAILED;
    return 0;
  }
  if (Length < RESERVE_ANSWER_SIZE) {
    pWalk->pOut->Outcome = SDR_SHORT_ANSWER;
    return 0;
  }
  pWalk->Reservation = (WORD)(Answer[0] | (Answer[1] << 8));
  return 1;
}

enum PieceResult_E { PIECE_OK, PIECE_CANCELLED, PIECE_FAILED };

/* Get SDR of Count bytes at Offset of record Id into pOut; *pGot bytes
   arrived (at most Count), *pNext is the next-record ID. Shrinks the piece
   on a size refusal. */
INT16 GetPiece(Walk *pWalk, WORD Id, BYTE Offset, BYTE Count, BYTE *pOut, BYTE *pGot, WORD *pNext) {
  for (;;) {
    BYTE Want = Count < pWalk->Piece ? Count : pWalk->Piece;
    BYTE Req[6] = {(BYTE)(pWalk->Reservation & 0xFF),
                   (BYTE)(pWalk->Reservation >> 8),
                   (BYTE)(Id & 0xFF),
                   (BYTE)(Id >> 8),
                   Offset,
                   Want};
    BYTE Answer[ANSWER_CAPACITY];
    INT16 Length = sizeof Answer;
    BYTE Code = 0;
    if (!Ask(pWalk, CMD_GET_SDR, Req, sizeof Req, Answer, &Length, &Code)) {
      pWalk->pOut->Outcome = SDR_REQUEST_FAILED;
      return PIECE_FAILED;
    }
    if (Code == CC_RESERVATION_CANCELLED && pWalk->Reserves)
      return PIECE_CANCELLED;
    if ((Code == CC_INVALID_LENGTH || Code == CC_LENGTH_EXCEEDED || Code == CC_CANNOT_RETURN) &&
        Want > 1) {
      pWalk->Piece = (BYTE)(Want / 2);
      continue;
    }
    if (Code != CC_OK) {
      /* Past the header, a size the BMC will not serve at all means the
         record is shorter than its header says. */
      pWalk->pOut->Outcome = Offset >= SDR_HEADER_SIZE && Code == CC_CANNOT_RETURN
                                 ? SDR_BAD_LENGTH
                                 : SDR_REQUEST_FAILED;
      return PIECE_FAILED;
    }
    if (Length <= GET_SDR_NEXT_SIZE) {
      g_Session.LastRequest.Kind = FRU_FAIL_SHORT_ANSWER;
      pWalk->pOut->Outcome = Offset >= SDR_HEADER_SIZE ? SDR_BAD_LENGTH : SDR_SHORT_ANSWER;
      return PIECE_FAILED;
    }
    *pNext = (WORD)(Answer[0] | (Answer[1] << 8));
    *pGot = (BYTE)(Length - GET_SDR_NEXT_SIZE < Want ? Length - GET_SDR_NEXT_SIZE : Want);
    memcpy(pOut, Answer + GET_SDR_NEXT_SIZE, *pGot);
    return PIECE_OK;
  }
}

/* Whether Id was read already; else it is noted. */
BOOL SeenBefore(Walk *pWalk, WORD Id) {
  for (WORD k = 0; k < pWalk->pOut->Records; k++)
    if (pWalk->Seen[k] == Id)
      return 1;
  return 0;
}

/* Reads record Id: its header, and the body when it is a locator. 1 with
   *pNext set and the record in pRecord (*pSize bytes: only the header for
   another type); 0 with the outcome set. */
INT16 ReadRecord(Walk *pWalk, WORD Id, BYTE *pRecord, WORD *pSize, WORD *pNext) {
  BYTE Tries = 0;
  for (;;) {
    BYTE Got = 0;
    INT16 Result;
    WORD Done = 0, Size = SDR_HEADER_SIZE, ReadId = Id;
    /* The header, then the body in pieces; a short answer goes on from the
       first byte that did not arrive. The first record, asked for as 0000h,
       is read on under the ID its header gives. */
    while (Done < Size) {
      if (Done >= SDR_HEADER_SIZE && Id == SDR_FIRST_RECORD)
        ReadId = (WORD)(pRecord[0] | (pRecord[1] << 8));
      Result =
          GetPiece(pWalk, ReadId, (BYTE)Done, (BYTE)(Size - Done), pRecord + Done, &Got, pNext);
      if (Result != PIECE_OK)
        break;
      Done += Got;
      if (Done == SDR_HEADER_SIZE && Size == SDR_HEADER_SIZE &&
          (pRecord[3] == SDR_TYPE_FRU_LOCATOR || pRecord[3] == SDR_TYPE_MC_LOCATOR)) {
        if (pRecord[4] < SDR_LOCATOR_FIXED) {
          pWalk->pOut->Outcome = SDR_BAD_LENGTH;
          pWalk->pOut->Length = pRecord[4];
          return 0;
        }
        Size = (WORD)(SDR_HEADER_SIZE + pRecord[4]);
      }
    }
    if (Done == Size) {
      *pSize = Size;
      return 1;
    }
    if (Result == PIECE_FAILED) {
      if (pWalk->pOut->Outcome == SDR_BAD_LENGTH)
        pWalk->pOut->Length = Size > SDR_HEADER_SIZE ? pRecord[4] : 0;
      return 0;
    }
    /* The reservation was cancelled (the repository changed): reserve
       again and read the whole record again. */
    if (++Tries >= SDR_RESERVE_TRIES) {
      pWalk->pOut->Outcome = SDR_RESERVATION_LOST;
      return 0;
    }
    if (!Reserve(pWalk))
      return 0;
  }
}

} // namespace

INT16 SdrDecodeLocator(const BYTE *pRecord, WORD Size, SdrLocator_T *pLocator) {
  const BYTE *b = pRecord + SDR_HEADER_SIZE; /* b[0] is the record's byte 6 */
  BYTE TypeLength, IdLength;
  memset(pLocator, 0, sizeof *pLocator);
  if (Size < SDR_HEADER_SIZE + SDR_LOCATOR_FIXED)
    return 0;
  pLocator->RecordId = (WORD)(pRecord[0] | (pRecord[1] << 8));
  pLocator->RecordType = pRecord[3];
  if (pRecord[3] == SDR_TYPE_FRU_LOCATOR) {
    pLocator->Address = b[0];
    pLocator->Logical = (b[2] & 0x80) != 0;
    pLocator->DeviceId = b[1];
    pLocator->Lun = (BYTE)((b[2] >> 3) & 0x03);
    pLocator->PrivateBus = (BYTE)(b[2] & 0x07);
    pLocator->Channel = (BYTE)(b[3] >> 4);
    pLocator->DeviceType = b[5];
    pLocator->TypeModifier = b[6];
  } else {
    pLocator->Address = b[0];
    pLocator->Channel = (BYTE)(b[1] & 0x0F);
    pLocator->Logical = 1;
    pLocator->DeviceId = 0; /* the controller's own FRU device */
    pLocator->FruInventory = (b[3] & SDR_MC_FRU_INVENTORY) != 0;
  }
  pLocator->EntityId = b[7];
  pLocator->EntityInstance = b[8];
  TypeLength = b[10];
  IdLength = (BYTE)(TypeLength & 0x1F);
  if (IdLength > SDR_ID_STRING_MAX || SDR_HEADER_SIZE + SDR_LOCATOR_FIXED + IdLength > Size)
    return 0;
  FruFieldText(b + 11, IdLength, (BYTE)(TypeLength >> 6), 0, pLocator->Name, sizeof pLocator->Name);
  /* Names are often padded to their 16 bytes with spaces. */
  for (size_t n = strlen(pLocator->Name); n > 0 && pLocator->Name[n - 1] == ' '; n--)
    pLocator->Name[n - 1] = 0;
  return 1;
}

INT16 SdrWalkRepository(SdrWalk_T *pOut,
                        void (*pFound)(const SdrLocator_T *pLocator, void *pContext),
                        void *pContext) {
  static Walk m_Walk; /* a few KB: not on a pre-OS stack */
  static BYTE m_Record[RECORD_CAPACITY];
  Walk *pWalk = &m_Walk;
  BYTE Info[INFO_CAPACITY];
  INT16 Length = sizeof Info;
  BYTE Code = 0;
  WORD Id = SDR_FIRST_RECORD;

  memset(pOut, 0, sizeof *pOut);
  memset(pWalk, 0, sizeof *pWalk);
  pWalk->pOut = pOut;
  pWalk->Piece = SDR_MAX_PIECE;
  FruSetTarget(BMC_SLAVE_ADDR, 0, 0);
  if (!Ask(pWalk, CMD_GET_SDR_REPOSITORY_INFO, NULL, 0, Info, &Length, &Code))
    return pOut->Outcome = SDR_REQUEST_FAILED;
  if (Code == CC_INVALID_COMMAND)
    return pOut->Outcome = SDR_NO_REPOSITORY;
  if (Code != CC_OK)
    return pOut->Outcome = SDR_REQUEST_FAILED;
  /* An empty repository (record count 0000h, bytes 2 and 3 of the answer)
     has no first record to ask for: a BMC answers 0xCB to that. */
  if (Length >= SDR_INFO_COUNT_BYTE + 2 &&
      (Info[SDR_INFO_COUNT_BYTE] | Info[SDR_INFO_COUNT_BYTE + 1]) == 0)
    return pOut->Outcome = SDR_COMPLETE;
  /* A repository that does not say whether it takes reservations is asked
     for one; one that says it does not is read with reservation 0000h. */
  pWalk->Reserves =
      Length <= SDR_INFO_SUPPORT_BYTE || (Info[SDR_INFO_SUPPORT_BYTE] & SDR_SUPPORTS_RESERVE) != 0;
  if (pWalk->Reserves && !Reserve(pWalk)) {
    if (g_Session.LastRequest.CompletionCode != CC_INVALID_COMMAND)
      return pOut->Outcome;
    pWalk->Reserves = 0; /* it said it does, but it does not */
    pWalk->Reservation = 0;
    pOut->Outcome = SDR_COMPLETE;
  }

  while (Id != SDR_LAST_RECORD) {
    WORD Size = 0, Next = SDR_LAST_RECORD, ThisId;
    if (InterruptSignal() != 0)
      return pOut->Outcome = SDR_INTERRUPTED;
    if (pOut->Records >= SDR_MAX_RECORDS) {
      pOut->RecordId = Id;
      return pOut->Outcome = SDR_TOO_MANY;
    }
    pOut->RecordId = Id;
    if (!ReadRecord(pWalk, Id, m_Record, &Size, &Next))
      return pOut->Outcome;
    /* The first record is asked for as 0000h; its header has its own ID. */
    ThisId = Id == SDR_FIRST_RECORD ? (WORD)(m_Record[0] | (m_Record[1] << 8)) : Id;
    pWalk->Seen[pOut->Records++] = ThisId;
    if (Size > SDR_HEADER_SIZE) {
      SdrLocator_T Locator;
      if (!SdrDecodeLocator(m_Record, Size, &Locator)) {
        pOut->Length = m_Record[4];
        return pOut->Outcome = SDR_BAD_LENGTH;
      }
      pOut->Locators++;
      pFound(&Locator, pContext);
    }
    if (Next != SDR_LAST_RECORD && (Next == SDR_FIRST_RECORD || SeenBefore(pWalk, Next))) {
      pOut->NextId = Next;
      return pOut->Outcome = SDR_LOOP;
    }
    Id = Next;
  }
  return pOut->Outcome = SDR_COMPLETE;
}

#endif
