#include "config/misc/cliques.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// A square matrix from rows of '0'/'1' characters.
RelationMatrix Matrix(const std::vector<std::string> &rows) {
  RelationMatrix matrix(int32_t(rows.size()), int32_t(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      matrix.Set(int32_t(r), int32_t(c), rows[r][c] == '1' ? 1 : 0);
  return matrix;
}

std::vector<std::vector<int>> Cliques(const RelationMatrix &matrix) {
  AutoArray<Clique> found;
  FindCliques(matrix, found);
  std::vector<std::vector<int>> result;
  for (const Clique &clique : found)
    result.emplace_back(clique.begin(), clique.end());
  return result;
}

TEST(FindCliques, TableOfRelations) {
  struct Case {
    const char *name;
    std::vector<std::string> rows;
    std::vector<std::vector<int>> cliques;
  };
  const Case cases[] = {
      {"all related", {"111", "111", "111"}, {{0, 1, 2}}},
      {"diagonal only", {"100", "010", "001"}, {{0}, {1}, {2}}},
      {"chain 0-1-2", {"110", "111", "011"}, {{0, 1}, {1, 2}}},
      // Members 1 and 3 have identical rows; rows of one group come in class order.
      {"identical rows", {"1101", "1111", "0111", "1111"}, {{0, 1, 3}, {1, 3, 2}}},
      {"identical rows, the pair apart", {"1000", "0101", "0010", "0101"}, {{0}, {1, 3}, {2}}},
      {"size 0", {}, {}},
      {"one member", {"1"}, {{0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cliques(Matrix(c.rows)), c.cliques);
  }
}

TEST(FindCliques, IdenticalRowsShareEveryCliqueInARandomRelation) {
  // Rows 2 and 5 are identical; any clique holding one holds the other.
  const RelationMatrix matrix =
      Matrix({"110100", "111011", "011101", "100110", "110111", "011101"});
  for (const std::vector<int> &clique : Cliques(matrix)) {
    const bool has2 = std::find(clique.begin(), clique.end(), 2) != clique.end();
    const bool has5 = std::find(clique.begin(), clique.end(), 5) != clique.end();
    EXPECT_EQ(has2, has5);
  }
}

TEST(FindCliques, ResultIsAppendedToWhatTheCallerHolds) {
  AutoArray<Clique> found;
  found.Append();
  FindCliques(Matrix({"11", "11"}), found);
  ASSERT_EQ(found.Size(), 2);
  EXPECT_EQ(found[0].Size(), 0);
  EXPECT_EQ(found[1].Size(), 2);
}

TEST(FindCliques, NonSquareMatrixGivesNoCliquesAndALogLine) {
  RecordingLog log;
  RelationMatrix wide(3, 2);
  RelationMatrix tall(2, 3);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c) {
      wide.Set(r, c, 1);
      tall.Set(c, r, 1);
    }
  EXPECT_TRUE(Cliques(wide).empty());
  EXPECT_TRUE(Cliques(tall).empty());
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"Cliques: relation matrix 3x2 is not square",
                                      "Cliques: relation matrix 2x3 is not square"}));
}

TEST(RelationMatrix, RefusesNegativeAndOversizedDimensions) {
  RelationMatrix matrix(2, 2);
  EXPECT_FALSE(matrix.Dim(-1, 2));
  EXPECT_EQ(matrix.GetWidth(), 0);
  EXPECT_FALSE(matrix.Dim(65536, 65536));
  EXPECT_EQ(matrix.GetHeight(), 0);
  EXPECT_TRUE(matrix.Dim(3, 1));
  EXPECT_EQ(matrix.Get(0, 2), 0);
}

} // namespace
