#include "engine/light/sun_moon_light.h"

#include <gtest/gtest.h>
