// `VoNSystem`: the voice parts of one process: at most one voice server (the session server's
// side) and one voice client (the local player's side), joined by a pair of loopback channels
// when both live here, as in the dedicated server, whose own player 2 has a relay-only client.
// The process's voice system is the session layer's voice-system slot (`CreateVoiceSystem`).
//
// Threads: replacing members, `connectLocal` and the start-ups run on the main thread only. The
// four members are replaced and read under one small lock that is a leaf (nothing is called
// while it is held); readers get counted references.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/threads/critical_section.h"
#include "network/channel/direct_channel.h"
#include "network/session/session_state.h"
#include "network/voice/voice_diagnostics.h"
#include "network/voice/voice_server.h"
#include "network/voice/von_client.h"

class NetServer;

// A sound buffer of the game client's sound code, which this program does not contain.
class VoNSoundBuffer;

class VoNSystem : public SessionVoiceSystem, public VoNClientHost {
public:
  // Sound settings and their defaults.
  static constexpr int32_t SoundSettingCount = 4;
  static constexpr int32_t SoundSettingDefaults[SoundSettingCount] = {3, 8000, 16, 16};
  // Voice-mask settings: "specEnergyWeight", "pitchScale", "whisperValue", "roboticValue".
  static constexpr int32_t VoiceParamCount = 4;

  VoNSystem();
  // Closes the client-side loopback, then releases server, client and both loopbacks.
  ~VoNSystem() override;

  static void *operator new(size_t size);
  static void operator delete(void *block);

  // A server already set loses its server-side loopback (closed); then `server` is stored.
  virtual void setServer(VoNServer *server);
  // A client already set is told goodbye (`beforeClientChange`, no server channel) and both
  // loopbacks are closed, the client-side one dropped; then `client` is stored and gets the
  // client-side loopback when one is left.
  virtual void setClient(VoNClient *client);
  virtual void beforeClientChange() {}
  // Main thread only: joins the server and the client through the loopback pair (making the
  // missing ends), gives the client its end and attaches player 2 to the server's end. Nothing
  // without both, or when both ends already exist.
  virtual void connectLocal();

  Ref<VoNServer> getServer();
  Ref<VoNClient> getClient();
  Ref<DirectChannel> getServerLoopback();
  Ref<DirectChannel> getClientLoopback();

  // Hooks of the game client's sound code; the answers are fixed here.
  bool onSpeakerRemoved(int32_t id, bool flag) override;
  bool onSpeakerEnabled(int32_t id, bool on) override;
  bool onCaptureEnabled(bool on) override;
  virtual bool soundHook1() { return true; }
  virtual bool soundHook2() { return false; }
  virtual bool soundHook3() { return true; }
  virtual bool soundHook4() { return true; }
  virtual bool soundHook5() { return true; }
  virtual VoNSoundBuffer *getSoundBuffer(int32_t id) = 0;
  void setVoiceParams(float specEnergyWeight, float pitchScale, float whisperValue,
                      float roboticValue);
  float getVoiceParam(int32_t index) const;
  int32_t getSoundSetting(int32_t index) const;
  virtual bool isRelay() { return false; }

  // The session client's sound hooks: the first, third, fourth, seventh and eighth do nothing;
  // the second keeps a 12-byte record and the time it came (ms); the fifth and sixth clear
  // their two outputs, the fifth answering false.
  virtual void soundNotify1() {}
  virtual void setSoundRecord(const uint32_t record[3]);
  virtual void soundNotify3() {}
  virtual void soundNotify4() {}
  virtual bool querySound(int32_t value, uint8_t &first, uint8_t &second);
  virtual void readSound(int32_t value, uint8_t &first, uint8_t &second);
  virtual void soundNotify7() {}
  virtual void soundNotify8() {}
  void getSoundRecord(uint32_t record[3], uint32_t &timeMs);

  // `VoNClientHost`.
  bool hasVoiceServer() override;
  Ref<NetChannel> getVoicePlayerChannel(int32_t id) override;
  bool getSpeakerTargets(int32_t speakerId, AutoArray<int32_t> &out) override;
  void accountVoiceSent(int32_t id, uint32_t bytes) override;

