#include "network/voice/voice_topology.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/containers/ref_string.h"
#include "files/streams/output_stream.h"
#include "network/channel/channel_params.h"
#include "network/transport/net_datagram.h"
#include "network/voice/voice_server.h"
#include "network/voice/voice_wire.h"

void VoiceCliques::Clear() {
  members.Resize(0);
  starts.Resize(0);
  starts.Add(0);
}

namespace {

uint64_t HashBytes(const uint8_t *data, int32_t size) {
  uint64_t hash = 1469598103934665603ULL;
  int32_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    memcpy(&word, data + i, 8);
    hash = (hash ^ word) * 1099511628211ULL;
    hash ^= hash >> 29;
  }
  for (; i < size; ++i)
    hash = (hash ^ data[i]) * 1099511628211ULL;
  return hash;
}

uint64_t HashInts(const int32_t *data, int32_t size) {
  uint64_t hash = 1469598103934665603ULL ^ uint64_t(size);
  for (int32_t i = 0; i < size; ++i) {
    hash = (hash ^ uint32_t(data[i])) * 1099511628211ULL;
    hash ^= hash >> 31;
  }
  return hash;
}

// Open addressing over entries that a caller's comparison tells apart: slots hold an index + 1
// (0 is empty) and the entry's hash.
class HashIndex {
public:
  explicit HashIndex(int32_t expected) {
    int32_t size = 16;
    while (size < expected * 2)
      size *= 2;
    _mask = uint32_t(size - 1);
    _slots.Resize(size);
    _hashes.Resize(size);
    for (int32_t i = 0; i < size; ++i)
      _slots[i] = 0;
  }
  // The index of the first entry with this hash that `equal` accepts, else -1 after adding
  // `index` under the hash.
  template <class Equal> int32_t FindOrAdd(uint64_t hash, int32_t index, Equal equal) {
    uint32_t at = uint32_t(hash) & _mask;
    for (;;) {
      const int32_t slot = _slots[int32_t(at)];
      if (slot == 0) {
        _slots[int32_t(at)] = index + 1;
        _hashes[int32_t(at)] = hash;
        return -1;
      }
      if (_hashes[int32_t(at)] == hash && equal(slot - 1))
        return slot - 1;
      at = (at + 1) & _mask;
    }
  }

private:
  uint32_t _mask = 0;
  AutoArray<int32_t> _slots;
  AutoArray<uint64_t> _hashes;
};

} // namespace

