/*
 * Keeps the run's one transport entry and its state in the session and carries each request
 * through them. An entry is found by name in the build's table, opened and put in the session;
 * exchanges and the close then go to it with the state found there, until a reset brings the KCS
 * ports back. In builds with a timeout, the deadline is checked before the entry is called; in
 * builds with a trace, the call is timed and shown.
 */
#include "transports/transport.h"

#include <string.h>

#include "builds.h"
#include "platform/elapsed.h"
#include "reports/trace.h"
#include "transports/kcs/transport_kcs.h"

/* The KCS ports until the run opens its transport (tests that send requests
   without a run start there too). */
Session_T g_Session = {&KCS_TRANSPORT, &g_KcsState, {}, {BMC_SLAVE_ADDR, 0, 0}};

static const TransportBuild_T *m_pBuild = NULL;

static const TransportBuild_T *Build(void) {
  return m_pBuild != NULL ? m_pBuild : &TRANSPORT_BUILD;
}

void TransportBuildUse(const TransportBuild_T *pBuild) {
  // Only the pointer is kept, so pBuild must stay valid while it is in use.
  m_pBuild = pBuild;
  TransportReset();
}

const Transport_T *TransportFind(const char *Name) {
  const Transport_T *const *p;
  for (p = Build()->entries; *p != NULL; p++)
    if (strcmp((*p)->name, Name) == 0)
      return *p;
  return NULL;
}

void TransportHandOver(const Transport_T *pEntry, TransportState_T *pState) {
  g_Session.pTransport = pEntry;
  g_Session.pState = pState;
}

INT16 TransportOpen(const char *Name, const void *pSettings) {
  const Transport_T *pEntry = TransportFind(Name);
  TransportState_T *pState;
  if (pEntry == NULL)
    return 0; /* the command line refuses what the build lacks */
  // The state is cleared before open runs, so a non-null one afterwards shows that open handed
  // over to another entry, whose state must be kept.
  TransportHandOver(pEntry, NULL);
  pState = pEntry->open(pSettings);
  if (g_Session.pState == NULL) /* else it handed over */
    g_Session.pState = pState;
  return pState != NULL;
}

#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
static DWORD m_DeadlineSeconds = 0; /* 0: none */
static DWORD m_ElapsedMs = 0, m_ElapsedUs = 0, m_LastUs = 0;
static BOOL m_DeadlinePassed = 0;

void TransportSetDeadline(DWORD Seconds) {
  m_DeadlineSeconds = Seconds;
  m_ElapsedMs = m_ElapsedUs = 0;
  m_LastUs = PlatformMicroseconds();
  m_DeadlinePassed = 0;
}

DWORD TransportDeadline(void) { return m_DeadlineSeconds; }

BOOL TransportDeadlinePassed(void) { return m_DeadlinePassed; }

/* Whether the deadline has passed; the clock is read at every request, well
   within the 71 minutes its difference can span. */
static BOOL DeadlineReached(void) {
  DWORD Now;
  if (m_DeadlineSeconds == 0)
    return 0;
  Now = PlatformMicroseconds();
  // Unsigned subtraction stays right when the clock wraps once between two requests. The remainder
  // below a millisecond is carried on: steps of 2500 and 700 us give 2 ms and 500 us, then 3 ms
  // and 200 us.
  m_ElapsedUs += Now - m_LastUs;
  m_LastUs = Now;
  m_ElapsedMs += m_ElapsedUs / 1000;
  m_ElapsedUs %= 1000;
  if (m_ElapsedMs / 1000 >= m_DeadlineSeconds)
    m_DeadlinePassed = 1;
  return m_DeadlinePassed;
}
#endif

ACCESN_STATUS TransportExchange(const SystemIfcReq_T *pReq, BYTE *pCompletionCode, BYTE *pData,
                                INT16 *pDataLen) {
  const Transport_T *pEntry = g_Session.pTransport;
  TransportState_T *pState = g_Session.pState;
#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
  // The entry is not called here, so the completion code, the data and the length keep the
  // caller's values.
  if (DeadlineReached())
    return ACCESN_ERROR;
#endif
#if !BUILD_HAS(BUILDS_WITH_TRACE)
  return pEntry->exchange(pState, pReq, pCompletionCode, pData, pDataLen);
#else
  ACCESN_STATUS Status;
  DWORD Start;
  if (!g_TraceOn)
    return pEntry->exchange(pState, pReq, pCompletionCode, pData, pDataLen);
  TraceRequest(pEntry->name, pReq);
  Start = PlatformMicroseconds();
  Status = pEntry->exchange(pState, pReq, pCompletionCode, pData, pDataLen);
  TraceAnswer(pEntry, pState, pReq, Status, *pCompletionCode, pData, *pDataLen,
              PlatformMicroseconds() - Start);
  return Status;
#endif
}

INT16 TransportClose(void) { return g_Session.pTransport->close(g_Session.pState); }

void TransportReset(void) {
#if BUILD_HAS(BUILDS_WITH_TIMEOUT)
  TransportSetDeadline(0);
#endif
  TransportHandOver(&KCS_TRANSPORT, KcsStartState());
}
