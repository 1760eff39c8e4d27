// `WeaponsState`: the weapons of an armed entity or of a turret: its weapons, magazines and
// magazine slots, the selected weapon and the fire state. Stand-in of the armed entities'
// weapon handling, which gives it its members. Main thread.
#pragma once

class WeaponsState {};
