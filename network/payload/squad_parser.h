// The squad description a player names by its address: an XML document listing the squad's
// details and its members. `SquadParser` reads it for one identity; `ParseSquadData` decides
// whether the identity is a member and takes the details; the picture's address and local path
// come from the checked names. Main thread (the parse runs on the fetched copy).
#pragma once

#include <cstdint>

#include "config/xml/sax_parser.h"
#include "core/containers/ref_string.h"

class PlayerIdentity;
class SquadIdentity;

// Largest squad description accepted, in bytes.
constexpr int32_t MaxSquadDescriptionSize = 65536;

// The parse state of one description: "squad" (attribute "nick"; texts "name", "email", "web",
// "picture", "title" outside members) fills the squad; the first "member" whose "id" equals the
// identity's id (exactly) fills the identity's "name" (as fullname), "email", "icq" and
// "remark" and ends the parse at its end tag; its "nick" must equal the identity's name with
// ASCII case ignored. End tags that do not close the open element make the document malformed.
class SquadParser : public SAXParser {
public:
  SquadParser(PlayerIdentity &identity, SquadIdentity &squad);

  void OnStartElement(RefString name, XMLAttributes &attributes) override;
  void OnEndElement(RefString name) override;
  void OnCharacters(RefString text) override;
  void OnEndDocument() override;

  bool inSquad = false;
  bool inMember = false;
  bool memberFound = false;
  bool nickMatches = false;
  // An end tag that closes no open element, elements nested too deeply, or the document ended
  // with elements still open.
  bool malformed = false;

private:
  static constexpr int32_t MaxDepth = 64;

  PlayerIdentity &_identity;
  SquadIdentity &_squad;
  RefString _element;
  RefString _open[MaxDepth];
  int32_t _depth = 0;
};

// True when the text may be a squad's nick or picture name: one path component of 1 to 64
// bytes, none below 0x20, without "\", "/" or ":", not "." or "..", confined; a picture also
// ends in ".paa" or ".jpg" (ASCII case ignored).
bool IsSquadNameSafe(const char *text, bool picture);

// Checks a fetched description: true when it parses, lists the identity under its id with
// a matching nick, the member element is closed, and the squad's nick and (when given) picture
// are safe names. Fills the squad and the identity's details on the way. A refused name writes
// one report line. A null block, an empty one or one above `MaxSquadDescriptionSize` fails.
bool ParseSquadData(const uint8_t *data, int32_t size, PlayerIdentity &identity,
                    SquadIdentity &squad);

// The picture's address: the squad's id up to and including its last "/" (or, without one,
// its last "\"; with neither nothing of it) followed by the picture's name.
RefString SquadPictureAddress(const RefString &squadId, const RefString &picture);
