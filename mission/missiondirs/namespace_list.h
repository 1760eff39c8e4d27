// The process-wide list of script namespaces that configuration parses and scripts may name.
// Stand-in until the script layer keeps this list itself: only the array. Main thread only.
#pragma once

#include "core/containers/auto_array.h"

class GameDataNamespace;

// The namespaces in the order they were added (not owned).
AutoArray<GameDataNamespace *> &NamespaceList();
