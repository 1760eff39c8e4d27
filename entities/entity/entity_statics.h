// The entity statics: the shared empty sound record of the entity types and the entity
// operations that the objects unit calls (`IObjectEntities`). Set up once at start-up after the
// core's and the objects' statics, released at exit before them. A second init without exit in
// between does nothing. Main thread.
#pragma once

void InitEntityStatics();
void ExitEntityStatics();
