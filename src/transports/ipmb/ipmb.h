// The IPMB bridge: requests to a management controller behind the BMC
// (IPMI 2.0, IPMB messaging and BMC message bridging).
//
// It owns the IPMB frame (rsSA, netFn/rsLUN, checksum 1, rqSA, rqSeq/rqLUN,
// cmd, data, checksum 2) and the application commands that carry one
// through the BMC: Send Message, and over the system interface Get Message
// Flags and Get Message, which collect the answer from the BMC's receive
// message queue. It calls only the exchange with the BMC it is handed (an
// entry's own, to the BMC itself), the platform's seconds clock and the
// reasons (a wrong checksum said on standard error). The transport entries
// call it; a request whose rsSa is not BMC_SLAVE_ADDR is one to bridge
// (session.h), busType naming the BMC's channel to the controller.
#ifndef VUDARIDO_IPMB_H
#define VUDARIDO_IPMB_H

#include <stddef.h>

#include "reports/reason_kinds.h"
#include "types.h"

enum {
  IPMB_NETFN_APP = 0x06,
  IPMB_CMD_CLEAR_MESSAGE_FLAGS = 0x30,
  IPMB_CMD_GET_MESSAGE_FLAGS = 0x31,
  IPMB_CMD_GET_MESSAGE = 0x33,
  IPMB_CMD_SEND_MESSAGE = 0x34,
  IPMB_NETFN_RESPONSE_BIT = 0x01, /* an answer's NetFn is the request's plus one */
  IPMB_SMS_LUN = 0x02,            /* the system software's LUN at the BMC (10b) */
  IPMB_LUN_MASK = 0x03,
  IPMB_SEQ_MASK = 0x3F,             /* rqSeq: 6 bits above the LUN */
  IPMB_CHANNEL_MASK = 0x0F,         /* Send Message, Get Message: the channel's bits */
  IPMB_TRACK_REQUEST = 0x40,        /* Send Message, bits 7:6 = 01b: the BMC tracks it */
  IPMB_FLAG_MESSAGE_WAITING = 0x01, /* Get Message Flags: the receive queue holds one */
  IPMB_CLEAR_RECEIVE_QUEUE = 0x01,  /* Clear Message Flags: empty the receive queue */
  IPMB_CC_QUEUE_EMPTY = 0x80,       /* Get Message: no message waits */
  IPMB_CC_INVALID_LENGTH = 0xC7,    /* completion codes of a request too long */
  IPMB_CC_LENGTH_EXCEEDED = 0xC8,
  IPMB_CC_CANNOT_RETURN = 0xCA,
  IPMB_REQUEST_OVERHEAD = 7,          /* frame bytes around a request's data */
  IPMB_ANSWER_OVERHEAD = 8,           /* around an answer's data, completion code included */
  IPMB_MAX_DATA = 32,                 /* request data one bridged request carries (IPMB's 32) */
  IPMB_MAX_FRAME = IPMB_MAX_DATA + 8, /* the longest frame taken */
  IPMB_WAIT_SECONDS = 5,              /* the bound of the wait for a bridged answer */
  IPMB_DRAIN_MAX = 32                 /* stale messages read off the queue before the first */
};

/* An IPMB request frame for pReq (rsSA pReq->rsSa, its NetFn, LUN, command
   and data) from the requester at RqSa, LUN RqLun, sequence number RqSeq,
   into pOut (Cap bytes). Its length, or 0 when it does not fit. */
INT16 IpmbBuildRequest(const SystemIfcReq_T *pReq, BYTE RqSa, BYTE RqLun, BYTE RqSeq, BYTE *pOut,
                       INT16 Cap);

/* An IPMB answer frame taken apart; pData points into the frame. */
typedef struct IpmbAnswer_T {
  BYTE RqSa, NetFn, RqLun, RsSa, RqSeq, RsLun, Cmd, CompletionCode;
  const BYTE *pData;
  INT16 DataLen;
  BOOL ChecksumsOk;
} IpmbAnswer_T;

/* Takes apart the answer frame at pFrame (Length bytes) sent to RqSa: the
   whole frame from rqSA on, or the frame without its first byte, as a BMC's
   Get Message hands it (rqSA is then taken to be RqSa for checksum 1). 1,
   or 0 when it is too short to be an answer. */
BOOL IpmbParseAnswer(const BYTE *pFrame, INT16 Length, BYTE RqSa, IpmbAnswer_T *pOut);

/* Whether pAnswer answers pReq sent with sequence number RqSeq: from the
   controller it went to, with its NetFn plus one, its command and RqSeq. */
