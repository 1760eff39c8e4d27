#include "entities/transport/transport.h"

const ClassToken Transport::Token = {"Transport"};

TransportType::TransportType() = default;
TransportType::TransportType(const RefString &modelPath) : EntityAIType(modelPath) {}
TransportType::~TransportType() = default;

Transport::Transport(LODShapeWithShadow *shape, TransportType *type, const ObjectIds &ids,
                     bool ownVisualState)
    : EntityAIFull(shape, type, ids, ownVisualState) {}

Transport::~Transport() = default;
