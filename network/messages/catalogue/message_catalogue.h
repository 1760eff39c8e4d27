// The generated message catalogue: the row of every type id 0..272 (name, class value, builder,
// binder, factory) for the registry to install. The message classes themselves are in the
// generated headers of this folder, which only the sources that use a class include.
#pragma once

#include "network/messages/network_message_registry.h"

// The 273 rows, indexed by type id; reserved ids have empty rows.
const NetworkMessageTypeInfo *GetMessageCatalogue();
