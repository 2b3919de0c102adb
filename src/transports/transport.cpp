#include "transports/transport.h"

#include <string.h>

#include "platform/elapsed.h"
#include "reports/trace.h"
#include "transports/kcs/transport_kcs.h"

/* The KCS ports until the run opens its transport (tests that send requests
   without a run start there too). */
Session_T g_Session = {&KCS_TRANSPORT, {}, {BMC_SLAVE_ADDR, 0, 0}};

static const Transport_T *const *m_pTable = NULL;
static const char *m_BuildName = NULL;

static const Transport_T *const *Table(void) { return m_pTable != NULL ? m_pTable : TRANSPORTS; }

const char *TransportBuildName(void) {
  return m_BuildName != NULL ? m_BuildName : TRANSPORT_BUILD_NAME;
}

void TransportTableUse(const Transport_T *const *pTable, const char *BuildName) {
  m_pTable = pTable;
  m_BuildName = BuildName;
  TransportReset();
}

const Transport_T *TransportFind(const char *Name) {
  const Transport_T *const *p;
  for (p = Table(); *p != NULL; p++)
    if (strcmp((*p)->name, Name) == 0)
      return *p;
  return NULL;
}

void TransportHandOver(const Transport_T *pEntry) { g_Session.pTransport = pEntry; }

INT16 TransportOpen(const char *Name, const TransportParams_T *pParams) {
  const Transport_T *pEntry = TransportFind(Name);
  if (pEntry == NULL)
    return 0; /* the command line refuses what the build lacks */
  g_Session.pTransport = pEntry;
  return pEntry->open(pParams);
}

ACCESN_STATUS TransportExchange(const SystemIfcReq_T *pReq, BYTE *pCompletionCode, BYTE *pData,
                                INT16 *pDataLen) {
  const Transport_T *pEntry = g_Session.pTransport;
#if defined(VUDARIDO_NO_TRACE)
  return pEntry->exchange(pReq, pCompletionCode, pData, pDataLen);
#else
  ACCESN_STATUS Status;
  DWORD Start;
  if (!g_TraceOn)
    return pEntry->exchange(pReq, pCompletionCode, pData, pDataLen);
  TraceRequest(pEntry->name, pReq);
  Start = PlatformMicroseconds();
  Status = pEntry->exchange(pReq, pCompletionCode, pData, pDataLen);
  TraceAnswer(pEntry, pReq, Status, *pCompletionCode, pData, *pDataLen,
              PlatformMicroseconds() - Start);
  return Status;
#endif
}

INT16 TransportClose(void) { return g_Session.pTransport->close(); }

void TransportReset(void) {
  const Transport_T *const *p;
  for (p = Table(); *p != NULL; p++)
    if ((*p)->reset != NULL)
      (*p)->reset();
  g_Session.pTransport = &KCS_TRANSPORT;
}
