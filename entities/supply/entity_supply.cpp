#include "entities/supply/entity_supply.h"

EntitySupply::~EntitySupply() = default;
