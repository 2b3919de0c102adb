/*
 * Plays a BMC on a loopback UDP socket, with one thread that receives datagrams and answers
 * whoever sent last. Handle splits the traffic into the sessionless capabilities query, the key
 * exchange and packets of an active session. The key exchange fills a Setup entry in sessions_,
 * and a RAKP 3 that verifies copies it into the single set of active session fields that
 * HandleSession and Wrap work with. Session requests are checked, decrypted, served from the FRU
 * and SDR data in cfg_ and answered through SendAnswer, which mixes in the configured faults. The
 * thread holds mu_ while it handles a packet or sends due answers, and Log and Fru take it to copy
 * their results.
 */
#include "lan_responder.h"

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "transports/lan/lan_crypto.h"

namespace {

// Low byte first: 0x0B0C0D0E is appended as 0E 0D 0C 0B.
void Put32(std::vector<uint8_t> &V, uint32_t X) {
  for (int i = 0; i < 4; i++)
    V.push_back((uint8_t)(X >> (8 * i)));
}
uint32_t Get32(const uint8_t *P) { return P[0] | P[1] << 8 | P[2] << 16 | (uint32_t)P[3] << 24; }
// Two's complement checksum: the bytes 0x81 and 0x1C add up to 0x9D, so the result is 0x63.
// Summing a range that includes its own checksum therefore gives 0, which is how the receiving
// code tests a message.
uint8_t Sum(const uint8_t *P, size_t N) {
  uint8_t s = 0;
  while (N--)
    s = (uint8_t)(s + *P++);
  return (uint8_t)-s;
}

// An IPMI response in LAN framing.
std::vector<uint8_t> Reply(uint8_t NetFn, uint8_t RqSeq, uint8_t Cmd, uint8_t Cc,
                           const std::vector<uint8_t> &Data) {
  // The response NetFn is the request's with the low bit set: 0x06 becomes 0x07, shifted left by
  // two to 0x1C. The third byte holds the place of the first checksum.
  std::vector<uint8_t> m = {0x81, (uint8_t)((NetFn | 1) << 2), 0, 0x20, (uint8_t)(RqSeq << 2), Cmd,
                            Cc};
  m[2] = Sum(m.data(), 2);
  for (uint8_t b : Data)
    m.push_back(b);
  // The second checksum starts after the first one and must be appended last, since it covers the
  // data too.
  m.push_back(Sum(m.data() + 3, m.size() - 3));
  return m;
}

std::vector<uint8_t> RmcpHead() { return {0x06, 0x00, 0xFF, 0x07}; }

} // namespace

Responder::Responder(ResponderConfig Config) : cfg_(std::move(Config)) {
  if (cfg_.Ipv6) {
    fd_ = socket(AF_INET6, SOCK_DGRAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    // The port in the zeroed address is 0, so the system picks a free one; getsockname below reads
    // back which.
    bind(fd_, (sockaddr *)&a, sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, (sockaddr *)&a, &n);
    port_ = ntohs(a.sin6_port);
  } else {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, (sockaddr *)&a, sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, (sockaddr *)&a, &n);
    port_ = ntohs(a.sin_port);
  }
  // The GUID is a fixed pattern. RAKP 2 sends it, and both the RAKP 2 and RAKP 4 codes are
  // computed over it.
  memset(guid_, 0x47, sizeof guid_);
  // Started last, because Run uses the socket and the GUID at once.
  thread_ = std::thread([this] { Run(); });
}

Responder::~Responder() {
  // Run looks at the flag between polls of at most 2 ms. The join has to come before the close, or
  // the thread could still use the descriptor.
  stop_ = true;
  thread_.join();
  close(fd_);
}

ResponderLog Responder::Log() {
  std::lock_guard<std::mutex> l(mu_);
  ResponderLog log = log_;
  // Counted at the time of the call: an entry leaves sessions_ only through Close Session or a
  // refusing RAKP 3.
  log.LeftOpen = (int)sessions_.size();
  return log;
}

std::vector<uint8_t> Responder::Fru() {
  std::lock_guard<std::mutex> l(mu_);
  return cfg_.Fru;
}

