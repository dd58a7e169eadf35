# cmake -D BUNDLE=<Orvanta.lv2> -D MINOR=<n> -D MICRO=<n> -P SetLv2Version.cmake
#
# Gives the LV2 bundle that JUCE's manifest helper wrote the version MINOR.MICRO:
# in dsp.ttl, where the helper writes its own pair, and in manifest.ttl, where
# lv2core asks for it so a host can pick the newest of several installed
# bundles without reading further. Run after every link, as the helper
# rewrites both files each time.
foreach(var BUNDLE MINOR MICRO)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "SetLv2Version.cmake needs -D ${var}=...")
    endif()
endforeach()

set(dsp "${BUNDLE}/dsp.ttl")
file(READ "${dsp}" text)
string(REGEX MATCH "\tlv2:minorVersion [0-9]+ ;\n\tlv2:microVersion [0-9]+ ;\n" found "${text}")
if(NOT found)
    message(FATAL_ERROR "${dsp} has no lv2:minorVersion and lv2:microVersion lines to set")
endif()
string(REGEX REPLACE "\tlv2:minorVersion [0-9]+ ;\n\tlv2:microVersion [0-9]+ ;\n"
       "\tlv2:minorVersion ${MINOR} ;\n\tlv2:microVersion ${MICRO} ;\n" text "${text}")
file(WRITE "${dsp}" "${text}")

# The plug-in's entry is the first one, ending in its rdfs:seeAlso <dsp.ttl>.
set(manifest "${BUNDLE}/manifest.ttl")
file(READ "${manifest}" text)
string(REGEX REPLACE "\tlv2:minorVersion [0-9]+ ;\n\tlv2:microVersion [0-9]+ ;\n" "" text "${text}")
string(FIND "${text}" "\trdfs:seeAlso <dsp.ttl> .\n" at)
if(at LESS 0)
    message(FATAL_ERROR "${manifest} has no plug-in entry pointing at dsp.ttl")
endif()
string(SUBSTRING "${text}" 0 ${at} head)
string(SUBSTRING "${text}" ${at} -1 tail)
file(WRITE "${manifest}" "${head}\tlv2:minorVersion ${MINOR} ;\n\tlv2:microVersion ${MICRO} ;\n${tail}")
