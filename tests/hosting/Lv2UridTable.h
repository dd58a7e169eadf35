#pragma once

// The URID map and unmap features of the tests' own LV2 hosts.

#include <lv2/urid/urid.h>

#include <map>
#include <string>
#include <vector>

namespace orv::hosting
{
// The URID map and unmap features: URIs numbered from 1 in order of first use.
struct UridTable
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris { "" };

    LV2_URID map(const char* uri)
    {
        const auto [it, added] = ids.emplace(uri, static_cast<LV2_URID>(uris.size()));
        if (added)
            uris.emplace_back(uri);
        return it->second;
    }

    static LV2_URID mapCallback(LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridTable*>(handle)->map(uri);
    }

    static const char* unmapCallback(LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        const auto& uris = static_cast<UridTable*>(handle)->uris;
        return id > 0 && id < uris.size() ? uris[id].c_str() : nullptr;
    }
};
} // namespace orv::hosting