void Responder::Run() {
  uint8_t buf[2048];
  while (!stop_) {
    {
      // The lock ends with this block, so Log and Fru are not held up while the thread waits in
      // poll.
      std::lock_guard<std::mutex> l(mu_);
      SendDue();
    }
    pollfd p = {fd_, POLLIN, 0};
    // The short timeout also sets how late a held answer can be noticed as due when no packet
    // arrives.
    if (poll(&p, 1, 2) <= 0)
      continue;
    sockaddr_storage from{};
    socklen_t fl = sizeof from;
    ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, (sockaddr *)&from, &fl);
    // A silent responder still takes datagrams off the socket, but drops them before they reach
    // the log.
    if (n <= 0 || cfg_.Silent)
      continue;
    memcpy(peer_, &from, fl);
    peer_len_ = fl;
    std::lock_guard<std::mutex> l(mu_);
    Handle(buf, (size_t)n);
  }
}

void Responder::SendTo(const std::vector<uint8_t> &Pkt, int DelayMs) {
  // Even an answer without delay has to queue when others wait, or it would overtake them.
  if (DelayMs <= 0 && later_.empty()) {
    sendto(fd_, Pkt.data(), Pkt.size(), 0, (sockaddr *)peer_, peer_len_);
    return;
  }
  // Behind what is held back already: answers leave in the order made.
  auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(DelayMs);
  // With one answer due at 50 ms, another made at 10 ms without delay becomes due at 50 ms as
  // well. This keeps later_ sorted by Due, and SendDue relies on that when it stops at the first
  // entry not yet due.
  if (!later_.empty() && due < later_.back().Due)
    due = later_.back().Due;
  later_.push_back({due, Pkt});
}

void Responder::SendDue() {
  const auto now = std::chrono::steady_clock::now();
  size_t k = 0;
  for (; k < later_.size() && later_[k].Due <= now; k++)
    sendto(fd_, later_[k].Pkt.data(), later_[k].Pkt.size(), 0, (sockaddr *)peer_, peer_len_);
  later_.erase(later_.begin(), later_.begin() + (long)k);
}

