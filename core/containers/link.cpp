#include "core/containers/link.h"

#include "core/log/frame_functions.h"

void BaseLink::SetTarget(RemoveLinks *target) {
  Clear();
  _target = target;
  if (target) {
    _next = target->_first;
    target->_first = this;
  }
}

void BaseLink::Unhook() {
  BaseLink **at = &_target->_first;
  while (*at && *at != this)
    at = &(*at)->_next;
  if (*at)
    *at = _next;
  else
    DebugLog("%s", "Item not in list");
  _next = nullptr;
  _target = nullptr;
}

RemoveLinks::~RemoveLinks() {
  while (BaseLink *link = _first) {
    _first = link->_next;
    link->_next = nullptr;
    link->_target = nullptr;
  }
}
