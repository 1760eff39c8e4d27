// Benchmark-only: a generated configuration text of a given size with deep classes, arrays,
// comments and macro use that the GNU C preprocessor accepts as well; or, without macros, the
// same tree as preprocessed text.
#pragma once

#include <cstddef>
#include <string>

namespace configbench {

inline std::string GeneratedConfig(size_t size, bool macros = true) {
  const std::string armor = macros ? "ARMOR" : "100";
  std::string text = macros ? "// generated vehicles\n"
                              "#define ARMOR 100\n"
                              "#define POS(x, y) {x, y}\n"
                              "#define NAME(n) #n\n"
                            : "";
  text += "class CfgVehicles\n{\n"
          "\tclass Base { armor = " +
          armor + "; speed = 1.5; };\n";
  for (int i = 0; text.size() < size; ++i) {
    const std::string n = std::to_string(i);
    const std::string y = std::to_string(i * 7 % 1000);
    text += (macros ? "\t/* vehicle " + n + " */\n" : std::string()) + "\tclass Car" + n +
            ": Base\n\t{\n"
            "\t\tdisplayName = " +
            (macros ? "NAME(Car" + n + ")" : "\"Car" + n + "\"") +
            ";\n"
            "\t\tarmor = " +
            armor +
            ";\n"
            "\t\tmaxSpeed = " +
            std::to_string(i % 300) +
            ".5;\n"
            "\t\tpos[] = " +
            (macros ? "POS(" + n + ", " + y + ")" : "{" + n + ", " + y + "}") +
            ";\n"
            "\t\tsounds[] = {\"sound\\car" +
            n +
            ".wss\", 1, 2.5};\n"
            "\t\tclass Turrets\n\t\t{\n"
            "\t\t\tclass Main\n\t\t\t{\n"
            "\t\t\t\tgun = \"gun" +
            n + "\";" + (macros ? " // main gun" : "") +
            "\n"
            "\t\t\t\televation[] = {-5, 20, 0.25};\n"
            "\t\t\t\tclass Sight { zoom = 0.75; name = \"sight\"; };\n"
            "\t\t\t};\n\t\t};\n\t};\n";
  }
  text += "};\n";
  return text;
}

} // namespace configbench