void Responder::Handle(const uint8_t *P, size_t Len) {
  if (Len < 5 || P[0] != 0x06 || P[3] != 0x07)
    return;
  if (P[4] == 0x00) {
    // IPMI 1.5, no session: Get Channel Authentication Capabilities only.
    if (Len < 14 + 7 || P[19] != 0x38)
      return;
    // The message starts at byte 14, after 4 bytes of RMCP header and 10 of session header, so
    // byte 18 holds the sequence number above a two-bit LUN and byte 19 the command.
    uint8_t rq = P[18] >> 2;
    std::vector<uint8_t> m =
        Reply(0x06, rq, 0x38, 0, {0x01, 0x80 | 0x04, cfg_.Logins, 0x02, 0, 0, 0, 0});
    std::vector<uint8_t> pkt = RmcpHead();
    pkt.push_back(0x00);
    Put32(pkt, 0);
    Put32(pkt, 0);
    pkt.push_back((uint8_t)m.size());
    pkt.insert(pkt.end(), m.begin(), m.end());
    SendTo(pkt);
    return;
  }
  if (P[4] != 0x06 || Len < 16)
    return;
  uint8_t type = P[5];
  // The payload length is the last field of the 16-byte header: RMCP 4, authentication type 1,
  // payload type 1, session ID 4, sequence 4, length 2.
  size_t plen = P[14] | P[15] << 8;
  if (Len < 16 + plen)
    return;
  const uint8_t *pl = P + 16;
  std::vector<uint8_t> out;
  uint8_t out_type = 0;
  int delay = 0;
  if (type == 0x10 && plen >= 32) { // Open Session: a new session for every request
    log_.OpenSuitesAuthAlg.push_back(pl[12]);
    log_.OpenPriv = pl[1];
    Setup ss;
    // Kept because the later key exchange answers name the console's session ID, not the BMC's.
    ss.ConsoleSid = Get32(pl + 4);
    out_type = 0x11;
    uint8_t auth = pl[12], integ = pl[20], conf = pl[28];
    uint8_t status = 0;
    // Hash is the full length of the HMAC used in the key exchange, Icv the length to which RAKP 4
    // and the session packets cut it. A refused suite 17 fails the second test too and ends in
    // status 0x04.
    if (auth == 0x03 && integ == 0x04 && conf == 0x01 && !cfg_.RefuseSuite17) {
      ss.Suite = 17, ss.Hash = 32, ss.Icv = 16;
    } else if (auth == 0x01 && integ == 0x01 && conf == 0x01) {
      ss.Suite = 3, ss.Hash = 20, ss.Icv = 12;
    } else {
      status = 0x04;
    }
    out = {pl[0], status, cfg_.MaxPriv, 0};
    Put32(out, ss.ConsoleSid);
    // A refusal ends after these 8 bytes and creates no entry. A grant adds the BMC session ID and
    // three 8-byte algorithm records, 36 bytes in all.
    if (status == 0) {
      const uint32_t sid = next_sid_++;
      sessions_[sid] = ss;
      log_.SessionsOpened++;
      Put32(out, sid);
      for (int i = 0; i < 3; i++) {
        const uint8_t alg =
            i == 0 ? pl[12] : i == 1 ? pl[20] : (cfg_.GrantNoConfidentiality ? 0 : pl[28]);
        out.insert(out.end(), {(uint8_t)i, 0, 0, 8, alg, 0, 0, 0});
      }
    }
    delay = cfg_.SetupDelayMs;
  } else if (type == 0x12 && plen >= 28) { // RAKP 1: a new BMC random every time
    const uint32_t sid = Get32(pl + 4);
    log_.Rakp1Sids.push_back(sid);
    out_type = 0x13;
    delay = cfg_.SetupDelayMs;
    auto it = sessions_.find(sid);
    if (it == sessions_.end()) {
      out = {pl[0], 0x02, 0, 0}; // invalid session ID
      Put32(out, 0);
    } else {
      Setup &ss = it->second;
      // A repeated RAKP 1 overwrites both random numbers, so a RAKP 3 computed from an earlier
      // RAKP 2 no longer verifies.
      memcpy(ss.Rm, pl + 8, 16);
      log_.Secrets.emplace_back(ss.Rm, ss.Rm + 16);
      ss.Role = pl[24];
      log_.Rakp1Role = ss.Role;
      ss.Name.assign((const char *)pl + 28, pl[27]);
      if (ss.Name != cfg_.User) {
        out = {pl[0], 0x0D, 0, 0};
        Put32(out, ss.ConsoleSid);
      } else if ((ss.Role & 0x0F) > cfg_.MaxPriv) {
        // Only the low four bits of the role are the privilege asked for; the whole byte still
        // goes into the codes.
        out = {pl[0], 0x09, 0, 0};
        Put32(out, ss.ConsoleSid);
      } else {
        LanRandom(ss.Rc, 16);
        out = {pl[0], 0, 0, 0};
        Put32(out, ss.ConsoleSid);
        out.insert(out.end(), ss.Rc, ss.Rc + 16);
        out.insert(out.end(), guid_, guid_ + 16);
        // The console computes the same HMAC, so order and widths must match exactly: both session
        // IDs, both random numbers, GUID, role, name length, name. For the name "admin" that is
        // 4+4+16+16+16+1+1+5 = 63 bytes.
        std::vector<uint8_t> h;
        Put32(h, ss.ConsoleSid);
        Put32(h, sid);
        h.insert(h.end(), ss.Rm, ss.Rm + 16);
        h.insert(h.end(), ss.Rc, ss.Rc + 16);
        h.insert(h.end(), guid_, guid_ + 16);
        h.push_back(ss.Role);
        h.push_back((uint8_t)ss.Name.size());
        h.insert(h.end(), ss.Name.begin(), ss.Name.end());
        uint8_t code[32];
        const uint8_t *pw = (const uint8_t *)cfg_.Password.data();
        if (ss.Hash == 32)
          LanHmacSha256(pw, cfg_.Password.size(), h.data(), h.size(), code);
        else
          LanHmacSha1(pw, cfg_.Password.size(), h.data(), h.size(), code);
        out.insert(out.end(), code, code + ss.Hash);
        log_.Secrets.emplace_back(ss.Rc, ss.Rc + 16);
        log_.Secrets.emplace_back(code, code + ss.Hash);
      }
    }
  } else if (type == 0x14 && plen >= 8) { // RAKP 3
    const uint32_t sid = Get32(pl + 4);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
      return;
    if (pl[1] != 0) { // the console drops the session
      // Erasing the entry keeps it out of LeftOpen, and no answer is sent.
      log_.Rakp3Refusals++;
      sessions_.erase(it);
      return;
    }
    const Setup &ss = it->second;
    if (plen > 8)
      log_.Secrets.emplace_back(pl + 8, pl + plen);
    out_type = 0x15;
    delay = cfg_.SetupDelayMs;
    // RAKP 3 is checked over fewer fields than RAKP 2: the BMC's random number, the console's
    // session ID, role and name.
    std::vector<uint8_t> h(ss.Rc, ss.Rc + 16);
    Put32(h, ss.ConsoleSid);
    h.push_back(ss.Role);
    h.push_back((uint8_t)ss.Name.size());
    h.insert(h.end(), ss.Name.begin(), ss.Name.end());
    uint8_t code[32];
    const uint8_t *pw = (const uint8_t *)cfg_.Password.data();
    auto mac = [&](const uint8_t *K, size_t KL, const std::vector<uint8_t> &D, uint8_t *O) {
      if (ss.Hash == 32)
        LanHmacSha256(K, KL, D.data(), D.size(), O);
      else
        LanHmacSha1(K, KL, D.data(), D.size(), O);
    };
    mac(pw, cfg_.Password.size(), h, code);
    log_.Secrets.emplace_back(code, code + ss.Hash);
    // The length is compared first, so memcmp stays within the payload: 8+32 = 40 bytes for suite
    // 17, 8+20 = 28 for suite 3. After a mismatch the entry stays in sessions_, so the console can
    // try again and LeftOpen counts it until then.
    if (plen != 8 + ss.Hash || memcmp(code, pl + 8, ss.Hash) != 0) {
      out = {pl[0], 0x0F, 0, 0};
      Put32(out, ss.ConsoleSid);
    } else {
      // The session integrity key covers both random numbers, role and name. It is keyed with Kg,
      // or with the password when Kg is empty.
      std::vector<uint8_t> k(ss.Rm, ss.Rm + 16);
      k.insert(k.end(), ss.Rc, ss.Rc + 16);
      k.push_back(ss.Role);
      k.push_back((uint8_t)ss.Name.size());
      k.insert(k.end(), ss.Name.begin(), ss.Name.end());
      if (cfg_.Kg.empty())
        mac(pw, cfg_.Password.size(), k, sik_);
      else
        mac(cfg_.Kg.data(), cfg_.Kg.size(), k, sik_);
      // K1 keys the packets' integrity check and K2 their encryption. Both derive from the session
      // key through a constant block, so it must be computed before them.
      mac(sik_, ss.Hash, std::vector<uint8_t>(20, 0x01), k1_);
      mac(sik_, ss.Hash, std::vector<uint8_t>(20, 0x02), k2_);
      std::vector<uint8_t> i(ss.Rm, ss.Rm + 16);
      Put32(i, sid);
      i.insert(i.end(), guid_, guid_ + 16);
      mac(sik_, ss.Hash, i, code);
      // The session keys stay correct; only the code the console checks in RAKP 4 is spoiled.
      if (cfg_.WrongRakp4)
        code[0] ^= 1;
      for (const uint8_t *key : {(const uint8_t *)sik_, (const uint8_t *)k1_, (const uint8_t *)k2_})
        log_.Secrets.emplace_back(key, key + ss.Hash);
      log_.Secrets.emplace_back(code, code + ss.Hash);
      out = {pl[0], 0, 0, 0};
      Put32(out, ss.ConsoleSid);
      out.insert(out.end(), code, code + ss.Icv);
      // There is one active session: a new successful login replaces the keys and IDs of the one
      // before.
      suite_ = ss.Suite, hash_ = ss.Hash, icv_ = ss.Icv;
      console_sid_ = ss.ConsoleSid;
      bmc_sid_ = sid;
      active_ = true;
      priv_ = 2; // a session starts at user level
      // Wrap's callers increment before use, so the first answer of the session carries sequence
      // number 1.
      out_seq_ = 0;
    }
  } else if ((type & 0x3F) == 0x00 && active_) {
    // The mask in the condition strips the encrypted and authenticated flags; HandleSession then
    // insists that both are set.
    HandleSession(P, Len);
    return;
  } else {
    return;
  }
  // Key exchange packets travel outside a session, hence the zero session ID and sequence number.
  auto wrap = [&](const std::vector<uint8_t> &Payload) {
    std::vector<uint8_t> pkt = RmcpHead();
    pkt.insert(pkt.end(), {0x06, out_type});
    Put32(pkt, 0);
    Put32(pkt, 0);
    pkt.push_back((uint8_t)Payload.size());
    pkt.push_back((uint8_t)(Payload.size() >> 8));
    pkt.insert(pkt.end(), Payload.begin(), Payload.end());
    return pkt;
  };
  // out_type is never 0 here, so the default StrayRefusalFor of 0 matches nothing. The stray goes
  // out once in the responder's lifetime.
  if (out_type == cfg_.StrayRefusalFor && !stray_sent_) {
    stray_sent_ = true;
    std::vector<uint8_t> stray = {out[0], 0x01};
    if (!cfg_.StrayUnnamed) {
      // The made-up ID must differ from the one in the real answer, so a console that happens to
      // use 0x5A5A5A5A gets the other pattern.
      const uint32_t ours = Get32(&out[4]);
      stray.insert(stray.end(), {0, 0});
      Put32(stray, ours == 0x5A5A5A5A ? 0xA5A5A5A5 : 0x5A5A5A5A);
    }
    SendTo(wrap(stray), delay);
  }
  SendTo(wrap(out), delay);
}