void FindVoiceCliques(const uint8_t *links, int32_t n, VoiceCliques &out) {
  out.Clear();
  if (n <= 0 || !links)
    return;
  // Twin classes: equal rows share a hash, so the first class with an equal row is the one the
  // index finds.
  AutoArray<int32_t> classOf;
  classOf.Resize(n);
  AutoArray<int32_t> representative;
  {
    HashIndex index(n);
    for (int32_t v = 0; v < n; ++v) {
      const uint8_t *row = links + size_t(v) * size_t(n);
      const int32_t candidate = representative.Size();
      const int32_t found = index.FindOrAdd(HashBytes(row, n), candidate, [&](int32_t c) {
        return memcmp(links + size_t(representative[c]) * size_t(n), row, size_t(n)) == 0;
      });
      if (found >= 0) {
        classOf[v] = found;
      } else {
        classOf[v] = candidate;
        representative.Add(v);
      }
    }
  }
  const int32_t classes = representative.Size();
  // Vertices of each class, ascending (a counting sort by class).
  AutoArray<int32_t> classStart;
  classStart.Resize(classes + 1);
  for (int32_t c = 0; c <= classes; ++c)
    classStart[c] = 0;
  for (int32_t v = 0; v < n; ++v)
    ++classStart[classOf[v] + 1];
  for (int32_t c = 0; c < classes; ++c)
    classStart[c + 1] += classStart[c];
  AutoArray<int32_t> classVertices;
  classVertices.Resize(n);
  {
    AutoArray<int32_t> fill;
    fill.Resize(classes);
    for (int32_t c = 0; c < classes; ++c)
      fill[c] = classStart[c];
    for (int32_t v = 0; v < n; ++v)
      classVertices[fill[classOf[v]]++] = v;
  }
  // The reduced matrix as bit rows: bit b of row a is R[a][b].
  const int32_t words = (classes + 63) / 64;
  AutoArray<uint64_t> reduced;
  reduced.Resize(classes * words);
  for (int32_t a = 0; a < classes; ++a) {
    uint64_t *row = reduced.Data() + size_t(a) * size_t(words);
    const uint8_t *source = links + size_t(representative[a]) * size_t(n);
    // Each word is gathered in a register: or-ing into memory bit by bit chains every step on
    // the previous store.
    for (int32_t w = 0; w < words; ++w) {
      uint64_t bits = 0;
      const int32_t end = (w + 1) * 64 < classes ? (w + 1) * 64 : classes;
      for (int32_t b = w * 64; b < end; ++b)
        bits |= uint64_t(source[representative[b]] != 0) << (b & 63);
      row[w] = bits;
    }
    row[a >> 6] |= uint64_t(1) << (a & 63);
  }
  // Greedy cliques over the classes. The matrix is symmetric, so "linked to every member" is
  // the AND of the members' rows.
  VoiceCliques reducedCliques;
  reducedCliques.Clear();
  {
    HashIndex seen(classes);
    AutoArray<uint64_t> candidates;
    candidates.Resize(words);
    AutoArray<int32_t> clique;
    for (int32_t q = 0; q < classes; ++q) {
      const uint64_t *seed = reduced.Data() + size_t(q) * size_t(words);
      for (int32_t w = 0; w < words; ++w)
        candidates[w] = seed[w];
      clique.Resize(0);
      clique.Add(q);
      for (int32_t i = 0; i < classes; ++i) {
        if (i == q || !(candidates[i >> 6] & (uint64_t(1) << (i & 63))))
          continue;
        clique.Add(i);
        const uint64_t *row = reduced.Data() + size_t(i) * size_t(words);
        for (int32_t w = 0; w < words; ++w)
          candidates[w] &= row[w];
      }
      std::sort(clique.Data(), clique.Data() + clique.Size());
      const int32_t size = clique.Size();
      const int32_t index = reducedCliques.Count();
      const int32_t found =
          seen.FindOrAdd(HashInts(clique.Data(), size), index, [&](int32_t other) {
            return reducedCliques.Size(other) == size &&
                   memcmp(reducedCliques.Members(other), clique.Data(),
                          size_t(size) * sizeof(int32_t)) == 0;
          });
      if (found >= 0)
        continue;
      for (int32_t k = 0; k < size; ++k)
        reducedCliques.members.Add(clique[k]);
      reducedCliques.starts.Add(reducedCliques.members.Size());
    }
  }
  // Back to vertices, members ascending; a clique equal to its predecessor goes.
  AutoArray<int32_t> expanded;
  for (int32_t c = 0; c < reducedCliques.Count(); ++c) {
    expanded.Resize(0);
    const int32_t *members = reducedCliques.Members(c);
    for (int32_t k = 0; k < reducedCliques.Size(c); ++k) {
      for (int32_t at = classStart[members[k]]; at < classStart[members[k] + 1]; ++at)
        expanded.Add(classVertices[at]);
    }
    std::sort(expanded.Data(), expanded.Data() + expanded.Size());
    const int32_t count = out.Count();
    if (count > 0 && out.Size(count - 1) == expanded.Size() &&
        memcmp(out.Members(count - 1), expanded.Data(),
               size_t(expanded.Size()) * sizeof(int32_t)) == 0)
      continue;
    for (int32_t k = 0; k < expanded.Size(); ++k)
      out.members.Add(expanded[k]);
    out.starts.Add(out.members.Size());
  }
}

int32_t VoiceTopologyIntLimit(uint32_t maxPacketSize) {
  if (maxPacketSize < NetPacketDataReserve + VoiceControlHeaderSize + 16)
    maxPacketSize = NetPacketDataReserve + VoiceControlHeaderSize + 16;
  const uint32_t payload = maxPacketSize - NetPacketDataReserve;
  const int32_t nominal = int32_t(payload / 4);
  const int32_t fitting = int32_t((payload - VoiceControlHeaderSize) / 4) + 1;
  return fitting < nominal ? fitting : nominal;
}

