#include "config/misc/cliques.h"

#include <cstring>

#include "core/log/frame_functions.h"

namespace {

int CompareInt(const int32_t *a, const int32_t *b) { return (*a > *b) - (*a < *b); }

bool SameMembers(const Clique &a, const Clique &b) {
  if (a.Size() != b.Size())
    return false;
  for (int32_t i = 0; i < a.Size(); ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

} // namespace

bool RelationMatrix::Dim(int32_t width, int32_t height) {
  const int64_t count = int64_t(width) * int64_t(height);
  if (width < 0 || height < 0 || count > INT32_MAX) {
    _width = 0;
    _height = 0;
    _items.Clear();
    return false;
  }
  _width = width;
  _height = height;
  _items.Resize(int32_t(count));
  if (count > 0)
    memset(_items.Data(), 0, size_t(count));
  return true;
}

void FindCliques(const RelationMatrix &relation, AutoArray<Clique> &result) {
  const int32_t n = relation.GetWidth();
  if (relation.GetHeight() != n) {
    DebugLog("Cliques: relation matrix %dx%d is not square", int(n), int(relation.GetHeight()));
    return;
  }
  if (n <= 0)
    return;

  // Rows with the same bytes form one class, represented by its first row.
  AutoArray<int32_t> classFirst;
  AutoArray<int32_t> rowClass;
  rowClass.Resize(n);
  for (int32_t r = 0; r < n; ++r) {
    int32_t found = -1;
    for (int32_t k = 0; k < classFirst.Size() && found < 0; ++k)
      if (memcmp(relation.Row(r), relation.Row(classFirst[k]), size_t(n)) == 0)
        found = k;
    if (found < 0)
      found = classFirst.Add(r);
    rowClass[r] = found;
  }

  const int32_t c = classFirst.Size();
  RelationMatrix classes(c, c);
  for (int32_t k = 0; k < c; ++k) {
    classes.Set(k, k, 1);
    for (int32_t l = k + 1; l < c; ++l) {
      const uint8_t related = relation.Get(classFirst[k], classFirst[l]);
      classes.Set(k, l, related);
      classes.Set(l, k, related);
    }
  }

  // Grow a clique from every class, scanning the classes in index order.
  AutoArray<Clique> classCliques;
  for (int32_t i = 0; i < c; ++i) {
    Clique clique;
    clique.Add(i);
    for (int32_t j = 0; j < c; ++j) {
      if (j == i)
        continue;
      bool fits = true;
      for (int32_t m = 0; m < clique.Size() && fits; ++m)
        fits = classes.Get(j, clique[m]) != 0;
      if (fits)
        clique.Add(j);
    }
    clique.QSort(CompareInt);
    bool known = false;
    for (int32_t k = 0; k < classCliques.Size() && !known; ++k)
      known = SameMembers(classCliques[k], clique);
    if (!known)
      classCliques.Add(static_cast<Clique &&>(clique));
  }

  for (const Clique &classClique : classCliques) {
    Clique rows;
    for (int32_t k : classClique)
      for (int32_t r = 0; r < n; ++r)
        if (rowClass[r] == k)
          rows.Add(r);
    result.Add(static_cast<Clique &&>(rows));
  }
}
