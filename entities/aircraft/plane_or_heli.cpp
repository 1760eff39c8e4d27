#include "entities/aircraft/plane_or_heli.h"

const ClassToken PlaneOrHeli::Token = {"PlaneOrHeli"};

PlaneOrHeli::PlaneOrHeli(LODShapeWithShadow *shape, TransportType *type, const ObjectIds &ids,
                         bool ownVisualState)
    : Transport(shape, type, ids, ownVisualState) {}

PlaneOrHeli::~PlaneOrHeli() = default;