std::vector<uint8_t> Responder::Wrap(const std::vector<uint8_t> &Msg, uint32_t Sid, uint32_t Seq,
                                     bool BreakMac) {
  std::vector<uint8_t> clear = Msg;
  // Padding brings message, pad bytes and the pad length byte to a multiple of 16. An 8-byte
  // message gets 7 pad bytes; a 15-byte one gets none, only the length byte.
  uint8_t pad = (uint8_t)((16 - (clear.size() + 1) % 16) % 16);
  for (uint8_t i = 1; i <= pad; i++)
    clear.push_back(i);
  clear.push_back(pad);
  uint8_t iv[16];
  LanRandom(iv, 16);
  std::vector<uint8_t> enc(clear.size());
  LanAesCbcEncrypt(k2_, iv, clear.data(), clear.size(), enc.data());
  std::vector<uint8_t> pkt = RmcpHead();
  pkt.insert(pkt.end(), {0x06, 0xC0});
  Put32(pkt, Sid);
  Put32(pkt, Seq);
  // The IV travels in clear ahead of the ciphertext and counts towards the payload length.
  size_t body = 16 + enc.size();
  pkt.push_back((uint8_t)body);
  pkt.push_back((uint8_t)(body >> 8));
  pkt.insert(pkt.end(), iv, iv + 16);
  pkt.insert(pkt.end(), enc.begin(), enc.end());
  size_t n = 0;
  // The authenticated range, from the authentication type up to the next header byte, must be a
  // multiple of 4. With one cipher block the packet is 48 bytes here: 48-4+2 = 46, so two bytes of
  // 0xFF are added.
  while ((pkt.size() - 4 + n + 2) % 4)
    n++;
  for (size_t i = 0; i < n; i++)
    pkt.push_back(0xFF);
  pkt.push_back((uint8_t)n);
  pkt.push_back(0x07);
  uint8_t mac[32];
  if (hash_ == 32)
    LanHmacSha256(k1_, 32, pkt.data() + 4, pkt.size() - 4, mac);
  else
    LanHmacSha1(k1_, 20, pkt.data() + 4, pkt.size() - 4, mac);
  // Byte 3 lies within the 12 or 16 bytes that are sent, so the damage reaches the client.
  if (BreakMac)
    mac[3] ^= 0x80;
  pkt.insert(pkt.end(), mac, mac + icv_);
  return pkt;
}

