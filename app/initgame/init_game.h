// The game initialisation of start-up: the addons (app/addons), then the game settings that the
// World and the network server read: the start-up world, the scripts folder, the player's
// identity, blood and head bob, the key tables and the difficulty levels, and the user profile
// (read, or written afresh from "CfgDefaultSettings" >> "UserInfo" when there is none or it is
// empty; never written without those defaults, never over a profile that cannot be read). Runs
// once on the main thread after the core configuration is read; GConfig and GInput exist.
#pragma once

// The addon part (InitGameAddons), then InitGameSettings.
void InitGame();
// The second half on its own: everything after the addons.
void InitGameSettings();
