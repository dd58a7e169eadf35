#pragma once

#include "Parameters.h"

#include <vector>

namespace orv::test
{
using Kind = orv::ParameterKind;
using ParameterRow = orv::ParameterSpec;

/** The parameter set in index order, as the program defines it; tests walk
    it to reach every parameter and to map raw values. */
inline const std::vector<ParameterRow>& parameterTable()
{
    static const std::vector<ParameterRow> table(std::begin(orv::kParameters), std::end(orv::kParameters));
    return table;
}
} // namespace orv::test