void Responder::HandleSession(const uint8_t *P, size_t Len) {
  // The smallest packet has a 16-byte header, IV and one cipher block, pad length and next header,
  // then the check value: 62 bytes for suite 3, 66 for suite 17.
  if (P[5] != 0xC0 || Len < 16 + 32 + 2 + icv_)
    return;
  size_t body = P[14] | P[15] << 8;
  if (Len != 16 + body + (Len - 16 - body) || (Len - 4 - icv_) % 4 != 0)
    return;
  uint8_t mac[32];
  if (hash_ == 32)
    LanHmacSha256(k1_, 32, P + 4, Len - 4 - icv_, mac);
  else
    LanHmacSha1(k1_, 20, P + 4, Len - 4 - icv_, mac);
  // Checked before decryption, so packets under other keys or for another session leave no mark in
  // the log.
  if (memcmp(mac, P + Len - icv_, icv_) != 0 || Get32(P + 6) != bmc_sid_)
    return;
  // Sequence numbers are recorded but not enforced: a repeated packet is served again.
  log_.SessionSeqs.push_back(Get32(P + 10));
  std::vector<uint8_t> clear(body - 16);
  LanAesCbcDecrypt(k2_, P + 16, P + 32, clear.size(), clear.data());
  size_t n = clear.size() - 1 - clear.back();
  const uint8_t *m = clear.data();
  if (n < 7 || Sum(m, 3) != 0 || Sum(m + 3, n - 3) != 0)
    return;
  uint8_t netfn = m[1] >> 2, rq = m[4] >> 2, cmd = m[5];
  const uint8_t *d = m + 6;
  // Six header bytes come before the data and one checksum after it.
  size_t dl = n - 7;
  log_.RqSeqs.push_back(rq);
  log_.Commands.push_back(cmd);
  uint8_t cc = 0;
  std::vector<uint8_t> data;
  std::vector<uint8_t> &fru = cfg_.Fru;
  // Handled apart because it can produce several messages, or none, instead of the one answer at
  // the end.
  if (netfn == 0x06 && cmd == 0x34) {
    HandleSendMessage(rq, d, dl);
    return;
  }
  if (netfn == 0x06 && cmd == 0x3B && dl == 1) {
    // Above the account's limit priv_ stays as it was. Otherwise the new level is stored and
    // echoed, and ServeFru holds it against WritePriv.
    if (d[0] > cfg_.MaxPriv)
      cc = 0x81;
    else
      data = {priv_ = d[0]};
  } else if (netfn == 0x06 && cmd == 0x01) { // Get Device ID
    data = {0x20, 0x01, 0x01, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};
  } else if (netfn == 0x06 && cmd == 0x3C) {
    log_.Closed++;
    // Only the entry in sessions_ goes; the active keys remain, so the answer to this request can
    // still be wrapped.
    if (dl == 4)
      sessions_.erase(Get32(d));
  } else if (netfn == 0x0A && (cmd == 0x20 || cmd == 0x22 || cmd == 0x23)) {
    cc = ServeSdr(cmd, d, dl, data);
  } else if (netfn == 0x0A) {
    cc = ServeFru(fru, cmd, d, dl, data);
    // This runs after the answer's data was copied, so the read that reaches the count still
    // returns the old byte and the next one sees the change. Offset must lie inside the image, as
    // at() throws otherwise.
    if ((cfg_.Meddle.AfterReads >= 0 && reads_ == cfg_.Meddle.AfterReads && cmd == 0x11) ||
        (cfg_.Meddle.AfterWrites >= 0 && writes_ == cfg_.Meddle.AfterWrites && cmd == 0x12))
      fru.at(cfg_.Meddle.Offset) = cfg_.Meddle.Value;
  } else {
    cc = 0xC1;
  }
  SendAnswer(netfn, rq, cmd, cc, data);
}

