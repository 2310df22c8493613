// READ TOC/PMA/ATIP in its formats 0 to 4, and READ SUB-CHANNEL.
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu::mmc {

namespace {

constexpr uint8_t kLeadOutTrack = 0xAA;

void PutAddress(uint8_t* out, int32_t lba, bool msf) {
  if (!msf) {
    Put32(out, static_cast<uint32_t>(lba));
    return;
  }
  const Msf t = LbaToMsf(lba);
  out[0] = 0;
  out[1] = static_cast<uint8_t>(t.minute);
  out[2] = static_cast<uint8_t>(t.second);
  out[3] = static_cast<uint8_t>(t.frame);
}

// A track-relative address: counted from index 1, with no two-second offset
// in MSF form, where a pregap counts down towards index 1.
void PutRelative(uint8_t* out, int32_t blocks, bool msf) {
  if (!msf) {
    Put32(out, static_cast<uint32_t>(blocks));
    return;
  }
  const int32_t frames = blocks < 0 ? -blocks : blocks;
  out[0] = 0;
  out[1] = static_cast<uint8_t>(frames / kFramesPerMinute);
  out[2] = static_cast<uint8_t>(frames / kFramesPerSecond % 60);
  out[3] = static_cast<uint8_t>(frames % kFramesPerSecond);
}

// Tracks a reader sees: closed ones; a track still being written is not in
// the table of contents yet.
std::vector<const Track*> Visible(const Medium& m, int session = 0) {
  std::vector<const Track*> out;
  for (const auto& t : m.tracks) {
    if (t.complete && (session == 0 || t.session == session))
      out.push_back(&t);
  }
  return out;
}

int32_t LeadOutOf(const Medium& m, int session) {
  const Session& s = m.sessions[static_cast<size_t>(session - 1)];
  if (s.closed)
    return s.leadOut;
  const auto tracks = Visible(m, session);
  return tracks.back()->end();
}

void Toc(Unit& u, Command& c, bool msf) {
  const Medium& m = u.disc();
  const auto tracks = Visible(m);
  const uint8_t from = c.cdb[6];
  if (tracks.empty() || (from > tracks.back()->number && from != kLeadOutTrack)) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  std::vector<uint8_t> data(4, 0);
  auto add = [&](uint8_t control, uint8_t number, int32_t lba) {
    uint8_t d[8] = {0, static_cast<uint8_t>(0x10 | control), number, 0};
    PutAddress(d + 4, lba, msf);
    data.insert(data.end(), d, d + 8);
  };
  for (const Track* t : tracks) {
    if (from != kLeadOutTrack && t->number >= from)
      add(t->control, static_cast<uint8_t>(t->number), t->start);
  }
  add(tracks.back()->control, kLeadOutTrack, LeadOutOf(m, tracks.back()->session));
  Put16(&data[0], static_cast<uint32_t>(data.size() - 2));
  data[2] = static_cast<uint8_t>(tracks.front()->number);
  data[3] = static_cast<uint8_t>(tracks.back()->number);
  u.Answer(c, data.data(), data.size(), Get16(c.cdb + 7));
}

// The last complete session is what a reader can find through the lead-in;
// a session still open behind it has no lead-in yet. Only while no session
// is complete does the unit answer with the open one, from its PMA.
void SessionInfo(Unit& u, Command& c, bool msf) {
  const Medium& m = u.disc();
  const auto tracks = Visible(m);
  if (tracks.empty()) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  int last = tracks.front()->session;
  for (const Track* t : tracks) {
    if (m.sessions[static_cast<size_t>(t->session - 1)].closed)
      last = t->session;
  }
  const Track* first = Visible(m, last).front();
  uint8_t data[12] = {0,
                      10,
                      1,
                      static_cast<uint8_t>(last),
                      0,
                      static_cast<uint8_t>(0x10 | first->control),
                      static_cast<uint8_t>(first->number)};
  PutAddress(data + 8, first->start, msf);
  u.Answer(c, data, sizeof data, Get16(c.cdb + 7));
}

void PutTime(uint8_t* out, int32_t lba) {
  const Msf t = LbaToMsf(lba);
  out[0] = static_cast<uint8_t>(t.minute);
  out[1] = static_cast<uint8_t>(t.second);
  out[2] = static_cast<uint8_t>(t.frame);
}

// One 11-byte descriptor of the full TOC or the PMA.
class Descriptor {
 public:
  Descriptor(uint8_t session, uint8_t adrControl, uint8_t point)
      : b_{session, adrControl, 0, point} {}
  Descriptor& Time(int32_t lba) {
    PutTime(b_ + 4, lba);
    return *this;
  }
  Descriptor& Zero(uint8_t value) {
    b_[7] = value;
    return *this;
  }
  Descriptor& P(int32_t lba) {
    PutTime(b_ + 8, lba);
    return *this;
  }
  Descriptor& P(uint8_t pmin, uint8_t psec) {
    b_[8] = pmin;
    b_[9] = psec;
    return *this;
  }
  void AppendTo(std::vector<uint8_t>& data) const { data.insert(data.end(), b_, b_ + 11); }

 private:
  uint8_t b_[11] = {};
};

void FullToc(Unit& u, Command& c) {
  const Medium& m = u.disc();
  const auto all = Visible(m);
  if (all.empty()) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  std::vector<uint8_t> data(4, 0);
  const int lastSession = all.back()->session;
  const int fromSession = c.cdb[6] ? c.cdb[6] : 1;
  for (int s = fromSession; s <= lastSession; ++s) {
    const auto tracks = Visible(m, s);
    if (tracks.empty())
      continue;
    const auto session = static_cast<uint8_t>(s);
    const auto first = static_cast<uint8_t>(0x10 | tracks.front()->control);
    const auto last = static_cast<uint8_t>(0x10 | tracks.back()->control);
    const Session& info = m.sessions[static_cast<size_t>(s - 1)];
    // A0 names the first track and the disc type, A1 the last track, A2
    // where the lead-out starts.
    Descriptor(session, first, 0xA0)
        .P(static_cast<uint8_t>(tracks.front()->number), info.xa ? 0x20 : 0x00)
        .AppendTo(data);
    Descriptor(session, last, 0xA1)
        .P(static_cast<uint8_t>(tracks.back()->number), 0)
        .AppendTo(data);
    Descriptor(session, last, 0xA2).P(LeadOutOf(m, s)).AppendTo(data);
    for (const Track* t : tracks) {
      Descriptor(session, static_cast<uint8_t>(0x10 | t->control), static_cast<uint8_t>(t->number))
          .P(t->start)
          .AppendTo(data);
    }
    // A session that leaves the disc open says where the next program area
    // may start and how far the disc goes (B0), the first one also the ATIP
    // lead-in start (C0).
    if (info.closed && (!m.finalized || s < lastSession)) {
      const int32_t nextArea =
          info.leadOut + (s == 1 ? kFirstLeadOutBlocks : kLaterLeadOutBlocks) + kLeadInBlocks;
      Descriptor(session, 0x50, 0xB0)
          .Time(nextArea)
          .Zero(s == 1 ? 2 : 1)
          .P(m.capacity)
          .AppendTo(data);
      if (s == 1)
        Descriptor(session, 0x50, 0xC0).P(m.atipLeadInLba()).AppendTo(data);
    }
  }
  Put16(&data[0], static_cast<uint32_t>(data.size() - 2));
  data[2] = static_cast<uint8_t>(fromSession);
  data[3] = static_cast<uint8_t>(lastSession);
  u.Answer(c, data.data(), data.size(), Get16(c.cdb + 7));
}

// What the PMA holds of each finished track: its start and its last block.
void Pma(Unit& u, Command& c) {
  const Medium& m = u.disc();
  std::vector<uint8_t> data(4, 0);
  for (const Track* t : Visible(m)) {
    Descriptor(0, static_cast<uint8_t>(0x10 | t->control), static_cast<uint8_t>(t->number))
        .Time(t->end() - 1)
        .P(t->start)
        .AppendTo(data);
  }
  Put16(&data[0], static_cast<uint32_t>(data.size() - 2));
  u.Answer(c, data.data(), data.size(), Get16(c.cdb + 7));
}

void Atip(Unit& u, Command& c) {
  const Medium& m = u.disc();
  const Msf last = LbaToMsf(m.capacity);
  uint8_t data[28] = {};
  Put16(data, sizeof data - 2);
  data[4] = 0x50;  // indicative writing power
  data[8] = static_cast<uint8_t>(m.atipLeadIn.minute);
  data[9] = static_cast<uint8_t>(m.atipLeadIn.second);
  data[10] = static_cast<uint8_t>(m.atipLeadIn.frame);
  data[12] = static_cast<uint8_t>(last.minute);
  data[13] = static_cast<uint8_t>(last.second);
  data[14] = static_cast<uint8_t>(last.frame);
  u.Answer(c, data, sizeof data, Get16(c.cdb + 7));
}

}  // namespace

void ReadToc(Unit& u, Command& c) {
  const bool msf = c.cdb[1] & 0x02;
  uint8_t format = c.cdb[2] & 0x0F;
  if (c.cdb[2] & 0xF0) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  // Older hosts put the format in the top bits of the control byte.
  if (format == 0)
    format = c.cdb[9] >> 6;
  switch (format) {
    case 0:
      Toc(u, c, msf);
      return;
    case 1:
      SessionInfo(u, c, msf);
      return;
    case 2:
      FullToc(u, c);
      return;
    case 3:
      Pma(u, c);
      return;
    case 4:
      Atip(u, c);
      return;
    default:
      u.Fail(c, sense::kInvalidFieldInCdb);
  }
}

void ReadSubChannel(Unit& u, Command& c) {
  const bool msf = c.cdb[1] & 0x02;
  const bool subQ = c.cdb[2] & 0x40;
  const uint8_t format = c.cdb[3];
  std::vector<uint8_t> data(4, 0);
  data[1] = 0x15;  // no current audio status
  if (subQ) {
    if (format < 1 || format > 3) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return;
    }
    std::vector<uint8_t> page(format == 1 ? 12 : 20, 0);
    page[0] = format;
    const int32_t at = u.writeState().lastRead;
    const Track* t = format == 3 ? u.disc().track(c.cdb[6]) : u.disc().trackAt(at);
    if (format == 3 && !t) {
      u.Fail(c, sense::kInvalidFieldInCdb);
      return;
    }
    if (t && format != 2) {
      page[1] = static_cast<uint8_t>(0x10 | t->control);
      page[2] = static_cast<uint8_t>(t->number);
    }
    if (format == 1) {
      page[3] = t && at < t->start ? 0 : 1;
      PutAddress(&page[4], at, msf);
      PutRelative(&page[8], t ? at - t->start : 0, msf);
    }
    data.insert(data.end(), page.begin(), page.end());
  }
  Put16(&data[2], static_cast<uint32_t>(data.size() - 4));
  u.Answer(c, data.data(), data.size(), Get16(c.cdb + 7));
}

}  // namespace emu::mmc