BOOL IpmbAnswers(const IpmbAnswer_T *pAnswer, const SystemIfcReq_T *pReq, BYTE RqSeq);

/* The next request sequence number of the run (6 bits). */
BYTE IpmbNextSeq(void);

/* How the latest bridged request failed, for the entry's describeFailure. */
enum IpmbFailureKind_E {
  IPMB_FAIL_NONE = 0,
  IPMB_FAIL_EXCHANGE,      /* an exchange with the BMC itself failed: the entry says why */
  IPMB_FAIL_TOO_LONG,      /* the request does not fit one IPMB frame; nothing sent */
  IPMB_FAIL_SEND_REFUSED,  /* Send Message answered CompletionCode */
  IPMB_FAIL_NO_ANSWER,     /* no answer within IPMB_WAIT_SECONDS */
  IPMB_FAIL_ANSWER_LONGER, /* the answer carries as many data bytes as the capacity, or more */
  IPMB_FAIL_TOO_DEEP       /* a controller behind the BMC named as the BMC's own address */
};
typedef struct IpmbFailure_T {
  BYTE Kind; /* IpmbFailureKind_E */
  BYTE Address;
  BYTE Channel;
  BYTE Cmd;            /* the bridged request's command */
  BYTE CompletionCode; /* Send Message's, for IPMB_FAIL_SEND_REFUSED */
  INT16 Capacity;      /* for IPMB_FAIL_ANSWER_LONGER */
  DWORD Dropped;       /* messages dropped while waiting, as not this request's answer */
  DWORD BadChecksums;  /* of them, those dropped for a wrong checksum (network) */
} IpmbFailure_T;
extern IpmbFailure_T IPMB_LastFailure;

/* What the latest bridged exchange took: the exchanges with the BMC, and
   the messages dropped. */
typedef struct IpmbCounts_T {
  DWORD Exchanges;
  DWORD Dropped;
} IpmbCounts_T;
extern IpmbCounts_T IPMB_LastCounts;

/* Starts a bridged exchange of pReq: the records above cleared, the
   target noted. */
void IpmbBegin(const SystemIfcReq_T *pReq);
/* Notes a failure of Kind; returns ACCESN_ERROR. */
ACCESN_STATUS IpmbFail(BYTE Kind);
/* A matching answer handed up: its completion code and data (at most
   *pDataLen - 1 bytes) into the caller's, ACCESN_OK; or ACCESN_ERROR with
   IPMB_FAIL_ANSWER_LONGER. */
ACCESN_STATUS IpmbDeliver(const IpmbAnswer_T *pAnswer, BYTE *pCompletionCode, BYTE *pData,
                          INT16 *pDataLen);

/* One exchange with the BMC itself, as a transport entry's (transport.h). */
typedef ACCESN_STATUS (*IpmbExchange_T)(const SystemIfcReq_T *pReq, BYTE *pCompletionCode,
                                        BYTE *pData, INT16 *pDataLen);

/* pReq bridged over the system interface (the KCS ports) through Exchange:
   Send Message without tracking, the frame from the BMC's own address and
   the system software's LUN, then Get Message Flags and Get Message until
   the answer is in the receive message queue, at most IPMB_WAIT_SECONDS.
   Any other message is read and dropped. A wrong checksum in the answer is
   said once a run on standard error and not relied on (a BMC need not fill
   it in there). As an entry's exchange; on ACCESN_ERROR the failure is in
   IPMB_LastFailure (IPMB_FAIL_EXCHANGE: the entry's own record says it). */
ACCESN_STATUS IpmbBridgeByQueue(IpmbExchange_T Exchange, const SystemIfcReq_T *pReq,
                                BYTE *pCompletionCode, BYTE *pData, INT16 *pDataLen);

/* The latest bridged request's failure in words, into Text: 1, or 0 when
   the entry's own record holds it (IPMB_FAIL_EXCHANGE, or no failure). */
BOOL IpmbDescribeFailure(char *Text, size_t Size);
/* The kind of the failure IpmbDescribeFailure put into words. */
ReasonTag_T IpmbFailureTag(void);
/* What the latest exchange adds to its trace line when it was bridged, into
   Text: 1, or 0 when it was not. */
BOOL IpmbTraceWords(char *Text, size_t Size);

/* The latest exchange went to the BMC itself (nothing to add or describe). */
void IpmbNotBridged(void);

/* Back to the start-up state (sequence numbers, the queue not yet drained,
   the checksum not yet reported). */
void IpmbReset(void);

#endif
