#include "reasons.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "FRU.h"
#include "KCS.h"

void ReportReason(const char *Format, ...) {
  va_list args;
  va_start(args, Format);
  fflush(stdout);
  fputs("vudarido: ", stderr);
  vfprintf(stderr, Format, args);
  fputc('\n', stderr);
  va_end(args);
}

const char *SystemErrorText(int Errno) { return strerror(Errno); }

const char *CompletionCodeMeaning(BYTE Code, BYTE Cmd) {
  // Command-specific codes of the FRU commands (IPMI 2.0, FRU inventory device commands).
  if (Cmd == CMD_WRITE_FRU_DATA && Code == 0x80)
    return "write-protected offset";
  if ((Cmd == CMD_WRITE_FRU_DATA || Cmd == CMD_READ_FRU_DATA) && Code == 0x81)
    return "FRU device busy";
  switch (Code) {
  case 0xC0:
    return "node busy";
  case 0xC1:
    return "invalid command";
  case 0xC2:
    return "command invalid for given LUN";
  case 0xC3:
    return "timeout while processing command";
  case 0xC4:
    return "out of space";
  case 0xC5:
    return "reservation canceled or invalid reservation ID";
  case 0xC6:
    return "request data truncated";
  case 0xC7:
    return "request data length invalid";
  case 0xC8:
    return "request data field length limit exceeded";
  case 0xC9:
    return "parameter out of range";
  case 0xCA:
    return "cannot return number of requested data bytes";
  case 0xCB:
    return "requested sensor, data, or record not present";
  case 0xCC:
    return "invalid data field in request";
  case 0xCD:
    return "command illegal for specified sensor or record type";
  case 0xCE:
    return "command response could not be provided";
  case 0xCF:
    return "cannot execute duplicated request";
  case 0xD0:
    return "SDR repository in update mode";
  case 0xD1:
    return "device in firmware update mode";
  case 0xD2:
    return "BMC initialization or initialization agent in progress";
  case 0xD3:
    return "destination unavailable";
  case 0xD4:
    return "insufficient privilege level";
  case 0xD5:
    return "command not supported in present state";
  case 0xD6:
    return "command sub-function disabled or unavailable";
  case 0xFF:
    return "unspecified error";
  default:
    return Code >= 0x01 && Code <= 0x7E ? "OEM completion code" : "command-specific code";
  }
}

