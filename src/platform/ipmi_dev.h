// The OS's IPMI device, which the "kernel" transport
// (transports/kernel/transport_kernel.h) carries the FRU requests through;
// the Linux kernel's (platform/linux/linux_ipmi_dev.cpp) the one there is.
// Every call takes the device's record (IpmiDev_T), which the caller owns.
//
// IpmiDevSendMessage and IpmiDevGetMessage keep the contracts of the KCS
// module's SendMessage and GetMessage: the same arguments, codes of the same
// meaning (0 done, 1 the answer does not fit the capacity, 2 no answer in
// time, 3 any other failure), and the answer's NetFn, LUN, command,
// completion code and data handed back the same way; on a non-zero result no
// output is written. Instead of the KCS ports they use the character device
// that the kernel modules ipmi_devintf and a system interface driver
// (ipmi_si) provide, through its public interface <linux/ipmi.h>:
//
//   - a request goes to the BMC through the system interface address
//     (IPMI_SYSTEM_INTERFACE_ADDR_TYPE, channel IPMI_BMC_CHANNEL, the
//     request's LUN) with IPMICTL_SEND_COMMAND and a message id of its own;
//   - its answer is the first message that comes back as a response with that
//     message id, the request's NetFn + 1 and its command; any other message
//     (an answer to an earlier request that ran out of time, an event) is
//     read and dropped;
//   - the wait for it polls the device's descriptor and ends after at most
//     IPMI_DEV_WAIT_SECONDS, however many other messages arrive meanwhile.
//
// A completion code, the BMC's or one the driver puts in the BMC's place
// (0xC3 when the BMC did not answer the driver), goes up as received.
#ifndef VUDARIDO_IPMI_DEV_H
#define VUDARIDO_IPMI_DEV_H

#include <stdint.h>

#include "../types.h"

/* Transport status codes; the same meaning as the KCS module's. */
enum {
  IPMI_DEV_OK = 0,
  IPMI_DEV_BUFFER_FULL = 1, /* the answer carries as many data bytes as the capacity, or more */
  IPMI_DEV_TIMED_OUT = 2,   /* no answer to the request within IPMI_DEV_WAIT_SECONDS */
  IPMI_DEV_ERROR = 3        /* the device refused a call, or the answer had no completion code */
};

enum { IPMI_DEV_WAIT_SECONDS = 5 };

/* The device's names, in the order they are tried: the name udev and
   devtmpfs give it, and those of older device layouts. */
extern const char *const IPMI_DEV_PATHS[3];

enum IpmiDevFailureKind_E {
  IPMI_DEV_FAIL_NONE = 0,
  IPMI_DEV_FAIL_NO_DEVICE,   /* none of IPMI_DEV_PATHS exists */
  IPMI_DEV_FAIL_OPEN,        /* Path exists but could not be opened: Errno */
  IPMI_DEV_FAIL_NOT_OPEN,    /* IpmiDevGetMessage without a request sent */
  IPMI_DEV_FAIL_SEND,        /* IPMICTL_SEND_COMMAND refused: Errno */
  IPMI_DEV_FAIL_POLL,        /* poll on the descriptor failed: Errno */
  IPMI_DEV_FAIL_RECEIVE,     /* IPMICTL_RECEIVE_MSG_TRUNC failed: Errno */
  IPMI_DEV_FAIL_TIMED_OUT,   /* no matching answer in time */
  IPMI_DEV_FAIL_BUFFER_FULL, /* the answer is longer than the capacity allows */
  IPMI_DEV_FAIL_SHORT_ANSWER /* the answer has no completion code */
};
typedef struct IpmiDevFailure_T {
  DWORD Code;       /* the IPMI_DEV_* code returned */
  BYTE Kind;        /* IpmiDevFailureKind_E */
  int Errno;        /* errno of the failed call, 0 if none */
  const char *Path; /* the device concerned (one of IPMI_DEV_PATHS), or null */
  BYTE NetFn;       /* the request's NetFn and command */
  BYTE Cmd;
  DWORD Dropped; /* messages dropped while waiting, as not this request's answer */
} IpmiDevFailure_T;

/* One use of the device: its descriptor, the message ids, the request whose
   answer IpmiDevGetMessage waits for, and the latest failure. */
typedef struct IpmiDev_T {
  int Fd;           /* -1: not open */
  const char *Path; /* the open device (one of IPMI_DEV_PATHS), or null */
  long NextMsgId;
  BOOL Pending; /* a request was sent and its answer not yet read */
  long MsgId;
  BYTE NetFn;
  BYTE Cmd;
  BYTE Address; /* the controller behind the BMC it went to; 0: the BMC itself */
  BYTE Channel;
  IpmiDevFailure_T LastFailure;
} IpmiDev_T;

/* The start-up state: closed, message ids from the start, no failure. */
void IpmiDevInit(IpmiDev_T *pDev);

/* Opens the first of IPMI_DEV_PATHS that can be opened. Returns IPMI_DEV_OK,
   or IPMI_DEV_ERROR with pDev->LastFailure saying why: NO_DEVICE when none
   exists, else OPEN with the first existing name and its errno. Nothing is
   sent. Opening an open device does nothing. */
DWORD IpmiDevOpen(IpmiDev_T *pDev);
void IpmiDevClose(IpmiDev_T *pDev);

/* The first request opens the device (IpmiDevOpen) when it is not open, and
   fails with IpmiDevOpen's reason when it cannot be. */
DWORD IpmiDevSendMessage(IpmiDev_T *pDev, BYTE NetFn, BYTE LUN, BYTE Cmd, BYTE *Data,
                         DWORD DataLen);
/* The same to the controller at IPMB slave address Address on the BMC's
   channel Channel (an IPMB address, IPMI_IPMB_ADDR_TYPE: the driver
   bridges it through the BMC). Its answer is the one that comes from that
   controller; IpmiDevGetMessage waits for it as for any. */
DWORD IpmiDevSendMessageTo(IpmiDev_T *pDev, BYTE Address, BYTE Channel, BYTE NetFn, BYTE LUN,
                           BYTE Cmd, BYTE *Data, DWORD DataLen);
DWORD IpmiDevGetMessage(IpmiDev_T *pDev, BYTE *NetFn, BYTE *LUN, BYTE *Cmd, BYTE *CompletionCode,
                        BYTE *Data, DWORD *DataLen);

/* The calls the transport makes, so that tests can stand in for the device.
   Each returns what the system call does, errno set on failure. */
typedef struct IpmiDevOps_T {
  int (*open)(const char *Path); /* a descriptor opened for reading and writing */
  int (*close)(int Fd);
  int (*ioctl)(int Fd, unsigned long Request, void *Arg);
  int (*poll)(int Fd, int TimeoutMs); /* 1 readable, 0 time-out */
  uint64_t (*nowMs)(void);            /* milliseconds of a monotonic clock */
} IpmiDevOps_T;

/* Makes pOps the calls in use; null restores the real ones. */
void IpmiDevUseOps(const IpmiDevOps_T *pOps);

#endif
