# ---------------------------------------------------------------------------
# Our sources compiled in batches: several files of a target as one
# translation unit (CMake's unity build). Most of a file's compile goes into
# reading the same JUCE and GoogleTest headers (a test file takes 8 to 16 s,
# of which its own code is a few), so a batch reads them once for several
# files. The presets switch it on, which takes about a third off every build
# of the whole suite (docs/ci.md); a one-file change then recompiles its batch.
#
# What stays apart: JUCE's modules (already one file each, and never meant to
# share a translation unit), and every file with options of its own, which
# CMake leaves out of batches by itself: the audio path at -O3 (its code is
# compiled alone, exactly as without batches, so the sound cannot change) and
# the standalone app's entry point.
#
# Batched files share one anonymous namespace per batch, so helpers local to
# a file need names that say what they are for, not generic ones.
# ---------------------------------------------------------------------------
option(ORVANTA_BATCH_SOURCES "Compile each target's own sources in batches (unity build)" OFF)
# Eight test files make a batch of about a minute: long enough to read the
# headers once for many files, short enough that two cores stay busy.
set(ORVANTA_FILES_PER_BATCH 8 CACHE STRING "Sources per batch when ORVANTA_BATCH_SOURCES is on")

function(orvanta_compile_in_batches)
    if(NOT ORVANTA_BATCH_SOURCES)
        return()
    endif()
    orvanta_juce_module_sources(_juce_sources)
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${ORVANTA_FILES_PER_BATCH})
        # GCC takes a batched file for a header and warns wherever a test
        # fixture from its anonymous namespace is a base of a test class;
        # in a file of its own that is what the namespace is for.
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
        set_source_files_properties(${_juce_sources} TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
endfunction()
