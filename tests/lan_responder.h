// A small RMCP+ responder for the tests: a BMC on a loopback UDP port, in a
// thread of its own, written from the IPMI 2.0 packet layouts with its own
// offsets (only the HMAC and AES wrappers are shared with the client). It
// serves the session commands and three FRU commands over one FRU image,
// and plays the faults a network brings.
#ifndef VUDARIDO_LAN_RESPONDER_H
#define VUDARIDO_LAN_RESPONDER_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ResponderConfig {
  std::string User = "admin", Password = "secret";
  std::vector<uint8_t> Kg;    // the BMC key; empty: the password serves
  uint8_t MaxPriv = 4;        // the account's highest privilege
  bool RefuseSuite17 = false; // answers Open Session for 17 with "invalid auth algorithm"
  bool GrantNoConfidentiality = false; // grants Open Session with confidentiality "none"
  bool WrongRakp4 = false;    // RAKP 4 under another key (another BMC)
  bool Silent = false;        // answers nothing at all
  bool Ipv6 = false;          // listens on ::1 instead of 127.0.0.1
  uint8_t Logins = 0;         // Get Channel Authentication Capabilities' login status byte
  // Faults on the answers inside the session, each for the first N of them.
  int Drop = 0;               // the answer is lost
  int DropFrom = -1;          // every answer from the Nth (0-based) on is lost
  int Duplicate = 0;          // the answer is sent twice
  int OtherSession = 0;       // an answer for another session ID goes first
  int StaleSeq = 0;           // an answer out of the sequence window goes first
  int BadMac = 0;             // an answer with a broken AuthCode goes first
  int Truncated = 0;          // a truncated copy goes first
  int Oversized = 0;          // an oversized datagram goes first
  uint8_t ReadCompletion = 0; // a completion code for Read FRU Data
  size_t ReadMax = 0;         // Read FRU Data serves at most this many bytes (0: as asked)
  int SetupDelayMs = 0;       // Open Session, RAKP 2 and RAKP 4 answers come this late
  int AnswerDelayMs = 0;      // every answer inside the session comes this late
  // Before the first answer of this payload type (11h Open Session, 13h
  // RAKP 2, 15h RAKP 4): a refusal (status 01h) with its tag for another
  // console's session ID, or (StrayUnnamed) naming no session.
  uint8_t StrayRefusalFor = 0;
  bool StrayUnnamed = false;
  // Another run's write: once AfterReads Read FRU Data (or AfterWrites Write
  // FRU Data) requests were served, the byte at Offset becomes Value.
  struct Meddle {
    int AfterReads = -1, AfterWrites = -1;
    size_t Offset = 0;
    uint8_t Value = 0;
  } Meddle;
  uint8_t WritePriv = 0; // Write FRU Data below this session privilege: 0xD4
  std::vector<uint8_t> Fru = std::vector<uint8_t>(256, 0);
  // A satellite controller at SatelliteAddress on channel 0 that Send
  // Message reaches (0: none), with its FRU device 0; its answer is sent
  // after Send Message's own, as a message of its own. Faults on that answer:
  uint8_t SatelliteAddress = 0;
  std::vector<uint8_t> SatelliteFru = std::vector<uint8_t>(128, 0);
  bool BridgeSilent = false;         // the controller's answer never comes
  int BridgeStrayFrom = -1;          // >= 0: an answer from this address goes first
  bool BridgeBadChecksum = false;    // a copy with a wrong checksum 2 goes first
  bool BridgeLoseSendAnswer = false; // Send Message's own answer is lost
  // An SDR repository: whole records, header included (empty: none, and its
  // commands answer 0xC1), and its faults: the last record's next-record ID
  // names the first (a chain that loops); the reservation cancelled just
  // before the Nth Get SDR (0-based) is answered.
  std::vector<std::vector<uint8_t>> Sdr;
  bool SdrLoop = false;
  int SdrCancelAt = -1;
};

// What the responder saw.
struct ResponderLog {
  std::vector<uint32_t> SessionSeqs;         // sequence numbers of the session packets received
  std::vector<uint8_t> RqSeqs;               // rqSeq of each IPMI request inside the session
  std::vector<uint8_t> Commands;             // command of each IPMI request inside the session
  std::vector<std::vector<uint8_t>> Bridged; // the data of each Send Message
  uint8_t Rakp1Role = 0;
  uint8_t OpenPriv = 0;
  std::vector<uint8_t> OpenSuitesAuthAlg; // auth algorithm of each Open Session request
  int Closed = 0;
  int Rakp3Refusals = 0;
  int SessionsOpened = 0;          // Open Session requests granted
  int LeftOpen = 0;                // granted sessions neither closed nor refused by a RAKP 3
  std::vector<uint32_t> Rakp1Sids; // the BMC session of each RAKP 1
  // Every random number, key exchange code, integrity check value and
  // session key of the logins, sent or received: what no trace may show.
  std::vector<std::vector<uint8_t>> Secrets;
};

class Responder {
public:
  explicit Responder(ResponderConfig Config);
  ~Responder();
  uint16_t Port() const { return port_; }
  ResponderLog Log();
  std::vector<uint8_t> Fru();

private:
  void Run();
  void Handle(const uint8_t *P, size_t Len);
  void SendTo(const std::vector<uint8_t> &Pkt, int DelayMs = 0);
  void SendDue();
  void HandleSession(const uint8_t *P, size_t Len);
  void HandleSendMessage(uint8_t rq, const uint8_t *d, size_t dl);
  uint8_t ServeFru(std::vector<uint8_t> &fru, uint8_t cmd, const uint8_t *d, size_t dl,
                   std::vector<uint8_t> &data);
  void SendAnswer(uint8_t netfn, uint8_t rq, uint8_t cmd, uint8_t cc,
                  const std::vector<uint8_t> &data);
  std::vector<uint8_t> Wrap(const std::vector<uint8_t> &Msg, uint32_t Sid, uint32_t Seq,
                            bool BreakMac);

  ResponderConfig cfg_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  ResponderLog log_;
  // peer
  unsigned char peer_[128];
  unsigned peer_len_ = 0;
  // answers held back, in the order they are due
  struct Later {
    std::chrono::steady_clock::time_point Due;
    std::vector<uint8_t> Pkt;
  };
  std::vector<Later> later_;
  // sessions being set up or active, by BMC session ID
  struct Setup {
    uint32_t ConsoleSid = 0;
    int Suite = 0;
    size_t Hash = 0, Icv = 0;
    uint8_t Rm[16] = {}, Rc[16] = {}, Role = 0;
    std::string Name;
  };
  std::map<uint32_t, Setup> sessions_;
  uint32_t next_sid_ = 0x0B0C0D0E;
  bool stray_sent_ = false;
  int reads_ = 0, writes_ = 0;
  // the active session
  int suite_ = 0;
  size_t hash_ = 0, icv_ = 0;
  uint32_t console_sid_ = 0, bmc_sid_ = 0, out_seq_ = 0;
  uint8_t guid_[16];
  uint8_t sik_[32], k1_[32], k2_[32];
  bool active_ = false;
  int answers_ = 0;
  uint8_t priv_ = 0; // the session's privilege now
  uint16_t reservation_ = 0;
  int sdrReads_ = 0;
  // The SDR repository commands: the completion code, the answer data in Data.
  uint8_t ServeSdr(uint8_t Cmd, const uint8_t *D, size_t Dl, std::vector<uint8_t> &Data);
};

#endif
