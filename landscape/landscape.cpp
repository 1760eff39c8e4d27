#include "landscape/landscape.h"

Landscape *GLandscape = nullptr;