namespace {

const char *StateName(BYTE status) {
  switch (status & KCS_STATE_MASK) {
  case IDLE_STATE:
    return "IDLE";
  case READ_STATE:
    return "READ";
  case WRITE_STATE:
    return "WRITE";
  default:
    return "ERROR";
  }
}

std::string Hex(unsigned value, int digits) {
  char text[16];
  snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

std::string PortAccessWords(const PortAccessError_T &a) {
  std::string ports = "I/O ports " + Hex(KCS_BMC_DATA, 3) + " and " + Hex(KCS_BMC_CMD_STATUS, 3);
  switch (a.result) {
  case PORT_ACCESS_DENIED:
    if (a.sysErrno == ENOSYS)
      return "nothing was sent: this kernel offers no raw I/O port access (ioperm: " +
             std::string(SystemErrorText(a.sysErrno)) +
             "), as in a container or sandbox; run on the machine itself, or use --sim FILE";
    return "nothing was sent: the OS refused access to " + ports + " (" +
           SystemErrorText(a.sysErrno) +
           "); run as root, and note that kernel lockdown (Secure Boot) forbids raw port access";
  case PORT_ACCESS_CLAIMED:
    return "nothing was sent: I/O port " + Hex(a.port, 3) + " belongs to the kernel driver '" +
           a.owner + "' (" + a.region +
           " in /proc/ioports); two drivers on one KCS interface corrupt each other's "
           "transfers, so unload it first (for example: modprobe -r ipmi_si)";
  case PORT_ACCESS_NOT_X86:
    return "nothing was sent: this machine has no x86 I/O port space; use --sim FILE";
  default:
    return "nothing was sent: no port back end is selected";
  }
}

std::string TransportWords() {
  const KcsFailure_T &f = KCS_LastFailure;
  if (f.Kind == KCS_FAIL_NO_PORT_ACCESS)
    return PortAccessWords(f.Access);
  if (f.Kind == KCS_FAIL_NO_MEMORY)
    return "out of memory for the KCS frame buffer; nothing was sent";
  if (f.StatusRead && f.LastStatus == 0xFF)
    return "the status register reads 0xFF: no BMC answers at ports " + Hex(KCS_BMC_DATA, 3) + "/" +
           Hex(KCS_BMC_CMD_STATUS, 3) + " (check -p1/-p2)";

  std::string where;
  switch (f.Step) {
  case KCS_STEP_BEFORE_START:
    where = "before the write phase began";
    break;
  case KCS_STEP_AFTER_START:
    where = "in the write phase, after WRITE_START";
    break;
  case KCS_STEP_AFTER_DATA:
    where = "in the write phase, after request byte " + std::to_string(f.Index);
    break;
  case KCS_STEP_AFTER_END:
    where = "in the write phase, after WRITE_END";
    break;
  case KCS_STEP_READ_BYTE:
    where = "in the read phase, at answer byte " + std::to_string(f.Index);
    break;
  default:
    where = "in the read phase, at the byte that closes the answer";
    break;
  }
  std::string status = " (status " + Hex(f.LastStatus, 2) + ")";
  switch (f.Kind) {
  case KCS_FAIL_IBF_WAIT:
    if (f.Step == KCS_STEP_BEFORE_START)
      return "the BMC stayed busy (IBF set) for " + std::to_string(KCS_WAIT_SECONDS) +
             " seconds before the write phase; nothing was written to either port" + status;
    return "the BMC did not take a byte within " + std::to_string(KCS_WAIT_SECONDS) +
           " seconds (IBF stayed set) " + where + status;
  case KCS_FAIL_OBF_WAIT:
    return "the BMC delivered no answer byte within " + std::to_string(KCS_WAIT_SECONDS) +
           " seconds (OBF stayed clear) " + where + status;
  case KCS_FAIL_STATE:
    return std::string("the interface was in ") + StateName(f.LastStatus) + " state " + where +
           status;
  case KCS_FAIL_BUFFER_FULL:
    return "the answer was longer than the " + std::to_string(f.Index - 3) +
           " data bytes this request allows";
  case KCS_FAIL_SHORT_ANSWER:
    return "the answer ended after " + std::to_string(f.Index) +
           " bytes, before its 3-byte header was complete";
  default:
    return "KCS transport failure " + std::to_string(f.Code);
  }
}

} // namespace

void ReportRequestFailure(void) {
  const FruFailure_T &f = FRU_LastFailure;
  std::string what;
  char text[64];
  switch (f.Cmd) {
  case CMD_GET_FRU_INV_AREA_INFO:
    snprintf(text, sizeof text, "Get FRU Inventory Area Info for FRU device %u",
             (unsigned)FRU_DEVICE_NUM);
    break;
  case CMD_READ_FRU_DATA:
  case CMD_WRITE_FRU_DATA:
    snprintf(text, sizeof text, "%s at offset 0x%04X (%u bytes)",
             f.Cmd == CMD_READ_FRU_DATA ? "Read FRU Data" : "Write FRU Data", (unsigned)f.Offset,
             (unsigned)f.CountAsked);
    break;
  default:
    snprintf(text, sizeof text, "command 0x%02X", (unsigned)f.Cmd);
    break;
  }
  what = text;
  std::string why;
  switch (f.Kind) {
  case FRU_FAIL_TRANSPORT:
    why = TransportWords();
    break;
  case FRU_FAIL_COMPLETION: {
    char text[96];
    snprintf(text, sizeof text, "the BMC answered completion code 0x%02X (%s)", f.CompletionCode,
             CompletionCodeMeaning(f.CompletionCode, f.Cmd));
    why = text;
    break;
  }
  case FRU_FAIL_SHORT_ANSWER:
    why = "the answer carried fewer data bytes than the command returns";
    break;
  case FRU_FAIL_COUNT_MISMATCH:
    why = "the BMC reports " + std::to_string(f.CountGot) + " bytes written of " +
          std::to_string(f.CountAsked) + " sent";
    break;
  case FRU_FAIL_BAD_COUNT:
    why = "the answer claims " + std::to_string(f.CountGot) +
          " bytes, more than arrived or were asked for (" + std::to_string(f.CountAsked) + ")";
    break;
  case FRU_FAIL_ZERO_COUNT:
    why = "the BMC returned no data bytes";
    break;
  case FRU_FAIL_INVALID_ARGUMENT:
    why = "a count of " + std::to_string(f.CountAsked) + " bytes is outside 1 to 64; nothing sent";
    break;
  default:
    why = "unknown failure";
    break;
  }
  ReportReason("%s: %s", what.c_str(), why.c_str());
}