uint8_t Responder::ServeFru(std::vector<uint8_t> &fru, uint8_t cmd, const uint8_t *d, size_t dl,
                            std::vector<uint8_t> &data) {
  uint8_t cc = 0;
  if (cmd == 0x10) {
    data = {(uint8_t)fru.size(), (uint8_t)(fru.size() >> 8), 0};
  } else if (cmd == 0x11 && dl == 4) {
    size_t off = d[1] | d[2] << 8, cnt = d[3];
    // The clamp comes before the range check: with ReadMax 16, a request for 32 bytes is served
    // 16, and the count byte in the answer tells the client so.
    if (cfg_.ReadMax != 0 && cnt > cfg_.ReadMax)
      cnt = cfg_.ReadMax;
    // Counts refused reads too, while writes_ counts only writes that were carried out. Both
    // counters are shared with the satellite's FRU.
    reads_++;
    if (cfg_.ReadCompletion)
      cc = cfg_.ReadCompletion;
    else if (off + cnt > fru.size())
      cc = 0xC9;
    else {
      data.push_back((uint8_t)cnt);
      data.insert(data.end(), fru.begin() + off, fru.begin() + off + cnt);
    }
  } else if (cmd == 0x12 && dl >= 3) {
    size_t off = d[1] | d[2] << 8, cnt = dl - 3;
    if (priv_ < cfg_.WritePriv)
      cc = 0xD4;
    else if (off + cnt > fru.size())
      cc = 0xC9;
    else {
      // Reached only when the whole range fits, so a refused write changes nothing.
      memcpy(fru.data() + off, d + 3, cnt);
      data = {(uint8_t)cnt};
      writes_++;
    }
  } else {
    cc = 0xC1;
  }
  return cc;
}

