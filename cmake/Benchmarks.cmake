# Google Benchmark targets: built, not run by the tests (scripts/bench.sh runs them).

if(ORVANTA_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
    file(GLOB ORVANTA_BENCH_SOURCES CONFIGURE_DEPENDS bench/*.cpp bench/*.h)
    if(ORVANTA_BENCH_SOURCES)
        add_executable(orvanta_bench ${ORVANTA_BENCH_SOURCES})
        target_link_libraries(orvanta_bench PRIVATE Orvanta benchmark::benchmark)
        orvanta_compile_in_batches(orvanta_bench)
    endif()
endif()
