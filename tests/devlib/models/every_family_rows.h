#pragma once

// Each family's rows of the model disc bench, for tests over every family:
// the families' class headers cannot all be included in one file.

#include <span>

#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

std::span<const ModelRow> CueFamilyRows();
std::span<const ModelRow> RawFamilyRows();
std::span<const ModelRow> Page5FamilyRows();
std::span<const ModelRow> YamahaFamilyRows();
std::span<const ModelRow> ECommandFamilyRows();
std::span<const ModelRow> SonyCduFamilyRows();
std::span<const ModelRow> JvcTeacFamilyRows();

}  // namespace model_bench
