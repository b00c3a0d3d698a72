add_executable(bench_songtool songtool_bench.cpp)
target_link_libraries(bench_songtool PRIVATE orvane_test_doubles orvane_song orvane_composer orvane_settings
                                             PkgConfig::FLUIDSYNTH Qt6::Core)
target_compile_definitions(bench_songtool PRIVATE ORVANE_SOURCE_DATA="${PROJECT_SOURCE_DIR}/data")
