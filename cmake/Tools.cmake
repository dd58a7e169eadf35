# ---------------------------------------------------------------------------
# orvanta-render: the offline re-amp tool. It links the same shared-code
# library as the app, so it runs the very processor the app hosts. Its logic
# lives in a small library so the tests can call the argument parsing
# directly; the end-to-end tests run the built binary, whose path they get
# from ORVANTA_RENDER_PATH. orvanta-pluck writes the demo's plucked phrase.
# ---------------------------------------------------------------------------
add_library(orvanta_render_core STATIC
    tools/render/RenderArgs.cpp
    tools/render/ParameterSettings.cpp
    tools/render/Paths.cpp
    tools/render/Interrupt.cpp
    tools/render/InputFile.cpp
    tools/render/OutputFile.cpp
    tools/render/WavReader.cpp
    tools/render/WavWriter.cpp
    tools/render/Progress.cpp
    tools/render/TraceWriter.cpp
    tools/render/Renderer.cpp
    tools/pluck/PluckPhrase.cpp)
target_include_directories(orvanta_render_core PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/tools")
target_link_libraries(orvanta_render_core PUBLIC Orvanta)
orvanta_compile_in_batches(orvanta_render_core)

add_executable(orvanta-render tools/render/Main.cpp)
target_link_libraries(orvanta-render PRIVATE orvanta_render_core)

add_executable(orvanta-pluck tools/pluck/Main.cpp)
target_link_libraries(orvanta-pluck PRIVATE orvanta_render_core)
