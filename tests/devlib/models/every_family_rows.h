#pragma once

// Each family's rows of the model disc bench, for tests over every family;
// each family's rows are made beside its own tests.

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
