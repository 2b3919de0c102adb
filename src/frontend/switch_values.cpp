#include "frontend/switch_values.h"

#include <stdio.h>
#include <string.h>

#include "builds.h"
#include "transports/session.h"

static char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

BOOL SwitchNameMatches(const char *Name, const char *Arg) {
  size_t n;
  if (Name[1] == '-')
    return strcmp(Arg, Name) == 0;
  if (Arg[0] != '-' && Arg[0] != '/')
    return 0;
  for (n = 1; Name[n] != 0 && ToLower(Arg[n]) == Name[n]; n++)
    ;
  return Name[n] == 0;
}

/* Whether Text, after the blanks the conversion skips, begins with a sign:
   "%x" would take it and wrap the number round (-FFFFFFFFFFFFF35E is CA2). */
static BOOL HasSign(const char *Text) {
  while (*Text == ' ' || (*Text >= '\t' && *Text <= '\r'))
    Text++;
  return *Text == '+' || *Text == '-';
}

BOOL ParseHex(const char *Text, unsigned long *pValue) {
  return !HasSign(Text) && sscanf(Text, "%lx", pValue) == 1;
}

/* A piece size: decimal digits only, MIN_WRITE_SIZE to MAX_WRITE_SIZE. */
static INT16 JudgePieceSize(const char *Value, unsigned *pNumber) {
  size_t k;
  unsigned Number = 0;
  if (Value[0] == 0)
    return SWITCH_NOT_DECIMAL;
  for (k = 0; Value[k] != 0; k++) {
    if (Value[k] < '0' || Value[k] > '9')
      return SWITCH_NOT_DECIMAL;
    if (Number <= MAX_WRITE_SIZE) /* larger is out of range, however long */
      Number = Number * 10 + (unsigned)(Value[k] - '0');
  }
  if (Number < MIN_WRITE_SIZE || Number > MAX_WRITE_SIZE)
    return SWITCH_OUT_OF_RANGE;
  if (pNumber != NULL)
    *pNumber = Number;
  return SWITCH_OK;
}

#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
/* --size: decimal digits only, MIN_IMAGE_SIZE to 65535. */
static INT16 JudgeImageSize(const char *Value, unsigned *pNumber) {
  unsigned long Number = 0;
  size_t k;
  if (Value[0] == 0)
    return SWITCH_NOT_DECIMAL;
  for (k = 0; Value[k] != 0; k++) {
    if (Value[k] < '0' || Value[k] > '9')
      return SWITCH_NOT_DECIMAL;
    if (Number <= MAX_PORT) /* larger is out of range, however long */
      Number = Number * 10 + (unsigned long)(Value[k] - '0');
  }
  if (Number < MIN_IMAGE_SIZE || Number > MAX_PORT)
    return SWITCH_OUT_OF_RANGE;
  if (pNumber != NULL)
    *pNumber = (unsigned)Number;
  return SWITCH_OK;
}
#endif

#if BUILD_HAS(BUILDS_WITH_TIMEOUT) /* the network's builds among them */
/* Decimal digits only: 1 with *pNumber set, to Limit + 1 for any larger
   number, however long. */
static BOOL ParseDecimal(const char *Text, unsigned long Limit, unsigned long *pNumber) {
  unsigned long Number = 0;
  if (Text[0] == 0)
    return 0;
  for (; *Text != 0; Text++) {
    if (*Text < '0' || *Text > '9')
      return 0;
    if (Number <= Limit)
      Number = Number * 10 + (unsigned long)(*Text - '0');
  }
  *pNumber = Number > Limit ? Limit + 1 : Number;
  return 1;
}

/* --timeout: decimal seconds, 0 to MAX_TIMEOUT. */
static INT16 JudgeSeconds(const char *Value, unsigned *pNumber) {
  unsigned long Seconds;
  if (!ParseDecimal(Value, MAX_TIMEOUT, &Seconds))
    return SWITCH_NOT_DECIMAL;
  if (Seconds > MAX_TIMEOUT)
    return SWITCH_OUT_OF_RANGE;
  if (pNumber != NULL)
    *pNumber = (unsigned)Seconds;
  return SWITCH_OK;
}
#endif

#if BUILD_HAS(BUILDS_WITH_NETWORK)
/* The network's values; a build without the network refuses its options
   before it judges their values (and the pre-OS builds have no room). */

