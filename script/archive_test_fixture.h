// Test fixture of the script value archives: the state the archive hands to values, a recording
// log, the round trip through the text and the binary form, and the "type" class a stored value
// carries, written by hand. Test-only.
#pragma once

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/platform/class_entry.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "script/game_state.h"
#include "testing/recording_log.h"

namespace archivetest {

// Writes class "type" holding the array "type" of the given type names into data.
inline void WriteTypeNames(ParamArchive &data, const std::vector<const char *> &names) {
  ParamArchive type;
  EXPECT_TRUE(data.OpenSubclass("type", type));
  ClassEntry *array = type.OpenArray("type");
  for (const char *name : names)
    array->AddItem(name);
  type.CloseArray(array);
  delete array;
  data.CloseSubclass(type);
}

class ValueArchiveFixture : public ::testing::Test {
protected:
  ValueArchiveFixture() {
    InitConfigStatics();
    InstallParamClassDbHook();
  }

  // Saves through save, then loads in pass 1 through load (which may go on to pass 2), in text
  // and in binary form.
  void RoundTrip(const std::function<void(ParamArchive &)> &save,
                 const std::function<void(ParamArchive &, bool binary)> &load) {
    for (bool binary : {false, true}) {
      SCOPED_TRACE(binary ? "binary" : "text");
      ParamArchiveSave saving(1, &_state);
      save(saving);
      QOStrStream out;
      ASSERT_TRUE(saving.Save(out, binary));
      QIStrStream in(out.GetData(), out.GetLength());
      ParamArchiveLoad loading;
      ASSERT_TRUE(loading.Load(in, binary));
      loading.SetParams(&_state);
      loading.SetPass(1);
      load(loading, binary);
    }
  }

  GameState _state;
  testkit::RecordingLog _log;
};

} // namespace archivetest