// Send Message from the console: with tracking, the frame goes to the
// satellite, whose answer follows Send Message's own as a message of its own
// (the frame as the controller sent it, to the address it named).
void Responder::HandleSendMessage(uint8_t rq, const uint8_t *d, size_t dl) {
  log_.Bridged.emplace_back(d, d + dl);
  const uint8_t *f = d + 1;
  const size_t fl = dl - 1;
  // The length test must stay first: it demands the channel byte and a frame of at least 7 bytes,
  // and keeps the checksums from running on a shorter one, where fl may have wrapped.
  if (dl < 8 || (d[0] & 0xC0) != 0x40 || Sum(f, 3) != 0 || Sum(f + 3, fl - 3) != 0) {
    SendAnswer(0x06, rq, 0x34, 0xCC, {});
    return;
  }
  if (cfg_.SatelliteAddress == 0 || f[0] != cfg_.SatelliteAddress || (d[0] & 0x0F) != 0) {
    SendAnswer(0x06, rq, 0x34, 0x83, {}); // no controller took the frame
    return;
  }
  std::vector<uint8_t> data;
  // This code goes into the satellite's own frame. Send Message itself reports 0, because the
  // frame was delivered.
  const uint8_t cc =
      (f[1] >> 2) == 0x0A ? ServeFru(cfg_.SatelliteFru, f[5], f + 6, fl - 7, data) : 0xC1;
  if (cc != 0)
    data.clear();
  if (!cfg_.BridgeLoseSendAnswer)
    SendAnswer(0x06, rq, 0x34, 0, {});
  if (cfg_.BridgeSilent)
    return;
  // The answer swaps the request's addresses and LUNs and keeps its sequence number, which lets
  // the console match it. NetFn 0x0A comes back as 0x0B.
  auto Frame = [&](uint8_t From, const std::vector<uint8_t> &Data) {
    std::vector<uint8_t> m = {f[3],
                              (uint8_t)((((f[1] >> 2) | 1) << 2) | (f[4] & 3)),
                              0,
                              From,
                              (uint8_t)((f[4] & 0xFC) | (f[1] & 3)),
                              f[5],
                              cc};
    m[2] = Sum(m.data(), 2);
    for (uint8_t b : Data)
      m.push_back(b);
    m.push_back(Sum(m.data() + 3, m.size() - 3));
    return m;
  };
  std::vector<uint8_t> other = data;
  for (uint8_t &b : other)
    b ^= 0xFF;
  if (cfg_.BridgeStrayFrom >= 0)
    SendTo(Wrap(Frame((uint8_t)cfg_.BridgeStrayFrom, other), console_sid_, ++out_seq_, false));
  if (cfg_.BridgeBadChecksum) {
    std::vector<uint8_t> bad = Frame(f[0], other);
    // The last byte is the second checksum, and a nonzero XOR is certain to make it wrong.
    bad.back() ^= 0x5A;
    SendTo(Wrap(bad, console_sid_, ++out_seq_, false));
  }
  // These frames bypass SendAnswer and its fault counters, but SendTo still keeps them behind a
  // delayed Send Message answer.
  SendTo(Wrap(Frame(f[0], data), console_sid_, ++out_seq_, false));
}

