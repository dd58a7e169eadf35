# ---------------------------------------------------------------------------
# libFuzzer targets (the "asan" preset: clang, with the whole build
# instrumented by -fsanitize=fuzzer-no-link,address,undefined).
# orvanta_state_fuzzer feeds arbitrary bytes to setStateInformation, processes
# a few blocks and checks a save/restore round trip; orvanta_fuzz_corpus
# writes the seeds kept in tests/fuzz/corpus. orvanta_wav_fuzzer feeds
# arbitrary bytes to orvanta-render's WAV reader and reads its own output
# back; its seeds, small WAV files of every accepted kind and a few broken
# ones, are kept in tests/fuzz/wav-corpus.
# ---------------------------------------------------------------------------
option(ORVANTA_BUILD_FUZZER "Build the libFuzzer targets for the saved state and the WAV reader (needs clang)" OFF)
if(ORVANTA_BUILD_FUZZER)
    add_executable(orvanta_state_fuzzer tests/fuzz/StateFuzzer.cpp)
    target_link_libraries(orvanta_state_fuzzer PRIVATE Orvanta)
    target_link_options(orvanta_state_fuzzer PRIVATE -fsanitize=fuzzer)
    add_executable(orvanta_fuzz_corpus tests/fuzz/MakeCorpus.cpp)
    target_link_libraries(orvanta_fuzz_corpus PRIVATE Orvanta)
    # The reader's two files alone (and the plain header of the rates the
    # processor takes): the fuzzer needs neither JUCE nor the processor.
    add_executable(orvanta_wav_fuzzer tests/fuzz/WavFuzzer.cpp
        tools/render/WavReader.cpp tools/render/WavWriter.cpp)
    target_include_directories(orvanta_wav_fuzzer PRIVATE
        "${CMAKE_CURRENT_SOURCE_DIR}/tools" "${CMAKE_CURRENT_SOURCE_DIR}/source")
    target_link_options(orvanta_wav_fuzzer PRIVATE -fsanitize=fuzzer)
endif()
