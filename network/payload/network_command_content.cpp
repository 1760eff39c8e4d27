#include "network/payload/network_command_content.h"

#include <cstring>

#include "network/messages/network_simple_object.h"

NetworkCommandContent::Reader::Reader(const NetworkByteBuffer &content)
    : Reader(content.Data(), content.Length()) {}

int32_t NetworkCommandContent::Reader::ReadInt() {
  if (Left() < 4)
    return 0;
  const uint8_t *p = _data + _pos;
  _pos += 4;
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

float NetworkCommandContent::Reader::ReadFloat() {
  if (Left() < 4)
    return 0.0f;
  const uint32_t bits = uint32_t(ReadInt());
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

uint8_t NetworkCommandContent::Reader::ReadByte() {
  if (Left() < 1)
    return 0;
  return _data[_pos++];
}

RefString NetworkCommandContent::Reader::ReadString() {
  if (Left() < 1)
    return RefString();
  const uint8_t *start = _data + _pos;
  const void *end = std::memchr(start, 0, size_t(Left()));
  if (end == nullptr)
    return RefString();
  const int32_t length = int32_t(static_cast<const uint8_t *>(end) - start);
  _pos += length + 1;
  return RefString(reinterpret_cast<const char *>(start), length);
}

LocalizedString NetworkCommandContent::Reader::ReadLocalized() {
  LocalizedString text;
  text.kind = ReadByte();
  text.text = ReadString();
  return text;
}

void NetworkCommandContent::Writer::WriteInt(int32_t value) {
  const uint32_t bits = uint32_t(value);
  for (int32_t shift = 0; shift < 32; shift += 8)
    _bytes.Add(uint8_t(bits >> shift));
}

void NetworkCommandContent::Writer::WriteFloat(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  WriteInt(int32_t(bits));
}

void NetworkCommandContent::Writer::WriteByte(uint8_t value) { _bytes.Add(value); }

void NetworkCommandContent::Writer::WriteString(const RefString &text) {
  const int32_t length = text.GetLength();
  for (int32_t i = 0; i < length; ++i)
    _bytes.Add(uint8_t(text.Data()[i]));
  _bytes.Add(0);
}

void NetworkCommandContent::Writer::WriteLocalized(const LocalizedString &text) {
  WriteByte(uint8_t(text.kind));
  WriteString(text.text);
}

void NetworkCommandContent::Writer::CopyTo(NetworkByteBuffer &content) const {
  content.Assign(_bytes.Data(), _bytes.Size());
}

void WriteMissionList(NetworkCommandContent::Writer &out,
                      const AutoArray<NetworkMissionOffer> &missions) {
  for (const NetworkMissionOffer &mission : missions) {
    if (mission.name.GetLength() == 0)
      break;
    out.WriteString(mission.name);
    out.WriteString(mission.world);
    out.WriteString(mission.gameType);
    out.WriteLocalized(mission.briefingName);
    out.WriteInt(mission.type);
    out.WriteInt(mission.minPlayers);
    out.WriteInt(mission.maxPlayers);
    out.WriteInt(mission.bandwidthPerClient);
  }
}

void ReadMissionList(NetworkCommandContent::Reader &in, AutoArray<NetworkMissionOffer> &missions) {
  missions.Clear();
  // Each entry takes at least its name's two bytes, so the content bounds the loop.
  for (;;) {
    RefString name = in.ReadString();
    if (name.GetLength() == 0)
      return;
    NetworkMissionOffer &mission = missions[missions.Append()];
    mission.name = name;
    mission.world = in.ReadString();
    mission.gameType = in.ReadString();
    mission.briefingName = in.ReadLocalized();
    mission.type = in.ReadInt();
    mission.minPlayers = in.ReadInt();
    mission.maxPlayers = in.ReadInt();
    mission.bandwidthPerClient = in.ReadInt();
  }
}

void WriteMissionDescriptions(NetworkCommandContent::Writer &out,
                              const AutoArray<NetworkMissionOffer> &missions) {
  out.WriteInt(missions.Size());
  for (const NetworkMissionOffer &mission : missions) {
    out.WriteLocalized(mission.briefingDescription);
    out.WriteInt(mission.respawn);
  }
}

void ReadMissionDescriptions(NetworkCommandContent::Reader &in,
                             AutoArray<NetworkMissionOffer> &missions) {
  const int32_t count = in.ReadInt();
  for (int32_t i = 0; i < count && i < missions.Size(); ++i) {
    missions[i].briefingDescription = in.ReadLocalized();
    missions[i].respawn = in.ReadInt();
  }
}

void NetworkMonitorReport::Write(NetworkCommandContent::Writer &out) const {
  out.WriteFloat(framesPerSecond);
  out.WriteInt(memoryUsed);
  out.WriteFloat(receivedPerSecond);
  out.WriteFloat(sentPerSecond);
  out.WriteInt(guaranteedQueued);
  out.WriteInt(commonQueued);
}

void NetworkMonitorReport::Read(NetworkCommandContent::Reader &in) {
  framesPerSecond = in.ReadFloat();
  memoryUsed = in.ReadInt();
  receivedPerSecond = in.ReadFloat();
  sentPerSecond = in.ReadFloat();
  guaranteedQueued = in.ReadInt();
  commonQueued = in.ReadInt();
}
