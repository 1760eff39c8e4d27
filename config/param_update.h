// Merging one class tree into another (addons into the global configuration) and linking a
// class read in binary form to its base by name. Main thread only.
#pragma once

class ParamClass;

// Merges the entries of source into dest under the access rules: values are replaced and move
// to the end, arrays take the source's items (shared), classes merge recursively, deletion
// markers remove classes that nothing uses as a base, forward declarations create an empty
// class only when the name is not visible. True when dest now holds exactly the entries the
// source defines. A missing base of the source ends the process while start-up merges the
// program's own files (IsConfigStartupRunning); at any other time it is logged and answered
// with false.
bool ParamClassUpdate(ParamClass &dest, ParamClass &source, bool checkAccess, bool silent);
// The same, and deleted is set when anything was deleted in dest or below.
bool ParamClassUpdate(ParamClass &dest, ParamClass &source, bool &deleted, bool checkAccess,
                      bool silent);
// Links a class to its base by name: an earlier entry of the enclosing class, else a class
// visible from the enclosing class's base or its parent. An empty name clears the base.
void ParamClassLinkBase(ParamClass &target, const char *baseName);
