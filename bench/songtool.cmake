add_executable(bench_songtool songtool_bench.cpp)
target_link_libraries(bench_songtool PRIVATE orvane_songtool PkgConfig::FLUIDSYNTH Qt6::Core)