INT16 SplitLanAddress(const char *Text, char *Host, size_t Cap, WORD *pPort) {
  const char *pHost = Text, *pEnd, *pPortText = NULL;
  const char *pColon = strchr(Text, ':');
  unsigned long Port = DEFAULT_LAN_PORT;
  size_t Length;
  if (Text[0] == '[') {
    pHost = Text + 1;
    pEnd = strchr(pHost, ']');
    if (pEnd == NULL || (pEnd[1] != 0 && pEnd[1] != ':'))
      return SWITCH_BAD_ADDRESS;
    if (pEnd[1] == ':')
      pPortText = pEnd + 2;
  } else if (pColon != NULL && strchr(pColon + 1, ':') == NULL) {
    pEnd = pColon;
    pPortText = pColon + 1;
  } else {
    pEnd = Text + strlen(Text);
  }
  Length = (size_t)(pEnd - pHost);
  if (Length == 0 || (Host != NULL && Length >= Cap))
    return SWITCH_BAD_ADDRESS;
  if (pPortText != NULL &&
      (!ParseDecimal(pPortText, MAX_PORT, &Port) || Port == 0 || Port > MAX_PORT))
    return SWITCH_BAD_ADDRESS;
  if (Host != NULL) {
    memcpy(Host, pHost, Length);
    Host[Length] = 0;
  }
  if (pPort != NULL)
    *pPort = (WORD)Port;
  return SWITCH_OK;
}

/* A cipher suite: 3 or 17; 0 and 1 have reasons of their own. */
static INT16 JudgeCipher(const char *Value, unsigned *pNumber) {
  unsigned long Suite;
  if (!ParseDecimal(Value, 255, &Suite))
    return SWITCH_NOT_DECIMAL;
  if (Suite == 0 || Suite == 1)
    return SWITCH_UNSAFE_CIPHER;
  if (Suite != LAN_SUITE_SHA1 && Suite != LAN_SUITE_SHA256)
    return SWITCH_UNKNOWN_CIPHER;
  if (pNumber != NULL)
    *pNumber = (unsigned)Suite;
  return SWITCH_OK;
}
#endif

INT16 JudgeSwitchValue(BYTE Kind, const char *Value, unsigned *pNumber) {
  unsigned long Number;
  size_t Capacity;
  if (Kind == VALUE_PIECE)
    return JudgePieceSize(Value, pNumber);
#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
  if (Kind == VALUE_SECONDS)
    return JudgeSeconds(Value, pNumber);
#endif
#if BUILD_HAS(BUILDS_WITH_DESCRIPTIONS)
  if (Kind == VALUE_SIZE)
    return JudgeImageSize(Value, pNumber);
#endif
#if BUILD_HAS(BUILDS_WITH_NETWORK)
  if (Kind == VALUE_CIPHER)
    return JudgeCipher(Value, pNumber);
  if (Kind == VALUE_USER)
    return strlen(Value) > MAX_LAN_USER ? SWITCH_USER_TOO_LONG : SWITCH_OK;
  if (Kind == VALUE_ADDRESS) /* a host name has at most 253 characters */
    return strlen(Value) >= FILENAME_FIELD ? (INT16)SWITCH_BAD_ADDRESS
                                           : SplitLanAddress(Value, NULL, 0, NULL);
#endif
  Capacity = Kind == VALUE_PORT || Kind == VALUE_DEVICE || Kind == VALUE_CONTROLLER ||
                     Kind == VALUE_CHANNEL
                 ? (size_t)VALUE_FIELD
                 : (size_t)FILENAME_FIELD;
  if (strlen(Value) >= Capacity)
    return SWITCH_TOO_LONG; /* a cut file name would name another file */
  if (Value[0] == 0)
    return Kind == VALUE_PATH ? SWITCH_EMPTY : SWITCH_OK;
  if (Kind == VALUE_FILENAME || Kind == VALUE_PATH)
    return SWITCH_OK;
  if (!ParseHex(Value, &Number)) /* a sign before digits has a reason of its own */
    return HasSign(Value) && sscanf(Value, "%lx", &Number) == 1 ? SWITCH_SIGNED : SWITCH_NOT_HEX;
  if (Number > (Kind == VALUE_PORT      ? (unsigned long)MAX_PORT
                : Kind == VALUE_CHANNEL ? (unsigned long)MAX_CHANNEL
                                        : (unsigned long)MAX_DEVICE))
    return SWITCH_TOO_LARGE;
    /* An IPMB slave address is the 7-bit address shifted left: even, and 0 is
       the bus's general call. */
#if BUILD_HAS(BUILDS_WITH_IPMB)
  if (Kind == VALUE_CONTROLLER && (Number == 0 || (Number & 1) != 0))
    return SWITCH_NOT_SLAVE_ADDRESS;
  if (Kind == VALUE_CONTROLLER && Number == BMC_SLAVE_ADDR)
    return SWITCH_BMC_ADDRESS;
#endif
  return SWITCH_OK;
}
