// The generated fixture worlds against their sidecars: every reader version, the damaged files
// of the manifest and the tiny world.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "landscape/landscape.h"
#include "landscape/landscape_test_support.h"
#include "landscape/object_list.h"
#include "landscape/object_list_cache.h"
#include "landscape/object_rect_index.h"
#include "mission/locations/location.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

using landscapetest::LandscapeFixture;
using landscapetest::WorldClass;

using Fields = std::vector<std::string>;

// The lines of a sidecar by key; each line's fields after the key.
std::multimap<std::string, Fields> ReadSidecar(const std::string &path) {
  std::multimap<std::string, Fields> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    Fields fields;
    if (key == "report" || key == "debug") {
      fields.push_back(space == std::string::npos ? "" : line.substr(space + 1));
    } else {
      std::istringstream words(space == std::string::npos ? "" : line.substr(space + 1));
      std::string word;
      while (words >> word)
        fields.push_back(word);
    }
    lines.emplace(key, fields);
  }
  return lines;
}

std::string Replace(std::string text, const std::string &name) {
  const size_t at = text.find("{name}");
  if (at != std::string::npos)
    text.replace(at, 6, name);
  return text;
}

class WorldFixturesTest : public LandscapeFixture {
protected:
  WorldFixturesTest() {
    SetWorlds(WorldClass("tiny", {}, "  LandGrid = 50;\n  centerPosition[] = {200, 200};"));
  }
  std::vector<std::string> Lines(testkit::LogChannel channel) const { return _log.Lines(channel); }

  testkit::ScopedWorkingDir _folder;
  FileServerST _server;
  InstalledTestServer _installed{_server};
};

TEST_F(WorldFixturesTest, DamagedFilesOfTheManifest) {
  std::ifstream manifest(testkit::FixturePath("worlds/damaged/manifest.txt"));
  ASSERT_TRUE(manifest.good());
  std::vector<std::string> order;
  std::map<std::string, std::pair<int32_t, std::vector<std::string>>> cases;
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream words(line);
    std::string file;
    int32_t code = 0;
    words >> file >> code;
    std::string report;
    std::getline(words >> std::ws, report);
    if (cases.count(file) == 0)
      order.push_back(file);
    cases[file].first = code;
    if (report != "-")
      cases[file].second.push_back(report);
  }
  ASSERT_GE(order.size(), 20u);
  for (const std::string &file : order) {
    SCOPED_TRACE(file);
    const int32_t code = cases[file].first;
    const std::string name = testkit::FixturePath("worlds/damaged/" + file);
    Landscape landscape(GEngine, nullptr);
    _log.Clear();
    EXPECT_EQ(landscape.LoadWorld(name.c_str(), *World("tiny")), code);
    std::vector<std::string> expected;
    for (const std::string &report : cases[file].second)
      expected.push_back(Replace(report, name));
    if (code != 0)
      expected.push_back("Cannot load world '" + name + "'");
    // The lines of other readers (materials, the stream's own decoding line) are not the
    // manifest's.
    std::vector<std::string> reports;
    for (const std::string &report : Lines(testkit::LogChannel::Report))
      if (report.rfind("Cannot load material", 0) != 0 && report.rfind("zvmpas", 0) != 0 &&
          report != "Error in SerializeBinStream decoding")
        reports.push_back(report);
    EXPECT_EQ(reports, expected);
    if (code != 0) {
      EXPECT_EQ(landscape.landRange, 32);
      EXPECT_EQ(landscape.terrainRange, 32);
      EXPECT_EQ(landscape.landGrid, 50.0f);
      EXPECT_EQ(landscape.worldName.GetLength(), 0);
      EXPECT_TRUE(landscape.objectIndex.IsNull());
      for (int32_t z = 0; z < landscape.landRange; ++z)
        for (int32_t x = 0; x < landscape.landRange; ++x)
          EXPECT_EQ(landscape.objectGrid.Get(x, z), nullptr);
    }
  }
}

