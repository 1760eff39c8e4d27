// Preloads after the World exists: the classes "PreloadTextures" and "PreloadConfig" of
// GlobalConfig mirror parts of the configuration tree, and each of their values names, by a
// short flag text, what to do with the entry at the same path: load a texture or a model now
// and keep it, or make a configuration class resident or give it a fast look-up. Start-up,
// main thread only.
#pragma once

class ParamEntry;

// The texture walk: for each entry of the preload class, the entry of that name in the target
// (with bases): a class is walked, a value's flag says what its text names: "\*" a texture,
// "*" a picture (GetPictureName), "\@*" a model, "@*" a shape (GetShapeName). Reports
// "Preloaded texture %s not found in %s" and "Unknown preload flag %s in %s"; never stops early.
void PreloadTextureTree(const ParamEntry &preload, const ParamEntry &target);
// The configuration walk: "fastFind" (any case) builds the class's fast look-up, "." makes the
// class resident, "*" the class and every class inside it; any other flag is reported ("Unknown
// preload flag %s in %s") and acts as "*". Reports "Preloaded entry %s not found in %s".
void PreloadConfigTree(const ParamEntry &preload, const ParamEntry &target);
// Finds or loads the texture (the name lower-cased) and has the texture bank keep it loaded;
// nothing when there is no such texture.
void PreloadTexture(const char *name);
