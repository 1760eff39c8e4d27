// The session layer's control messages: their wire layouts, the connect reply's status codes and
// the session bits of the 16-bit message flags. Each message is written and read field by field,
// little-endian, with its exact length; texts are NUL-terminated within their fields whatever
// the sender put there. Pure functions over caller-owned buffers: any thread may call.
#pragma once

#include <cstddef>
#include <cstdint>

// Magic words at offset 0 of every control payload.
constexpr uint32_t EnumRequestMagic = 0xEEE191AE;
constexpr uint32_t SessionDescriptionMagic = 0xFFF1E8AC;
constexpr uint32_t ConnectRequestMagic = 0xCCCA1E12;
constexpr uint32_t ConnectReplyMagic = 0xAAA51A7E;
constexpr uint32_t PlayerQueryMagic = 0x111044EC;
constexpr uint32_t KickMessageMagic = 0x777814A1;
constexpr uint32_t DestroyPlayerMagic = 0xDDD15072;

// Session bits of a message's flag word (the channel keeps its own bits apart).
constexpr uint16_t SessionFlagControl = 0x0001;   // read by the session layer, never by the game
constexpr uint16_t SessionFlagVoice = 0x0008;     // voice traffic, taken by the voice system
constexpr uint16_t SessionFlagLastPart = 0x0010;  // last part of a split message
constexpr uint16_t SessionFlagPart = 0x0020;      // part of a split message
constexpr uint16_t SessionFlagToControl = 0x0800; // to the control channel even with a channel

// Flag words the session server sends its control messages with.
constexpr uint16_t SessionDescriptionFlags = 0x0801;
constexpr uint16_t ConnectReplyOnChannelFlags = 0x8001; // on the new player's channel
constexpr uint16_t ConnectReplyToAddressFlags = 0x1001; // to the sender over the control channel
constexpr uint16_t KickMessageFlags = 0x0001;

// Status of a `ConnectReply`.
enum ConnectStatus : int32_t {
  ConnectAccepted = 0,        // for a PlayerQuery: known on the channel from that address
  ConnectBadPassword = 1,     // wrong password
  ConnectVersionMismatch = 2, // version or mod list mismatch
  ConnectUnknown = 3,         // PlayerQuery: unknown player; ConnectRequest: no channel
  ConnectSessionFull = 4,     // session full, or no candidate id free
};

constexpr size_t EnumRequestSize = 8;
constexpr size_t SessionDescriptionSize = 446;
constexpr size_t SessionDescriptionShortSize = 352; // an enumerator accepts this prefix alone
constexpr size_t ConnectRequestSize = 182;
constexpr size_t ConnectReplySize = 12;
constexpr size_t PlayerQuerySize = 8;
constexpr size_t KickMessageHeaderSize = 12;
constexpr size_t KickTextMax = 1023;
constexpr size_t DestroyPlayerMessageSize = 4;

// Text fields below hold their wire field plus one byte, so a field filled to its end without a
// NUL still reads whole and terminated. Writers put at most field - 1 characters and a NUL.

// 0 magic; 4 application key.
struct EnumRequest {
  uint32_t applicationKey;
};

// 446 bytes (see the offsets in the .cpp); the server keeps its own copy in this form.
struct SessionDescription {
  char name[257];            // 4, 256 bytes
  int32_t actualVersion;     // 260
  int32_t requiredVersion;   // 264
  char info1[9];             // 268, 8 bytes
  uint8_t infoNumber;        // 276: kind of the second info text plus 32
  char info2[40];            // 277, 39 bytes
  char info3[17];            // 316, 16 bytes
  uint32_t gameState;        // 332
  int32_t maxPlayers;        // 336
  uint16_t sessionFlags;     // 340: lock byte, plus 2 when a password is set
  uint16_t port;             // 342
  int32_t players;           // 344
  uint32_t serial;           // 348: serial of the EnumRequest answered
  char mods[81];             // 352, 80 bytes
  uint16_t equalModRequired; // 432: 0 or 1
  int32_t value1;            // 434
  int32_t value2;            // 438
  int32_t value4;            // 442
};

// 182 bytes: 0 magic; 4 application key; 8 name (40); 48 password (40); 88 mods (80);
// 168 actual version; 172 required version; 176 flags; 178 proposed id (unaligned).
struct ConnectRequest {
  uint32_t applicationKey;
  char name[41];
  char password[41];
  char mods[81];
  int32_t actualVersion;
  int32_t requiredVersion;
  uint16_t flags; // bit 0: the server's own local client
  int32_t playerId;
};
constexpr uint16_t ConnectRequestLocalClient = 0x0001;

// 12 bytes: 0 magic; 4 status; 8 player id.
struct ConnectReply {
  int32_t status;
  int32_t playerId;
};

// 8 bytes: 0 magic; 4 player id.
struct PlayerQuery {
  int32_t playerId;
};

// 12 + n bytes: 0 magic; 4 reason; 8 n; 12 the text, n bytes without terminator.
struct KickMessage {
  int32_t reason;
  uint32_t length; // of text, at most KickTextMax
  char text[KickTextMax + 1];
};

// The magic at the start of a control payload, or 0 when fewer than 4 bytes.
uint32_t ControlMagicOf(const uint8_t *data, size_t length);

// Writers fill exactly the message's size at `out` and answer it.
size_t WriteEnumRequest(const EnumRequest &in, uint8_t *out);
size_t WriteSessionDescription(const SessionDescription &in, uint8_t *out);
size_t WriteConnectRequest(const ConnectRequest &in, uint8_t *out);
size_t WriteConnectReply(const ConnectReply &in, uint8_t *out);
size_t WritePlayerQuery(const PlayerQuery &in, uint8_t *out);
// Cuts the text to KickTextMax bytes; `out` holds KickMessageHeaderSize + KickTextMax bytes.
size_t WriteKickMessage(int32_t reason, const char *text, uint8_t *out);
size_t WriteDestroyPlayerMessage(uint8_t *out);

// Readers answer false (and leave `out` unspecified) unless the magic matches and the length is
// exactly the message's; a SessionDescription may also be its first 352 bytes (the rest zero).
bool ReadEnumRequest(const uint8_t *data, size_t length, EnumRequest &out);
bool ReadSessionDescription(const uint8_t *data, size_t length, SessionDescription &out);
bool ReadConnectRequest(const uint8_t *data, size_t length, ConnectRequest &out);
bool ReadConnectReply(const uint8_t *data, size_t length, ConnectReply &out);
bool ReadPlayerQuery(const uint8_t *data, size_t length, PlayerQuery &out);
// The length must be 12 + n, n at most KickTextMax.
bool ReadKickMessage(const uint8_t *data, size_t length, KickMessage &out);
bool ReadDestroyPlayerMessage(const uint8_t *data, size_t length);