// One world against its sidecar.
void CheckWorld(Landscape &landscape, const std::string &name,
                const std::multimap<std::string, Fields> &expect,
                const testkit::RecordingLog &log) {
  auto one = [&](const char *key) -> const Fields * {
    auto found = expect.find(key);
    return found == expect.end() ? nullptr : &found->second;
  };
  auto number = [&](const char *key, double actual) {
    if (const Fields *f = one(key)) {
      EXPECT_EQ(actual, std::strtod((*f)[0].c_str(), nullptr)) << key;
    }
  };
  number("land_range", landscape.landRange);
  number("terrain_range", landscape.terrainRange);
  number("land_grid", landscape.landGrid);
  number("last_object_id", landscape.lastObjectID);
  number("initial_object_id", landscape.initialObjectID);
  // Grids row by row.
  auto rows = [&](const char *key, auto value) {
    auto range = expect.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
      const Fields &f = it->second;
      const int32_t z = std::atoi(f[0].c_str());
      for (size_t i = 1; i < f.size(); ++i) {
        SCOPED_TRACE(std::string(key) + " " + std::to_string(i - 1) + "," + std::to_string(z));
        value(int32_t(i - 1), z, f[i]);
      }
    }
  };
  rows("words", [&](int32_t x, int32_t z, const std::string &v) {
    EXPECT_EQ(int32_t(landscape.squareFlags.Get(x, z)), std::atoi(v.c_str()));
  });
  rows("layers", [&](int32_t x, int32_t z, const std::string &v) {
    EXPECT_EQ(int32_t(landscape.landLayers.Get(x, z)), std::atoi(v.c_str()));
  });
  rows("textures", [&](int32_t x, int32_t z, const std::string &v) {
    EXPECT_EQ(int32_t(landscape.squareTextures.Get(x, z)), std::atoi(v.c_str()));
  });
  rows("heights", [&](int32_t x, int32_t z, const std::string &v) {
    EXPECT_EQ(landscape.heights(x, z), std::strtof(v.c_str(), nullptr));
  });
  if (const Fields *f = one("height_formula")) {
    const float b = std::strtof((*f)[0].c_str(), nullptr);
    const float dx = std::strtof((*f)[1].c_str(), nullptr);
    const float dz = std::strtof((*f)[2].c_str(), nullptr);
    for (int32_t z = 0; z < landscape.terrainRange; ++z)
      for (int32_t x = 0; x < landscape.terrainRange; ++x)
        EXPECT_EQ(landscape.heights(x, z), b + dx * float(x) + dz * float(z)) << x << "," << z;
  }
  // The texture table's size (the merge itself shows in the square textures; the material
  // files are not in this folder, so no entry holds a material).
  const bool oldFormat = one("version") != nullptr && (*one("version"))[0] == "0";
  // (The older formats' table has entries without a material.)
  if (!oldFormat)
    number("texture_count", landscape.materials.Size());
  // "Mount" locations at the points, importance = height.
  std::vector<std::vector<float>> mounts, found;
  auto points = expect.equal_range("mount");
  for (auto it = points.first; it != points.second; ++it)
    mounts.push_back({std::strtof(it->second[0].c_str(), nullptr),
                      std::strtof(it->second[1].c_str(), nullptr),
                      std::strtof(it->second[2].c_str(), nullptr)});
  landscape.locations.ForEach([](int32_t, int32_t, int32_t) { return true; },
                              [&](Location *location) {
                                const Vector3 p = location->GetPosition();
                                found.push_back({p.x, location->importance, p.z});
                              });
  std::sort(mounts.begin(), mounts.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, mounts);
  // Objects per cell: the positions of the sidecar's objects.
  std::map<std::pair<int32_t, int32_t>, std::vector<std::pair<float, float>>> cells;
  // The square under a position: the product with the inverse grid in double, floored.
  auto squareOf = [&](float c) {
    return int32_t(std::floor(double(c) * double(landscape.invLandGrid)));
  };
  // A streamed object lies in the cell whose records hold it; an object of the older formats
  // in the square under its position.
  auto objects = expect.equal_range("object");
  for (auto it = objects.first; it != objects.second; ++it) {
    const Fields &f = it->second;
    const float x = std::strtof(f[4].c_str(), nullptr), z = std::strtof(f[6].c_str(), nullptr);
    if (oldFormat)
      cells[{squareOf(x), squareOf(z)}].push_back({x, z});
    else
      cells[{std::atoi(f[0].c_str()), std::atoi(f[1].c_str())}].push_back({x, z});
  }
  // Version 2 objects: model, x, z, height above the ground and heading; the cell is the one
  // under the position.
  auto objectsV2 = expect.equal_range("object_v2");
  for (auto it = objectsV2.first; it != objectsV2.second; ++it) {
    const Fields &f = it->second;
    const float x = std::strtof(f[1].c_str(), nullptr), z = std::strtof(f[2].c_str(), nullptr);
    cells[{squareOf(x), squareOf(z)}].push_back({x, z});
  }
  int32_t total = 0;
  for (int32_t z = 0; z < landscape.landRange; ++z)
    for (int32_t x = 0; x < landscape.landRange; ++x) {
      ObjectListHandle handle = landscape.UseObjectList(x, z, 0);
      std::vector<std::pair<float, float>> found;
      if (const ObjectListFull *list = handle.GetList()) {
        for (int32_t i = 0; i < list->Size(); ++i)
          found.push_back({list->Get(i)->GetTransform().Position().x,
                           list->Get(i)->GetTransform().Position().z});
      }
      handle.Release();
      std::vector<std::pair<float, float>> wanted = cells[{x, z}];
      std::sort(found.begin(), found.end());
      std::sort(wanted.begin(), wanted.end());
      EXPECT_EQ(found, wanted) << "cell " << x << "," << z;
      total += int32_t(found.size());
    }
  number("object_count", total);
  // Every report line of loading and reading the cells, in order.
  // (The material files of the worlds are not in this folder: the material reader's lines are
  // left out.)
  std::vector<std::string> reports;
  auto range = expect.equal_range("report");
  for (auto it = range.first; it != range.second; ++it)
    reports.push_back(Replace(it->second[0], name));
  std::vector<std::string> actual;
  for (const std::string &report : log.Lines(testkit::LogChannel::Report))
    if (report.rfind("Cannot load material", 0) != 0 && report.rfind("zvmpas", 0) != 0)
      actual.push_back(report);
  EXPECT_EQ(actual, reports);
  const std::vector<std::string> debug = log.Lines(testkit::LogChannel::Debug);
  auto debugRange = expect.equal_range("debug");
  for (auto it = debugRange.first; it != debugRange.second; ++it) {
    EXPECT_NE(std::find(debug.begin(), debug.end(), Replace(it->second[0], name)), debug.end())
        << it->second[0];
  }
  // (After the lines above: a cell read again reports again.)
  // Streamed cells: every object is found by the static id its cell and `ID` give (the wanted
  // index ID mod 2048, stepping by 211 past an index already used in the cell), also after the
  // cache has let go of every list.
  if (landscape.objectIndex.NotNull()) {
    for (int32_t round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "loaded" : "after a full release of the cache");
      std::map<std::pair<int32_t, int32_t>, std::vector<bool>> used;
      for (auto it = objects.first; it != objects.second; ++it) {
        const Fields &f = it->second;
        const int32_t cx = std::atoi(f[0].c_str()), cz = std::atoi(f[1].c_str());
        std::vector<bool> &taken = used[{cx, cz}];
        taken.resize(2048, false);
        int32_t index = std::atoi(f[2].c_str()) & 2047;
        while (taken[size_t(index)])
          index = (index + 211) & 2047;
        taken[size_t(index)] = true;
        Object *object = landscape.GetObject(ObjectId::Static(cx, cz, index));
        ASSERT_NE(object, nullptr) << "object " << f[2] << " of cell " << cx << "," << cz;
        EXPECT_EQ(object->GetTransform().Position().x, std::strtof(f[4].c_str(), nullptr));
        EXPECT_EQ(object->GetTransform().Position().z, std::strtof(f[6].c_str(), nullptr));
        landscape.UnlockObjectList(cx, cz);
      }
      if (landscape.objectListCache.NotNull())
        while (landscape.objectListCache->ReleaseOne() > 0) {
        }
    }
  }
}

TEST_F(WorldFixturesTest, ReaderWorldsAgainstTheirSidecars) {
  for (const char *world : {"v3_objects", "v15_min", "v18_words", "v22_stream", "v24_stream",
                            "old_v2", "old_v5", "old_v6", "old_v7", "old_v8"}) {
    SCOPED_TRACE(world);
    const std::string name = testkit::FixturePath(std::string("worlds/") + world + ".wrp");
    const auto expect =
        ReadSidecar(testkit::FixturePath(std::string("worlds/") + world + ".expect"));
    ASSERT_FALSE(expect.empty());
    Landscape landscape(GEngine, nullptr);
    _log.Clear();
    EXPECT_EQ(landscape.LoadWorld(name.c_str(), *World("tiny")), 0);
    CheckWorld(landscape, name, expect, _log);
  }
}

} // namespace