  // `SessionVoiceSystem`: what the session server asks.
  bool HasVoiceServer() override { return hasVoiceServer(); }
  // Session server start-up: a `VoiceServer` for `server` becomes the voice server; with a
  // client present the two are connected.
  void StartVoiceServer(NetServer *server) override;
  void RemoveVoiceServer() override;
  void AddVoicePlayer(uint32_t playerId) override;
  void RemoveVoicePlayer(uint32_t playerId) override;
  // Session client start-up: the voice-mask values when given, a `VoNClient` with a
  // peer-to-peer channel on the first free of the ports P+3, P+15, ... P+171 (P the network
  // port; "Peer to peer channel init failed" when none) whose datagrams the filter sees first,
  // the client's player id; installed,
  // then joined to the local server or given the client's session channel.
  bool StartVoiceClient(NetClient *client, const float *voiceParams, bool relayAllowed,
                        NetRawPacketFilter filter = nullptr,
                        void *filterContext = nullptr) override;
  void RemoveVoiceClient() override { setClient(nullptr); }
  int32_t GetVoiceClientPort() override;
  int GetVoiceClientSocket() override;
  void SetVoiceSayActive(uint8_t value) override;
  void SetVoiceSessionFlag(uint8_t value) override;
  void SetVoiceCaptureTarget(void *target) override;
  bool IsVoicePlayerSpeaking(uint32_t playerId) override;
  bool IsVoiceCapturing() override;
  void SetVoiceCapture(uint8_t on) override;
  void VoiceSoundNotify1() override { soundNotify1(); }
  void SetVoiceSoundRecord(const uint32_t record[3]) override { setSoundRecord(record); }
  void VoiceSoundNotify3() override { soundNotify3(); }
  void VoiceSoundNotify4() override { soundNotify4(); }
  bool QueryVoiceSound(int32_t value, uint8_t &first, uint8_t &second) override {
    return querySound(value, first, second);
  }
  void ReadVoiceSound(int32_t value, uint8_t &first, uint8_t &second) override {
    readSound(value, first, second);
  }
  void VoiceSoundNotify8(int32_t value, uint8_t first, uint8_t second) override {
    (void)value;
    (void)first;
    (void)second;
    soundNotify8();
  }
  // The player's sound buffer's value: 0, as this program has no sound buffers.
  uint32_t GetVoiceSoundValue(uint32_t playerId) override;

private:
  // Guards the four members; a leaf.
  CriticalSection _membersLock;
  Ref<VoNServer> _server;
  Ref<VoNClient> _client;
  Ref<DirectChannel> _serverLoopback;
  Ref<DirectChannel> _clientLoopback;
  // The second sound hook's record and when it came; any thread.
  CriticalSection _soundLock;
  uint32_t _soundRecord[3] = {};
  uint32_t _soundRecordTimeMs = 0;
  int32_t _soundSettings[SoundSettingCount] = {3, 8000, 16, 16};
  float _voiceParams[VoiceParamCount] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

// The voice system of this program: it plays nothing and its client only relays.
class VoNSystemRetranslate final : public VoNSystem {
public:
  // Logs "VoNSystemRetranslate::getSoundBuffer called, which should be avoided"; none.
  VoNSoundBuffer *getSoundBuffer(int32_t id) override;
  bool isRelay() override { return true; }
};

// Installs the retranslating voice system as the session layer's voice factory (start-up).
void InstallVoiceSystemFactory();
// The process's voice system: a `VoNSystemRetranslate` is made and kept when there is none
// (installing the factory first); an existing one is never replaced. Null only when the slot
// holds some other kind of voice system.
Ref<VoNSystem> CreateVoiceSystem();
// The process's voice system as it is, null when none (or another kind).
Ref<VoNSystem> GetVoiceSystem();

// The voice relay diagnostics as text: without player lines, the non-empty diagnostic texts and
// the address-mismatch, out-of-set, empty-voice and extra-text lines; with them, each line as
// "=Player=: <name>\n<text>". Player names come from `names` (id -> name), "Unknown" when
// missing. The first form reads the process's record through its lock.
RefString FormatVoiceDiagnostics(const VoicePlayerName *names, int32_t count);
RefString FormatVoiceDiagnostics(const VoiceDiagRecord &record, const VoicePlayerName *names,
                                 int32_t count);
