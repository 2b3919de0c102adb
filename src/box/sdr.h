// The box: every FRU device the BMC knows. This part owns the BMC's Sensor
// Data Record (SDR) repository requests and the decoding of its device
// locator records (sdr.h), the list of FRU devices made from them and the
// --list and --all runs over it (box.h).
//
// It sits beside the FRU requests and may call them (transports/FRU.h: the
// FRU commands, SendTimedImbpRequest for its own Storage commands, the
// session's target), the steps' readers and savers (steps/), the FRU format's
// printers (fru/) and the words (reports/). Every request goes through the
// transport chosen at start-up; nothing here knows which one it is.
//
// Not in the DOS build (builds.h: BUILDS_WITH_BOX), whose code must fit one 64 KB
// segment: --list and --all are refused there as not available.
#ifndef VUDARIDO_SDR_H
#define VUDARIDO_SDR_H

#include "builds.h"
#include "types.h"

/* The SDR repository commands (IPMI 2.0, SDR repository device commands;
   NetFn Storage, as the FRU commands). */
enum { CMD_GET_SDR_REPOSITORY_INFO = 0x20, CMD_RESERVE_SDR_REPOSITORY = 0x22, CMD_GET_SDR = 0x23 };

enum {
  SDR_HEADER_SIZE = 5, /* record ID (2), SDR version, record type, length */
  SDR_FIRST_RECORD = 0x0000,
  SDR_LAST_RECORD = 0xFFFF, /* the next-record ID after the last record */
  SDR_TYPE_FRU_LOCATOR = 0x11,
  SDR_TYPE_MC_LOCATOR = 0x12,
  SDR_MAX_RECORDS = 1024, /* more records than that: the chain is taken as broken */
  SDR_ID_STRING_MAX = 16, /* a device ID string holds at most 16 bytes */
  SDR_LOCATOR_FIXED = 11, /* a locator's body before its ID string (type/length byte included) */
  SDR_MAX_PIECE = 32,     /* the largest Get SDR asked for at once */
  SDR_RESERVE_TRIES = 4,  /* reservations for one record before it is given up */
  /* Get SDR Repository Info: the answer's record count (LSB first), its
     operation-support byte, and that byte's bit for Reserve SDR Repository. */
  SDR_INFO_COUNT_BYTE = 1,
  SDR_INFO_SUPPORT_BYTE = 13,
  SDR_SUPPORTS_RESERVE = 0x02,
  /* MC Device Locator: the device-capabilities bit of a FRU inventory device. */
  SDR_MC_FRU_INVENTORY = 0x08
};

/* One FRU device as a locator record names it. */
typedef struct SdrLocator_T {
  WORD RecordId;
  BYTE RecordType; /* SDR_TYPE_FRU_LOCATOR or SDR_TYPE_MC_LOCATOR */
  BYTE Address;    /* the controller's IPMB slave address (8-bit form, 20h for the BMC) */
  BYTE Channel;    /* the channel to it (0: the primary IPMB) */
  BYTE Lun;        /* the LUN its FRU commands go to */
  BOOL Logical;    /* a logical FRU device, read with FRU commands */
  BYTE DeviceId;   /* logical: the FRU device ID; physical: its slave address */
  BYTE PrivateBus; /* physical: the private bus it is on */
  BYTE DeviceType; /* FRU locator: device type and modifier; else 0 */
  BYTE TypeModifier;
  BYTE EntityId;
  BYTE EntityInstance;
  BOOL FruInventory; /* MC locator: the controller says it is a FRU inventory device */
  char Name[SDR_ID_STRING_MAX * 2 + 1]; /* the ID string, as text */
} SdrLocator_T;

/* How a walk through the repository ended. */
enum SdrOutcome_E {
  SDR_COMPLETE = 0,     /* every record up to the last was read */
  SDR_NO_REPOSITORY,    /* the BMC has none: Get SDR Repository Info answered 0xC1 */
  SDR_REQUEST_FAILED,   /* a request failed: g_Session.LastRequest says how */
  SDR_SHORT_ANSWER,     /* an answer shorter than its command returns */
  SDR_LOOP,             /* a next-record ID names a record read already */
  SDR_BAD_LENGTH,       /* a locator whose length cannot hold it, or beyond what the BMC serves */
  SDR_TOO_MANY,         /* more than SDR_MAX_RECORDS records */
  SDR_RESERVATION_LOST, /* the reservation was cancelled SDR_RESERVE_TRIES times on one record */
  SDR_INTERRUPTED       /* a signal stopped the walk */
};

/* What a walk saw. */
typedef struct SdrWalk_T {
  BYTE Outcome;      /* SdrOutcome_E */
  WORD Records;      /* records read (headers) */
  WORD Locators;     /* locator records decoded */
  WORD RecordId;     /* the record being read when it ended (not SDR_COMPLETE) */
  WORD NextId;       /* SDR_LOOP: the next-record ID that loops */
  BYTE Length;       /* SDR_BAD_LENGTH: the record's length byte */
  WORD Requests;     /* requests sent to the repository */
  WORD Reservations; /* Reserve SDR Repository requests sent */
} SdrWalk_T;

/* Reads the BMC's SDR repository: each record's header, and the body of
   each device locator in pieces the BMC takes (halved on 0xC7, 0xC8 or
   0xCA), each record once; on 0xC5 (reservation cancelled) it reserves again
   and reads the record again from its header. Calls pFound for every FRU or
   MC device locator, in the repository's order, with pContext. The requests
   go to the BMC itself; the session's target is left there. Returns the
   outcome (also in pWalk); nothing is printed. */
INT16 SdrWalkRepository(SdrWalk_T *pWalk,
                        void (*pFound)(const SdrLocator_T *pLocator, void *pContext),
                        void *pContext);

/* Decodes one FRU or MC device locator record (Size bytes, header
   included) into *pLocator: 1, or 0 when its length cannot hold it. */
INT16 SdrDecodeLocator(const BYTE *pRecord, WORD Size, SdrLocator_T *pLocator);

#endif
