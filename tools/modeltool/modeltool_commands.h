// The commands of `modeltool`, the test tool that prints and binarizes models:
//   modeltool dump FILE [--summary]   prints the model (C locale, "%.6g")
//   modeltool odol IN OUT             reads any model and writes it as a version-52 binarized file
// Paths are used as written. Reports go to the error stream, only results to the output. Runs on
// the main thread after the core, the file server, the engine, the materials and the skeleton
// banks have been set up.
#pragma once

#include <cstdio>

class LODShape;

// Runs one command line (argv[0] is the program); the exit status: 0 success, 1 a model that
// does not load or a file that cannot be written, 2 a usage error.
int RunModelTool(int argc, char **argv, FILE *out, FILE *err);

// The dump of a loaded model: a `model` line, a `specials` line, a `components` line (convex
// components of the geometry, fire and view levels, skeleton bones, aiming centre) and per level
// a `level` line followed by its `proxy` lines (place and axes); without summary also every
// vertex, face, section, selection, property and phase.
// Streamed levels are locked and their geometry read for it.
void DumpModel(LODShape &model, bool summary, FILE *out);
