#pragma once

// The heavy accuracy tables (the tuner, the sections against their models,
// the pitch analysis) run whole in the release stage. Under the sanitizers
// and qemu a sample costs ten to fifty times as much, and what those stages
// watch is the code's paths (memory, threads, the other CPU), not its
// accuracy: there ORVANTA_TEST_TABLES=sampled makes each table run the rows
// it names as covering every path. Each table says beside its rows why they
// are enough.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace orv::test
{
/** True when this run takes the sampled rows of the heavy tables. Unset or
    "whole" runs them whole; any other value is a mistake in a preset or a
    script, refused loudly rather than read as either. */
inline bool sampledTables()
{
    static const bool sampled = [] {
        const char* value = std::getenv("ORVANTA_TEST_TABLES");
        const std::string_view text = value != nullptr ? value : "whole";
        if (text != "whole" && text != "sampled")
        {
            ADD_FAILURE() << "ORVANTA_TEST_TABLES is '" << text << "': it must be 'whole' or 'sampled'";
            return false;
        }
        return text == "sampled";
    }();
    return sampled;
}

/** The rows of a table this run takes: `whole`, or `sampled` when the run
    samples. Every sampled row must be one of the whole table's, so a sampled
    run never checks a case the release stage does not. */
template <typename Row>
std::vector<Row> tableRows(std::initializer_list<Row> whole, std::initializer_list<Row> sampled)
{
    for (const auto& row : sampled)
        if (std::find(whole.begin(), whole.end(), row) == whole.end())
            ADD_FAILURE() << "a sampled row that the whole table does not hold";
    return sampledTables() ? std::vector<Row>(sampled) : std::vector<Row>(whole);
}
} // namespace orv::test
