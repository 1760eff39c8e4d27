#include "network/payload/squad_parser.h"

#include <cstring>

#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/streams/input_stream.h"
#include "network/component/network_identities.h"

namespace {

bool Is(const RefString &text, const char *name) { return std::strcmp(text.Data(), name) == 0; }

bool EndsWithIgnoringCase(const char *text, size_t length, const char *suffix) {
  const size_t n = std::strlen(suffix);
  return length >= n && StrCmpI(text + length - n, suffix) == 0;
}

} // namespace

SquadParser::SquadParser(PlayerIdentity &identity, SquadIdentity &squad)
    : _identity(identity), _squad(squad) {}

void SquadParser::OnStartElement(RefString name, XMLAttributes &attributes) {
  if (_depth >= MaxDepth) {
    malformed = true;
    stopParsing = true;
    return;
  }
  _open[_depth++] = name;
  _element = name;
  if (Is(name, "squad")) {
    inSquad = true;
    if (const XMLAttribute *nick = attributes.Find("nick"))
      _squad.nick = nick->value;
  } else if (Is(name, "member")) {
    inMember = true;
    const XMLAttribute *id = attributes.Find("id");
    if (id != nullptr && !memberFound && std::strcmp(id->value.Data(), _identity.id.Data()) == 0) {
      memberFound = true;
      const XMLAttribute *nick = attributes.Find("nick");
      nickMatches = nick != nullptr && nick->value.NotNull() &&
                    StrCmpI(nick->value.Data(), _identity.name.Data()) == 0;
    }
  }
}

void SquadParser::OnEndElement(RefString name) {
  if (_depth == 0 || std::strcmp(_open[_depth - 1].Data(), name.Data()) != 0) {
    malformed = true;
    stopParsing = true;
    return;
  }
  _open[--_depth] = RefString();
  _element = RefString();
  if (Is(name, "squad")) {
    inSquad = false;
  } else if (Is(name, "member")) {
    inMember = false;
    if (memberFound)
      stopParsing = true;
  }
}

void SquadParser::OnCharacters(RefString text) {
  if (!inSquad)
    return;
  RefString *target = nullptr;
  if (inMember) {
    if (!memberFound)
      return;
    if (Is(_element, "name"))
      target = &_identity.fullname;
    else if (Is(_element, "email"))
      target = &_identity.email;
    else if (Is(_element, "icq"))
      target = &_identity.icq;
    else if (Is(_element, "remark"))
      target = &_identity.remark;
  } else {
    if (Is(_element, "name"))
      target = &_squad.name;
    else if (Is(_element, "email"))
      target = &_squad.email;
    else if (Is(_element, "web"))
      target = &_squad.web;
    else if (Is(_element, "picture"))
      target = &_squad.picture;
    else if (Is(_element, "title"))
      target = &_squad.title;
  }
  if (target != nullptr)
    *target = text;
}

void SquadParser::OnEndDocument() {
  if (_depth != 0)
    malformed = true;
}

bool IsSquadNameSafe(const char *text, bool picture) {
  const size_t length = std::strlen(text);
  if (length < 1 || length > 64 || std::strcmp(text, ".") == 0 || std::strcmp(text, "..") == 0)
    return false;
  for (const char *c = text; *c != 0; ++c)
    if (uint8_t(*c) < 0x20 || *c == '\\' || *c == '/' || *c == ':')
      return false;
  if (!IsConfinedName(text))
    return false;
  return !picture || EndsWithIgnoringCase(text, length, ".paa") ||
         EndsWithIgnoringCase(text, length, ".jpg");
}

bool ParseSquadData(const uint8_t *data, int32_t size, PlayerIdentity &identity,
                    SquadIdentity &squad) {
  if (data == nullptr || size <= 0 || size > MaxSquadDescriptionSize)
    return false;
  QIStrStream in(data, size);
  SquadParser parser(identity, squad);
  if (!parser.Parse(in) || parser.malformed || !parser.memberFound || parser.inMember ||
      !parser.nickMatches)
    return false;
  if (!IsSquadNameSafe(squad.nick.Data(), false) ||
      (squad.picture.Data()[0] != 0 && !IsSquadNameSafe(squad.picture.Data(), true))) {
    ReportLog("Squad %s refused: unsafe nick or picture name", squad.id.Data());
    return false;
  }
  return true;
}

RefString SquadPictureAddress(const RefString &squadId, const RefString &picture) {
  const char *id = squadId.Data();
  const char *cut = std::strrchr(id, '/');
  if (cut == nullptr)
    cut = std::strrchr(id, '\\');
  if (cut == nullptr)
    return picture;
  return FormatString("%.*s%s", int(cut - id + 1), id, picture.Data());
}