void BuildVoiceTopologyMessages(const VoiceCliques &cliques, const int32_t *ids, int32_t limit,
                                void (*send)(const int32_t *values, int32_t count, void *context),
                                void *context) {
  if (limit < 4)
    limit = 4;
  // The largest piece of a clique that fits an otherwise empty message.
  const int32_t piece = limit - 3;
  AutoArray<int32_t> payload;
  payload.Realloc(limit);
  payload.Add(0);
  int32_t inMessage = 0;
  bool sentBefore = false;
  auto finish = [&]() {
    payload[0] = sentBefore ? -inMessage : inMessage;
    send(payload.Data(), payload.Size(), context);
    sentBefore = true;
    payload.Resize(1);
    inMessage = 0;
  };
  for (int32_t c = 0; c < cliques.Count(); ++c) {
    const int32_t *members = cliques.Members(c);
    const int32_t size = cliques.Size(c);
    for (int32_t from = 0; from < size;) {
      // A whole clique, or the next part of one too big for any message.
      const int32_t take = size - from < piece ? size - from : piece;
      if (payload.Size() + take + 1 >= limit) {
        // An empty message always takes `piece` members, so this ends.
        finish();
        continue;
      }
      payload.Add(take);
      for (int32_t k = 0; k < take; ++k)
        payload.Add(ids[members[from + k]]);
      ++inMessage;
      from += take;
    }
  }
  finish();
}

// --- The topology step of the voice server ---

namespace {

struct TopologySend {
  VoNServer *server;
  AutoArray<uint8_t> bytes;
};

void SendTopologyPayload(const int32_t *values, int32_t count, void *context) {
  TopologySend &s = *static_cast<TopologySend *>(context);
  s.bytes.Resize(count * 4);
  WriteVoiceInts(s.bytes.Data(), uint32_t(s.bytes.Size()), values, uint32_t(count));
  s.server->sendControl(2, VoiceControlTopology, s.bytes.Data(), uint16_t(s.bytes.Size()), true);
}

// Index of `id` in the list sorted descending, -1 when absent.
int32_t IndexOfId(const AutoArray<int32_t> &ids, int32_t id) {
  const int32_t *begin = ids.Data();
  const int32_t *end = begin + ids.Size();
  const int32_t *at = std::lower_bound(begin, end, id, [](int32_t a, int32_t b) { return a > b; });
  return at != end && *at == id ? int32_t(at - begin) : -1;
}

} // namespace

void VoNServer::updateTopology() {
  if (!_dirty.load())
    return;
  ScopedLock server(_serverLock);
  _dirty.store(false);
  _ids.Resize(0);
  {
    ScopedLock lock(_replication.TableLock());
    _ids.Realloc(int32_t(_replication.Used()) + 1);
    _replication.ForEach([&](int32_t id, Ref<VoNChannel> &) { _ids.Add(id); });
  }
  bool haveServerPlayer = false;
  for (int32_t i = 0; i < _ids.Size() && !haveServerPlayer; ++i)
    haveServerPlayer = _ids[i] == 2;
  if (!haveServerPlayer)
    _ids.Add(2);
  std::sort(_ids.Data(), _ids.Data() + _ids.Size(), [](int32_t a, int32_t b) { return a > b; });
  const int32_t n = _ids.Size();
  const int32_t s = IndexOfId(_ids, 2);
  const size_t cells = size_t(n) * size_t(n);
  _matrix.Resize(int32_t(cells));
  memset(_matrix.Data(), 0, cells);
  AutoArray<int32_t> reported;
  for (int32_t i = 0; i < n; ++i) {
    Ref<NetMessage> report;
    {
      ScopedLock lock(_reports.TableLock());
      if (Ref<NetMessage> *found = _reports.Find(_ids[i]))
        report = *found;
    }
    VoiceControlView control;
    if (!report || !ParseVoiceControl(report->GetData(), report->GetDataLength(), control) ||
        !ReadVoicePeerReport(control.payload, control.payloadLength, reported))
      continue;
    for (int32_t k = 0; k < reported.Size(); ++k) {
      const int32_t j = IndexOfId(_ids, reported[k]);
      if (j >= 0)
        _matrix[i * n + j] = 1;
    }
  }
  AutoArray<uint8_t> mutual;
  mutual.Resize(int32_t(cells));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j)
      mutual[i * n + j] = _matrix[i * n + j] && _matrix[j * n + i] ? 1 : 0;
  }
  for (int32_t i = 0; i < n; ++i) {
    mutual[i * n + s] = 1;
    mutual[s * n + i] = 1;
    mutual[i * n + i] = 1;
  }
  VoiceCliques cliques;
  FindVoiceCliques(mutual.Data(), n, cliques);
  _cliqueMembers = std::move(cliques.members);
  _cliqueStarts = std::move(cliques.starts);
  TopologySend send{this, {}};
  VoiceCliques view;
  view.members = _cliqueMembers;
  view.starts = _cliqueStarts;
  BuildVoiceTopologyMessages(view, _ids.Data(),
                             VoiceTopologyIntLimit(GetChannelParams().maxPacketSize),
                             &SendTopologyPayload, &send);
}