void Responder::SendAnswer(uint8_t netfn, uint8_t rq, uint8_t cmd, uint8_t cc,
                           const std::vector<uint8_t> &data) {
  std::vector<uint8_t> msg = Reply(netfn, rq, cmd, cc, data);
  // The faulty copies carry other data, so that a client taking one is seen.
  std::vector<uint8_t> other = data;
  for (uint8_t &b : other)
    b ^= 0xFF;
  std::vector<uint8_t> decoy = Reply(netfn, rq, cmd, cc, other);
  // Counted from 0 over the responder's lifetime, not per session. Drop = 2 loses answers 0 and 1;
  // DropFrom = 5 loses answer 5 and all after it.
  int k = answers_++;
  if (k < cfg_.Drop || (cfg_.DropFrom >= 0 && k >= cfg_.DropFrom))
    return;
  if (k < cfg_.OtherSession)
    SendTo(Wrap(decoy, console_sid_ ^ 0x5A5A, ++out_seq_, false));
  // out_seq_ is not advanced here, so the answers that follow carry on with the regular numbering.
  if (k < cfg_.StaleSeq)
    SendTo(Wrap(decoy, console_sid_, out_seq_ + 1000, false));
  if (k < cfg_.BadMac)
    SendTo(Wrap(decoy, console_sid_, ++out_seq_, true));
  // Wrapped before the truncated and oversized copies, so the real answer has a lower sequence
  // number than those although it is sent after them.
  std::vector<uint8_t> pkt = Wrap(msg, console_sid_, ++out_seq_, false);
  if (k < cfg_.Truncated) {
    std::vector<uint8_t> cut = Wrap(decoy, console_sid_, ++out_seq_, false);
    cut.resize(cut.size() - 5);
    SendTo(cut);
  }
  if (k < cfg_.Oversized) {
    std::vector<uint8_t> big = Wrap(decoy, console_sid_, ++out_seq_, false);
    big.resize(1500, 0);
    SendTo(big);
  }
  SendTo(pkt, cfg_.AnswerDelayMs);
  // The same bytes with the same sequence number. When the first copy is held back, this one
  // queues right behind it.
  if (k < cfg_.Duplicate)
    SendTo(pkt);
}

// Get SDR Repository Info (0x20), Reserve SDR Repository (0x22), Get SDR
// (0x23) over cfg_.Sdr, from the IPMI 2.0 layouts.
uint8_t Responder::ServeSdr(uint8_t Cmd, const uint8_t *D, size_t Dl, std::vector<uint8_t> &Data) {
  const auto &records = cfg_.Sdr;
  if (records.empty())
    return 0xC1;
  if (Cmd == 0x20) {
    Data = {0x51, (uint8_t)records.size(), 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};
    return 0;
  }
  if (Cmd == 0x22) {
    reservation_++;
    Data = {(uint8_t)reservation_, (uint8_t)(reservation_ >> 8)};
    return 0;
  }
  if (Dl < 6)
    return 0xC7;
  // Moving the number on makes the reservation the client holds stale, so the check below refuses
  // it. The default of -1 matches no read.
  if (sdrReads_++ == cfg_.SdrCancelAt)
    reservation_++;
  uint16_t res = D[0] | D[1] << 8, id = D[2] | D[3] << 8;
  size_t offset = D[4], count = D[5];
  // Reservation 0 is accepted only for a read from the start of a record.
  if ((offset != 0 || res != 0) && res != reservation_)
    return 0xC5;
  size_t at = 0;
  // ID 0 asks for the first record, so the search is skipped and at stays 0.
  while (id != 0 && at < records.size() && (records[at][0] | records[at][1] << 8) != id)
    at++;
  if (at >= records.size())
    return 0xCB;
  const std::vector<uint8_t> &r = records[at];
  if (offset >= r.size())
    return 0xCA;
  // With records 1 and 2, reading 1 names 2 as next; reading 2 names 0xFFFF as the end of the
  // chain, or 1 again with SdrLoop.
  uint16_t next = at + 1 < records.size() ? (records[at + 1][0] | records[at + 1][1] << 8)
                  : cfg_.SdrLoop          ? (records[0][0] | records[0][1] << 8)
                                          : 0xFFFF;
  Data = {(uint8_t)next, (uint8_t)(next >> 8)};
  // A read past the end is shortened: 255 bytes from offset 5 of a 19-byte record give 14. The
  // offset was checked above, so the subtraction cannot wrap.
  size_t n = std::min(count, r.size() - offset);
  Data.insert(Data.end(), r.begin() + offset, r.begin() + offset + n);
  return 0;
}
