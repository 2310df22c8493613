// A command dialect: the MMC core answers what every recorder shares; a
// vendor family's module goes in front of it and takes the opcodes that mean
// something else on that family, handing everything else on.
#pragma once

namespace emu {

class Unit;
struct Command;

class Dialect {
 public:
  virtual ~Dialect() = default;
  // True when the dialect answered the command, false to hand it on.
  virtual bool Execute(Unit& unit, Command& command) = 0;
};

}  // namespace emu