void VoNServer::getTopology(AutoArray<int32_t> &ids, AutoArray<AutoArray<int32_t>> &cliques) {
  ScopedLock server(_serverLock);
  ids = _ids;
  cliques.Resize(0);
  for (int32_t c = 0; c + 1 < _cliqueStarts.Size(); ++c) {
    AutoArray<int32_t> &clique = cliques[cliques.Append()];
    for (int32_t k = _cliqueStarts[c]; k < _cliqueStarts[c + 1]; ++k)
      clique.Add(_ids[_cliqueMembers[k]]);
  }
}

namespace {

void WriteText(QOStream &out, const char *text) { out.Write(text, int(strlen(text))); }

// The label of player `id`: its name (the first pair with that id), or "#<id>" when it has
// none or an empty one.
RefString Label(int32_t id, const VoicePlayerName *names, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (names[i].id != id)
      continue;
    if (names[i].name && names[i].name[0])
      return RefString(names[i].name);
    break;
  }
  char buffer[16];
  snprintf(buffer, sizeof buffer, "#%d", id);
  return RefString(buffer);
}

} // namespace

void VoNServer::dumpTopology(QOStream &out, const VoicePlayerName *names, int32_t count) {
  if (!names)
    count = 0;
  ScopedLock server(_serverLock);
  const int32_t n = _ids.Size();
  // One label per id, looked up once.
  AutoArray<RefString> labels;
  labels.Realloc(n);
  for (int32_t i = 0; i < n; ++i)
    labels.Add(Label(_ids[i], names, count));
  auto writeLabel = [&](int32_t index) { WriteText(out, labels[index].Data()); };
  bool asymmetric = false;
  WriteText(out, "Matrix:\n");
  for (int32_t i = 0; i < n; ++i) {
    WriteText(out, "  ");
    writeLabel(i);
    WriteText(out, ": ");
    bool first = true;
    for (int32_t j = 0; j < n; ++j) {
      if (!_matrix[i * n + j])
        continue;
      if (!_matrix[j * n + i])
        asymmetric = true;
      if (!first)
        WriteText(out, ",");
      writeLabel(j);
      first = false;
    }
    WriteText(out, "\n");
  }
  WriteText(out, "Cliques:\n");
  for (int32_t c = 0; c + 1 < _cliqueStarts.Size(); ++c) {
    if (c > 0)
      WriteText(out, "\n");
    WriteText(out, "  ");
    for (int32_t k = _cliqueStarts[c]; k < _cliqueStarts[c + 1]; ++k) {
      if (k > _cliqueStarts[c])
        WriteText(out, ",");
      writeLabel(_cliqueMembers[k]);
    }
  }
  if (asymmetric)
    WriteText(out, "\nAssymetric P2P matrix!");
}
