#include "core/containers/format_check.h"

#include <gtest/gtest.h>

TEST(FormatCheck, TemplatesFromDataAgainstTheirArguments) {
  struct Case {
    const char *format;
    const char *kinds;
    bool fits;
  };
  const Case cases[] = {
      {"%d", "i", true},
      {"%5.2x", "i", true},
      {"%u%%", "i", true},
      {"%d", "d", true},
      {"%u", "d", false},
      {"%.3f s", "f", true},
      {"%-+ #0g", "f", true},
      {"%f %f %f %f %d %i", "ffffdd", true},
      {"%f %f %f %d %d", "ffffdd", false},       // a conversion too few
      {"%f %f %f %f %d %d %d", "ffffdd", false}, // one too many
      {"%d %f", "fd", false},                    // out of order
      {"100%%", "", true},
      {"%s", "f", false},
      {"%n", "i", false},
      {"%ld", "i", false}, // length modifiers are refused
      {"%*d", "i", false},
      {"%1000d", "i", false}, // widths over three digits
      {"%.1000f", "f", false},
      {"%999.999f", "f", true},
      {"ends in %", "f", false},
      {"ends in %-", "f", false},
      {"", "f", false},
      {nullptr, "f", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format != nullptr ? c.format : "(null)");
    EXPECT_EQ(FormatTakesExactly(c.format, c.kinds), c.fits);
  }
}
